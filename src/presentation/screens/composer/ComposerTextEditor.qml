import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// The composer's text field: a TextArea kept in step with the editor's text
// model (text, selection, composing text), with the model's search
// highlights painted into the text and tab stops every 4 columns. Tab and
// Shift+Tab indent and outdent and never move the focus; undo and redo go to
// the editor's history; End and Super+Right stop before trailing blank
// lines; a right click opens the edit menu.
TextArea {
    id: area
    required property ComposerTextController controller
    // The workspace's router, when the area runs the composer shortcuts.
    property WorkspaceShortcutRouter shortcutRouter: null
    property ComposerTextEditorViewController viewController: null

    signal edited(string text)
    signal undoRequested()
    signal redoRequested()
    signal editMenuRequested(point scenePoint)
    // The area's rectangle to bring into view.
    signal revealRequested(rect rectangle)

    wrapMode: TextEdit.Wrap
    background: null
    activeFocusOnTab: false
    selectByMouse: true
    persistentSelection: true

    Component.onCompleted: binding.sync()

    // Runs one of the edit menu's actions on the field.
    function runEditAction(action) {
        if (action === "cut")
            area.cut()
        else if (action === "copy")
            area.copy()
        else if (action === "paste")
            area.paste()
        else if (action === "selectAll")
            area.selectAll()
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (eventPoint) => area.editMenuRequested(area.mapToItem(null, eventPoint.position))
    }

    ComposerTextBinding {
        id: binding
        objectName: "composerTextBinding"
        controller: area.controller
        target: area
        shortcutRouter: area.shortcutRouter
        viewController: area.viewController
        onTextEdited: (text) => area.edited(text)
        onUndoRequested: area.undoRequested()
        onRedoRequested: area.redoRequested()
        onRevealRequested: (rectangle) => area.revealRequested(rectangle)
    }
}
