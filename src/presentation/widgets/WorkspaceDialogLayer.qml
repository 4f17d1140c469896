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
    readonly property TagSearchSheetRequest tagSearch: sheetRequest && sheetRequest.kind === WorkspaceDialogRequest.TagSearch
                                                       ? sheetRequest as TagSearchSheetRequest : null
    readonly property SnippetLibrarySheetRequest snippetLibrary:
        sheetRequest && sheetRequest.kind === WorkspaceDialogRequest.SnippetLibrary
        ? sheetRequest as SnippetLibrarySheetRequest : null
    readonly property bool sheetShown: sheetRequest !== null
    // The room the dialog card leaves the snippet editor's fields.
    readonly property real snippetEditorMaximumHeight: Math.max(160, (popup.parent ? popup.parent.height : 700) - 220)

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
            readonly property WorkspaceDialogRequest shownFor: dialogLayer.sheetRequest
            onShownForChanged: show()
            Component.onCompleted: show()
            function show() {
                const shown = shownFor
                const file = !shown ? ""
                           : shown.kind === WorkspaceDialogRequest.TagSearch ? "../screens/search/TagSearchSheetContent.qml"
                           : shown.kind === WorkspaceDialogRequest.SnippetLibrary ? "../screens/search/SnippetLibrarySheetContent.qml"
                           : shown.asVersionHistory ? "VersionHistorySheetContent.qml" : ""
                if (file === "")
                    setSource("")
                else
                    setSource(Qt.resolvedUrl(file), { request: shown, theme: dialogLayer.theme })
            }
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
            readonly property WorkspaceDialogRequest shownFor: dialogLayer.request
            onShownForChanged: show()
            Component.onCompleted: show()
            function show() {
                const shown = shownFor
                if (shown && shown.asSnippetEditor) {
                    setSource(Qt.resolvedUrl("SnippetEditorDialogContent.qml"),
                              { request: shown, theme: dialogLayer.theme,
                                maximumHeight: dialogLayer.snippetEditorMaximumHeight })
                    return
                }
                const file = !shown ? ""
                           : shown.asTextEditor ? "TextEditorDialogContent.qml"
                           : shown.kind === WorkspaceDialogRequest.NewTask ? "NewTaskDialogContent.qml"
                           : shown.kind === WorkspaceDialogRequest.NewProject ? "NewProjectDialogContent.qml"
                           : shown.kind === WorkspaceDialogRequest.ProjectDeletionSelection ? "ProjectDeletionSelectionContent.qml"
                           : shown.kind === WorkspaceDialogRequest.SyncRepair ? "../screens/workspace/SyncRepairDialogContent.qml"
                           : "QuestionDialogContent.qml"
                if (file === "")
                    setSource("")
                else
                    setSource(Qt.resolvedUrl(file), { request: shown, theme: dialogLayer.theme })
            }
        }
    }

    // The sheet's and the card's contents are files made by their Loader for
    // each request, given what their required properties need: Qt 6.4's
    // Loader cannot make a component bound to this file's ids. The request
    // never changes under a content; the theme and the snippet editor's room
    // may, and follow here.
    Binding {
        target: (sheet.contentItem as Loader).item
        property: "theme"
        value: dialogLayer.theme
    }
    Binding {
        target: (popup.contentItem as Loader).item
        property: "theme"
        value: dialogLayer.theme
    }
    Binding {
        target: (popup.contentItem as Loader).item as SnippetEditorDialogContent
        property: "maximumHeight"
        value: dialogLayer.snippetEditorMaximumHeight
    }
}
