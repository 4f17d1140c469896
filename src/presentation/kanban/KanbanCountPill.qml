import QtQuick

// A count on a fully rounded pill.
Rectangle {
    id: pill
    required property int count
    required property color background
    required property color foreground

    implicitWidth: Math.max(22, label.implicitWidth + 14)
    implicitHeight: 20
    radius: height / 2
    color: background
    Text {
        id: label
        anchors.centerIn: parent
        text: pill.count
        color: pill.foreground
        font.pixelSize: 11
        font.bold: true
    }
}
