import QtQuick
import Corvane.App

// One coding agent in the copy-target menu, with a check for the remembered one.
Item {
    id: row
    required property AppThemeState theme
    // {target, label, checked}
    required property var modelData
    signal chosen(string target)

    objectName: "promptTargetMenuItem-" + modelData.target
    width: 212
    height: 36
    Rectangle {
        anchors.fill: parent
        radius: 8
        color: area.containsMouse ? row.theme.tokens.subtleSelectionSurface : "transparent"
    }
    Text {
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        text: row.modelData.label
        textFormat: Text.PlainText
        color: row.theme.onSurface
        font.pixelSize: 13
    }
    Text {
        objectName: "promptTargetMenuCheck"
        visible: row.modelData.checked
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: "\u2713"
        color: row.theme.primary
        font.pixelSize: 16
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: row.chosen(row.modelData.target)
    }
}
