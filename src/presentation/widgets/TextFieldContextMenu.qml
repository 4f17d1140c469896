import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// The right-click menu of a dialog's text field: Cut, Copy and Paste as
// the field allows them, never Select all.
Item {
    id: root
    required property Item target
    required property AppThemeState theme
    anchors.fill: target

    readonly property bool hasSelection: target.selectedText !== undefined && target.selectedText.length > 0
    readonly property bool editable: !target.readOnly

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
            onTriggered: root.target.cut()
        }
        MenuItem {
            objectName: "textFieldContextMenuCopy"
            text: "Copy"
            visible: root.hasSelection
            height: visible ? implicitHeight : 0
            onTriggered: root.target.copy()
        }
        MenuItem {
            objectName: "textFieldContextMenuPaste"
            text: "Paste"
            visible: root.editable && root.target.canPaste
            height: visible ? implicitHeight : 0
            onTriggered: root.target.paste()
        }
    }
}
