import QtQuick

// A short fact on a fully rounded pill, in the small label style.
Rectangle {
    id: pill
    required property string text
    property color textColor
    property color fillColor

    implicitWidth: label.implicitWidth + 18
    implicitHeight: label.implicitHeight + 8
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    color: fillColor

    Text {
        id: label
        anchors.centerIn: parent
        text: pill.text
        color: pill.textColor
        font.pixelSize: 11
        font.weight: Font.ExtraBold
    }
}
