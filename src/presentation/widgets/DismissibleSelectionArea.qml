import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// Text the user can select with the mouse; a click anywhere outside it (but
// not on its context menu) ends the selection and closes the menu.
Item {
    id: root
    property alias text: edit.text
    property alias color: edit.color
    property alias font: edit.font
    readonly property alias selectedText: edit.selectedText
    // A multiple of the font's pixel size, as for the body text styles; 0
    // keeps the font's own line height.
    property real lineHeight: 0
    implicitWidth: edit.implicitWidth
    implicitHeight: edit.implicitHeight

    function dismiss() {
        menu.close()
        edit.deselect()
        if (edit.activeFocus)
            edit.focus = false
    }

    TextEdit {
        id: edit
        objectName: "DismissibleSelectionArea"
        width: root.width
        readOnly: true
        selectByMouse: true
        persistentSelection: true
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        TapHandler {
            acceptedButtons: Qt.RightButton
            onTapped: menu.popup()
        }
    }

    TextEditLineHeight {
        document: edit.textDocument
        lineHeight: root.lineHeight * edit.font.pixelSize
    }

    Menu {
        id: menu
        objectName: "dismissibleSelectionAreaMenu"
        MenuItem {
            text: "Copy"
            enabled: edit.selectedText.length > 0
            onTriggered: edit.copy()
        }
        MenuItem {
            text: "Select All"
            onTriggered: edit.selectAll()
        }
    }

    OutsidePressWatcher {
        anchors.fill: parent
        exemptItem: menu.visible ? menu.contentItem : null
        onPressedOutside: root.dismiss()
    }
}
