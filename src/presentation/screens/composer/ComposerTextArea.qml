import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// The composer's text area: a TextArea kept in step with the editor's text
// model (text, selection, composing text), with the model's search
// highlights painted into the text and tab stops every 4 columns.
TextArea {
    id: area
    required property ComposerTextController controller
    // The workspace's router, when the area runs the composer shortcuts.
    property WorkspaceShortcutRouter shortcutRouter: null

    wrapMode: TextEdit.Wrap
    background: null

    Component.onCompleted: binding.sync()

    ComposerTextBinding {
        id: binding
        objectName: "composerTextBinding"
        controller: area.controller
        target: area
        shortcutRouter: area.shortcutRouter
    }
}
