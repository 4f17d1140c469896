import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// The snippet editor's fields and buttons. Every text and error comes from
// the request; Control (or Command) with Enter saves from any field.
FocusScope {
    id: editor
    required property SnippetEditorDialogRequest request
    required property AppThemeState theme
    // The room the card leaves for the fields; they scroll beyond it.
    property real maximumHeight: 600

    implicitHeight: titleText.height + 16 + Math.min(fields.implicitHeight, maximumHeight) + 16 + buttons.height

    function handleKey(event) {
        if (request.isSaveKey(event.key, event.modifiers)) {
            request.save()
            event.accepted = true
        }
    }
    Keys.onPressed: (event) => editor.handleKey(event)

    Text {
        id: titleText
        objectName: "workspaceDialogTitle"
        width: parent.width
        text: editor.request.title
        textFormat: Text.PlainText
        font.pixelSize: 22
        color: editor.theme.onSurface
    }

    Flickable {
        id: scroller
        y: titleText.height + 16
        width: parent.width
        height: Math.min(fields.implicitHeight, editor.maximumHeight)
        contentHeight: fields.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: scroller.contentHeight > scroller.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

        Column {
            id: fields
            width: scroller.width

            TextField {
                id: titleField
                objectName: "snippetEditorTitleField"
                width: parent.width
                focus: true
                placeholderText: "Title"
                selectByMouse: true
                text: editor.request.titleText
                onTextEdited: editor.request.titleText = text
                Keys.onPressed: (event) => editor.handleKey(event)
                TextFieldContextMenu { target: titleField; theme: editor.theme }
            }
            Text {
                objectName: "snippetEditorTitleError"
                visible: text !== ""
                width: parent.width
                topPadding: 4
                text: editor.request.titleError
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: editor.theme.error
            }
            Item { width: 1; height: 10 }
            ScrollView {
                id: contentScroll
                width: parent.width
                height: Math.min(Math.max(contentField.implicitHeight, 3 * metrics.height + 16), 10 * metrics.height + 16)
                TextArea {
                    id: contentField
                    objectName: "snippetEditorContentField"
                    placeholderText: "Snippet content"
                    wrapMode: TextArea.Wrap
                    selectByMouse: true
                    text: editor.request.contentText
                    onTextChanged: if (text !== editor.request.contentText) editor.request.contentText = text
                    Keys.onPressed: (event) => editor.handleKey(event)
                    TextFieldContextMenu { target: contentField; theme: editor.theme }
                }
                FontMetrics { id: metrics; font: contentField.font }
            }
            Text {
                objectName: "snippetEditorContentError"
                visible: text !== ""
                width: parent.width
                topPadding: 4
                text: editor.request.contentError
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: editor.theme.error
            }
            Item { width: 1; height: 8 }
            AppSwitch {
                objectName: "snippetEditorIncludeSwitch"
                width: parent.width
                theme: editor.theme
                text: "Include in new tasks"
                checked: editor.request.includeInNewTasks
                onToggled: editor.request.includeInNewTasks = checked
                Keys.onPressed: (event) => editor.handleKey(event)
            }
            Item { width: 1; height: 10; visible: editor.request.includeInNewTasks }
            TextField {
                id: orderField
                objectName: "snippetEditorIncludeOrderField"
                visible: editor.request.includeInNewTasks
                width: parent.width
                placeholderText: "Include order"
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                selectByMouse: true
                text: editor.request.includeOrderText
                onTextEdited: editor.request.includeOrderText = text
                Keys.onPressed: (event) => editor.handleKey(event)
                TextFieldContextMenu { target: orderField; theme: editor.theme }
            }
            Text {
                objectName: "snippetEditorIncludeOrderHelp"
                visible: editor.request.includeInNewTasks
                width: parent.width
                topPadding: 4
                text: editor.request.includeOrderError !== "" ? editor.request.includeOrderError
                                                              : "Optional. Lower numbers appear first."
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: editor.request.includeOrderError !== "" ? editor.theme.error : editor.theme.onSurfaceVariant
            }
        }
    }

    DialogButtonRow {
        id: buttons
        y: scroller.y + scroller.height + 16
        width: parent.width
        request: editor.request
        theme: editor.theme
        onPressed: (index) => editor.request.pressButton(index)
    }

    Component.onCompleted: titleField.forceActiveFocus()
}
