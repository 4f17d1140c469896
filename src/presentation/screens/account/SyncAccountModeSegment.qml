import QtQuick
import Corvane.App

// One half of the "Log in" / "Register" selector.
Rectangle {
    id: segment
    required property AppThemeState theme
    required property string label
    required property bool selected
    signal picked()

    radius: 12
    color: selected ? Qt.rgba(theme.primary.r, theme.primary.g, theme.primary.b, 0.14) : "transparent"
    border.width: 1
    border.color: selected ? theme.primary : theme.outline

    Text {
        anchors.centerIn: parent
        text: segment.label
        textFormat: Text.PlainText
        color: segment.selected ? segment.theme.primary : segment.theme.onSurface
        font.pixelSize: 14
        font.weight: segment.selected ? Font.DemiBold : Font.Normal
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: segment.picked()
    }
}
