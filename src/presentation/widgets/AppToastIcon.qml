import QtQuick
import Corvane.App

// Outlined tone signs: information, check in a circle, error. The check is
// drawn as two strokes: the font's check mark blurs at this size.
Item {
    id: icon
    property int tone: AppToastTone.Info
    property color color: "white"
    readonly property bool success: tone === AppToastTone.Success
    readonly property real stroke: 1.6
    // The check's corner and its two arms, in an 18 px box scaled to the item.
    readonly property real unit: width / 18

    Rectangle {
        anchors.fill: parent
        anchors.margins: 1.5
        radius: width / 2
        color: "transparent"
        border.color: icon.color
        border.width: icon.stroke
    }
    Text {
        visible: !icon.success
        anchors.centerIn: parent
        text: icon.tone === AppToastTone.Error ? "!" : "i"
        color: icon.color
        font.pixelSize: 11
        font.weight: Font.Bold
    }
    Rectangle {
        // The check's short arm, from (5.2, 9.2) at 45 degrees.
        visible: icon.success
        x: 5.2 * icon.unit - icon.stroke / 2
        y: 9.2 * icon.unit - icon.stroke / 2
        width: 3.4 * icon.unit + icon.stroke
        height: icon.stroke
        radius: icon.stroke / 2
        color: icon.color
        transformOrigin: Item.Left
        rotation: 45
        antialiasing: true
    }
    Rectangle {
        // The check's long arm, from (7.6, 11.6) at -45 degrees.
        visible: icon.success
        x: 7.6 * icon.unit - icon.stroke / 2
        y: 11.6 * icon.unit - icon.stroke / 2
        width: 6.8 * icon.unit + icon.stroke
        height: icon.stroke
        radius: icon.stroke / 2
        color: icon.color
        transformOrigin: Item.Left
        rotation: -45
        antialiasing: true
    }
}
