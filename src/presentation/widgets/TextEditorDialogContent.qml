import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// A text editor dialog's content: the title, one line or a growing text
// area, and the buttons. Enter anywhere in the dialog, also on its buttons,
// saves.
FocusScope {
    id: content
    required property TextEditorDialogRequest request
    required property AppThemeState theme

    implicitHeight: editorColumn.implicitHeight
    readonly property Item field: content.request.multiline ? area : line
    function submit() { content.request.submit(content.request.multiline ? area.text : line.text) }
    Keys.onPressed: (event) => {
        if (content.request.isSubmitKey(event.key, event.modifiers)) {
            content.submit()
            event.accepted = true
        }
    }

    Column {
        id: editorColumn
        width: parent.width
        spacing: 16
        Text {
            objectName: "workspaceDialogTitle"
            width: parent.width
            text: content.request.title
            textFormat: Text.PlainText
            font.pixelSize: 22
            color: content.theme.onSurface
        }
        TextField {
            id: line
            objectName: "workspaceDialogTextField"
            visible: !content.request.multiline
            width: parent.width
            focus: !content.request.multiline
            text: content.request.initialText
            placeholderText: content.request.hint
            selectByMouse: true
            Keys.onPressed: (event) => {
                if (content.request.isSubmitKey(event.key, event.modifiers)) {
                    content.submit()
                    event.accepted = true
                }
            }
            TextFieldContextMenu { target: line; theme: content.theme }
        }
        ScrollView {
            visible: content.request.multiline
            width: parent.width
            height: visible ? Math.min(Math.max(area.implicitHeight, 6 * metrics.height + 16), 12 * metrics.height + 16) : 0
            // The text area draws no frame of its own; this one shows where to type.
            background: Rectangle {
                radius: 6
                color: "transparent"
                border.width: area.activeFocus ? 2 : 1
                border.color: area.activeFocus ? content.theme.primary : content.theme.outline
            }
            TextArea {
                id: area
                objectName: "workspaceDialogTextArea"
                focus: content.request.multiline
                text: content.request.initialText
                placeholderText: content.request.hint
                wrapMode: TextArea.Wrap
                selectByMouse: true
                Keys.onPressed: (event) => {
                    if (content.request.isSubmitKey(event.key, event.modifiers)) {
                        content.submit()
                        event.accepted = true
                    }
                }
                TextFieldContextMenu { target: area; theme: content.theme }
            }
            FontMetrics { id: metrics; font: area.font }
        }
        DialogButtonRow {
            width: parent.width
            request: content.request
            theme: content.theme
            onPressed: (index) => index === 1 ? content.submit() : content.request.pressButton(index)
        }
    }
    Component.onCompleted: {
        content.field.forceActiveFocus()
        if (!content.request.multiline)
            line.cursorPosition = line.text.length
    }
}
