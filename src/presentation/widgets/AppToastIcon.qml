import QtQuick
import Corvane.App

// Outlined tone signs: information, check in a circle, error.
Item {
    id: icon
    property int tone: AppToastTone.Info
    property color color: "white"

    Rectangle {
        anchors.fill: parent
        anchors.margins: 1.5
        radius: width / 2
        color: "transparent"
        border.color: icon.color
        border.width: 1.6
    }
    Text {
        anchors.centerIn: parent
        text: icon.tone === AppToastTone.Success ? "\u2713" : (icon.tone === AppToastTone.Error ? "!" : "i")
        color: icon.color
        font.pixelSize: icon.tone === AppToastTone.Success ? 11 : 11
        font.weight: Font.Bold
    }
}
