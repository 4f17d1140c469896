import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Corvane.App

// The layer the workspace's small dialogs open in: a dimmed barrier that,
// like Escape, dismisses the dialog; a card with the title, the message or
// the text field, and the buttons. Sheets (the version history, the tag
// search, the snippet library) rise from the bottom edge instead; a dialog
// opened from a sheet stands above it.
Item {
    id: dialogLayer
    required property WorkspaceDialogHost host
    required property AppThemeState theme

    // The dialog card, above the sheet when both are open.
    readonly property WorkspaceDialogRequest request: host.dialog
    readonly property WorkspaceDialogRequest sheetRequest: host.sheet
    readonly property TextEditorDialogRequest editor: request ? request.asTextEditor : null
    readonly property SnippetEditorDialogRequest snippetEditor: request ? request.asSnippetEditor : null
    readonly property VersionHistorySheetRequest versionHistory: sheetRequest ? sheetRequest.asVersionHistory : null
    readonly property TagSearchSheetRequest tagSearch: sheetRequest && sheetRequest.kind === WorkspaceDialogRequest.TagSearch
                                                       ? sheetRequest as TagSearchSheetRequest : null
    readonly property SnippetLibrarySheetRequest snippetLibrary:
        sheetRequest && sheetRequest.kind === WorkspaceDialogRequest.SnippetLibrary
        ? sheetRequest as SnippetLibrarySheetRequest : null
    readonly property bool sheetShown: sheetRequest !== null

    function sync() {
        if (dialogLayer.sheetShown) {
            sheet.modal = true
            sheet.open()
        } else {
            sheet.close()
        }
        if (dialogLayer.request)
            popup.open()
        else
            popup.close()
    }
    Connections {
        target: dialogLayer.host
        function onCurrentChanged() { dialogLayer.sync() }
    }
    Component.onCompleted: sync()

    // Declared before the dialog card, so that a dialog opened from a sheet
    // stands above it (popups of one z stack in the order they were made).
    Drawer {
        id: sheet
        objectName: "workspaceSheetLayer"
        parent: T.Overlay.overlay
        edge: Qt.BottomEdge
        interactive: false
        modal: true
        dim: true
        focus: true
        width: parent ? parent.width : 0
        height: !parent ? 0 : dialogLayer.tagSearch ? parent.height * 0.78 + 24
                : dialogLayer.snippetLibrary ? Math.min(460 + 22, parent.height)
                : Math.max(Math.min(parent.height * 0.72, 640), Math.min(parent.height, 200))
        topPadding: 8
        leftPadding: 14
        rightPadding: 14
        bottomPadding: 14
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: AppSurface {
            objectName: dialogLayer.sheetShown ? dialogLayer.sheetRequest.dialogKey : ""
            radius: 18
            color: dialogLayer.theme.surface
            hasBorder: true
            borderColor: dialogLayer.theme.outlineVariant
            borderWidth: 1
            shadowColor: Qt.rgba(0, 0, 0, 0.25)
            shadowBlur: 24
            shadowOffsetY: -4
        }
        // The request the sheet began to slide away for. A request made while
        // it slides reopens it, and the end of that slide (or its cut short)
        // must not dismiss the new one.
        property WorkspaceDialogRequest closingFor: null
        // A sheet on its way down covers nothing: the workspace's keys (the
        // one that opens the sheet again among them) work at once.
        onAboutToHide: {
            closingFor = dialogLayer.sheetRequest
            modal = false
        }
        onClosed: {
            const closed = closingFor
            closingFor = null
            if (closed && closed === dialogLayer.sheetRequest)
                closed.dismiss()
        }
        // The keys go to the sheet once it has risen, unless a dialog opened
        // above it meanwhile (a quick click during the rise): that keeps them.
        onOpened: if (!popup.visible) contentItem.forceActiveFocus()

        contentItem: Loader {
            focus: true
            active: dialogLayer.sheetShown
            sourceComponent: dialogLayer.tagSearch ? tagSearchContent
                             : dialogLayer.snippetLibrary ? snippetLibraryContent
                             : dialogLayer.versionHistory ? versionHistoryContent : null
        }
    }

    Popup {
        id: popup
        objectName: "workspaceDialogLayer"
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        modal: true
        dim: true
        focus: true
        padding: 24
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        width: Math.min(dialogLayer.snippetEditor ? 520 + 48
                        : dialogLayer.request && dialogLayer.request.kind === WorkspaceDialogRequest.ProjectDeletionSelection ? 420
                        : dialogLayer.request && dialogLayer.request.kind === WorkspaceDialogRequest.SyncRepair ? 520 + 48
                        : dialogLayer.editor && dialogLayer.editor.multiline ? 560 + 48 : 460,
                        (parent ? parent.width : 500) - 40)
        background: AppSurface {
            objectName: dialogLayer.request ? dialogLayer.request.dialogKey : ""
            radius: 18
            color: dialogLayer.theme.surface
            hasBorder: true
            borderColor: dialogLayer.theme.outlineVariant
            borderWidth: 1
            shadowColor: Qt.rgba(0, 0, 0, 0.25)
            shadowBlur: 24
            shadowOffsetY: 8
        }
        onClosed: if (dialogLayer.request) dialogLayer.request.dismiss()
        // The sheet under the dialog takes the keys back.
        onAboutToHide: if (dialogLayer.sheetShown && sheet.opened) sheet.contentItem.forceActiveFocus()

        contentItem: Loader {
            focus: true
            active: dialogLayer.request !== null
            sourceComponent: dialogLayer.snippetEditor ? snippetContent
                             : dialogLayer.editor ? editorContent
                             : !dialogLayer.request ? questionContent
                             : dialogLayer.request.kind === WorkspaceDialogRequest.NewTask ? newTaskContent
                             : dialogLayer.request.kind === WorkspaceDialogRequest.NewProject ? newProjectContent
                             : dialogLayer.request.kind === WorkspaceDialogRequest.ProjectDeletionSelection ? projectDeletionContent
                             : dialogLayer.request.kind === WorkspaceDialogRequest.SyncRepair ? syncRepairContent
                             : questionContent
        }
    }

    Component {
        id: versionHistoryContent
        VersionHistorySheetContent {
            request: dialogLayer.versionHistory // qmllint disable unqualified
            theme: dialogLayer.theme // qmllint disable unqualified
        }
    }
    Component {
        id: tagSearchContent
        TagSearchSheetContent {
            request: dialogLayer.tagSearch // qmllint disable unqualified
            theme: dialogLayer.theme // qmllint disable unqualified
        }
    }

    Component {
        id: snippetLibraryContent
        SnippetLibrarySheetContent {
            request: dialogLayer.snippetLibrary // qmllint disable unqualified
            theme: dialogLayer.theme // qmllint disable unqualified
        }
    }

    Component {
        id: snippetContent
        SnippetEditorDialogContent {
            request: dialogLayer.snippetEditor // qmllint disable unqualified
            theme: dialogLayer.theme // qmllint disable unqualified
            maximumHeight: Math.max(160, (popup.parent ? popup.parent.height : 700) - 220) // qmllint disable unqualified
        }
    }

    Component {
        id: newTaskContent
        NewTaskDialogContent {
            request: dialogLayer.request as NewTaskDialogRequest // qmllint disable unqualified
            theme: dialogLayer.theme // qmllint disable unqualified
        }
    }

    Component {
        id: newProjectContent
        NewProjectDialogContent {
            request: dialogLayer.request as NewProjectDialogRequest // qmllint disable unqualified
            theme: dialogLayer.theme // qmllint disable unqualified
        }
    }

    Component {
        id: projectDeletionContent
        ProjectDeletionSelectionContent {
            request: dialogLayer.request as ProjectDeletionSelectionRequest // qmllint disable unqualified
            theme: dialogLayer.theme // qmllint disable unqualified
        }
    }

    Component {
        id: syncRepairContent
        SyncRepairDialogContent {
            request: dialogLayer.request as SyncRepairDialogRequest // qmllint disable unqualified
            theme: dialogLayer.theme // qmllint disable unqualified
        }
    }

    Component {
        id: questionContent
        Column {
            spacing: 16
            Text {
                objectName: "workspaceDialogTitle"
                width: parent.width
                text: dialogLayer.request ? dialogLayer.request.title : "" // qmllint disable unqualified
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 22
                color: dialogLayer.theme.onSurface // qmllint disable unqualified
            }
            TextEdit {
                objectName: "workspaceDialogMessage"
                width: parent.width
                text: dialogLayer.request ? dialogLayer.request.message : "" // qmllint disable unqualified
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                readOnly: true
                selectByMouse: true
                font.pixelSize: 14
                color: dialogLayer.theme.onSurfaceVariant // qmllint disable unqualified
            }
            DialogButtonRow {
                width: parent.width
                request: dialogLayer.request // qmllint disable unqualified
                theme: dialogLayer.theme // qmllint disable unqualified
                onPressed: (index) => dialogLayer.request.pressButton(index) // qmllint disable unqualified
            }
        }
    }

    Component {
        id: editorContent
        FocusScope {
            id: editorScope
            implicitHeight: editorColumn.implicitHeight
            readonly property Item field: dialogLayer.editor.multiline ? area : line // qmllint disable unqualified
            function submit() { dialogLayer.editor.submit(editorScope.field.text) } // qmllint disable unqualified
            // Enter anywhere in the dialog, also on its buttons, saves.
            Keys.onPressed: (event) => {
                if (dialogLayer.editor.isSubmitKey(event.key, event.modifiers)) { // qmllint disable unqualified
                    editorScope.submit()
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
                    text: dialogLayer.editor.title // qmllint disable unqualified
                    textFormat: Text.PlainText
                    font.pixelSize: 22
                    color: dialogLayer.theme.onSurface // qmllint disable unqualified
                }
                TextField {
                    id: line
                    objectName: "workspaceDialogTextField"
                    visible: !dialogLayer.editor.multiline // qmllint disable unqualified
                    width: parent.width
                    focus: !dialogLayer.editor.multiline // qmllint disable unqualified
                    text: dialogLayer.editor.initialText // qmllint disable unqualified
                    placeholderText: dialogLayer.editor.hint // qmllint disable unqualified
                    selectByMouse: true
                    Keys.onPressed: (event) => {
                        if (dialogLayer.editor.isSubmitKey(event.key, event.modifiers)) { // qmllint disable unqualified
                            editorScope.submit()
                            event.accepted = true
                        }
                    }
                    TextFieldContextMenu { target: line; theme: dialogLayer.theme } // qmllint disable unqualified
                }
                ScrollView {
                    visible: dialogLayer.editor.multiline // qmllint disable unqualified
                    width: parent.width
                    height: visible ? Math.min(Math.max(area.implicitHeight, 6 * metrics.height + 16), 12 * metrics.height + 16) : 0
                    // The text area draws no frame of its own; this one shows where to type.
                    background: Rectangle {
                        radius: 6
                        color: "transparent"
                        border.width: area.activeFocus ? 2 : 1
                        border.color: area.activeFocus ? dialogLayer.theme.primary : dialogLayer.theme.outline // qmllint disable unqualified
                    }
                    TextArea {
                        id: area
                        objectName: "workspaceDialogTextArea"
                        focus: dialogLayer.editor.multiline // qmllint disable unqualified
                        text: dialogLayer.editor.initialText // qmllint disable unqualified
                        placeholderText: dialogLayer.editor.hint // qmllint disable unqualified
                        wrapMode: TextArea.Wrap
                        selectByMouse: true
                        Keys.onPressed: (event) => {
                            if (dialogLayer.editor.isSubmitKey(event.key, event.modifiers)) { // qmllint disable unqualified
                                editorScope.submit()
                                event.accepted = true
                            }
                        }
                        TextFieldContextMenu { target: area; theme: dialogLayer.theme } // qmllint disable unqualified
                    }
                    FontMetrics { id: metrics; font: area.font }
                }
                DialogButtonRow {
                    width: parent.width
                    request: dialogLayer.editor // qmllint disable unqualified
                    theme: dialogLayer.theme // qmllint disable unqualified
                    onPressed: (index) => index === 1 ? editorScope.submit() : dialogLayer.editor.pressButton(index) // qmllint disable unqualified
                }
            }
            Component.onCompleted: {
                editorScope.field.forceActiveFocus()
                if (!dialogLayer.editor.multiline) // qmllint disable unqualified
                    line.cursorPosition = line.text.length
            }
        }
    }
}
