import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// The right-click menu of a dialog's text field: Cut, Copy and Paste as
// the field allows them, never Select all. The target is a TextField or a
// TextArea, which share no typed base with these members.
Item {
    id: root
    required property Item target
    required property AppThemeState theme
    anchors.fill: target

    readonly property bool hasSelection: target.selectedText !== undefined && target.selectedText.length > 0 // qmllint disable property type compiler
    readonly property bool editable: !target.readOnly // qmllint disable property type compiler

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
            onTriggered: root.target.cut() // qmllint disable property type compiler
        }
        MenuItem {
            objectName: "textFieldContextMenuCopy"
            text: "Copy"
            visible: root.hasSelection
            height: visible ? implicitHeight : 0
            onTriggered: root.target.copy() // qmllint disable property type compiler
        }
        MenuItem {
            objectName: "textFieldContextMenuPaste"
            text: "Paste"
            visible: root.editable && root.target.canPaste // qmllint disable property type compiler
            height: visible ? implicitHeight : 0
            onTriggered: root.target.paste() // qmllint disable property type compiler
        }
    }
}
