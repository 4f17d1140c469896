import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// A compact icon button of the card's header; its hover fill is the button
// itself (one item fewer for a card entering the timeline to make).
Rectangle {
    id: button
    required property AppThemeState theme
    required property string glyph
    required property string tooltip
    property real glyphSize: 15
    signal pressed()

    width: 30
    height: 30
    radius: 8
    color: area.containsMouse ? button.theme.tokens.subtleSelectionSurface : "transparent"
    Text {
        anchors.centerIn: parent
        text: button.glyph
        color: button.theme.onSurfaceVariant
        font.pixelSize: button.glyphSize
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.pressed()
    }
    ToolTip.visible: area.containsMouse
    ToolTip.text: button.tooltip
}
