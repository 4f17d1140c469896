import QtQuick
import Corvane.App

// A status as the lists show it: an accent dot and the bold label on the
// status's soft background.
Rectangle {
    id: chip
    required property string text
    required property statusColorVisual colors

    implicitWidth: row.implicitWidth + 20
    implicitHeight: row.implicitHeight + 12
    width: implicitWidth
    height: implicitHeight
    radius: 14
    color: colors.softBackground
    border.color: colors.border
    border.width: 1

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 8
            height: 8
            radius: 4
            color: chip.colors.accent
        }
        Text {
            text: chip.text
            color: chip.colors.foreground
            font.pixelSize: 12
            font.weight: Font.Bold
        }
    }
}
