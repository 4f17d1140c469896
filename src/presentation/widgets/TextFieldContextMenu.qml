import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// The right-click menu of a dialog's text field: Cut, Copy and Paste as
// the field allows them, never Select all. The target is a TextField (a
// TextInput) or a TextArea (a TextEdit); the two share no typed base with
// these members, so the menu reads whichever of the two the target is.
Item {
    id: root
    required property Item target
    required property AppThemeState theme
    anchors.fill: target

    readonly property TextInput line: target as TextInput
    readonly property TextEdit area: target as TextEdit
    readonly property bool hasSelection: line ? line.selectedText.length > 0
                                              : area ? area.selectedText.length > 0 : false
    readonly property bool editable: line ? !line.readOnly : area ? !area.readOnly : false
    readonly property bool canPaste: line ? line.canPaste : area ? area.canPaste : false

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (eventPoint) => {
            menu.x = eventPoint.position.x
            menu.y = eventPoint.position.y
            menu.open()
        }
    }

    Menu {
        id: menu
        objectName: "textFieldContextMenu"
        MenuItem {
            objectName: "textFieldContextMenuCut"
            text: "Cut"
            visible: root.hasSelection && root.editable
            height: visible ? implicitHeight : 0
            onTriggered: root.line ? root.line.cut() : root.area.cut()
        }
        MenuItem {
            objectName: "textFieldContextMenuCopy"
            text: "Copy"
            visible: root.hasSelection
            height: visible ? implicitHeight : 0
            onTriggered: root.line ? root.line.copy() : root.area.copy()
        }
        MenuItem {
            objectName: "textFieldContextMenuPaste"
            text: "Paste"
            visible: root.editable && root.canPaste
            height: visible ? implicitHeight : 0
            onTriggered: root.line ? root.line.paste() : root.area.paste()
        }
    }
}
