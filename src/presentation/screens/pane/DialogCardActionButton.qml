import QtQuick
import Corvane.App

// The small round button shown over a tile or badge while it is hovered:
// 26 px and opaque when shown, 18 px and transparent when not.
Item {
    id: button
    required property AppThemeState theme
    required property bool shown
    required property string glyph
    required property string tooltip
    property bool neutral: true
    signal tapped()

    width: 26
    height: 26
    z: 2
    visible: opacity > 0
    opacity: shown ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 140 } }

    Rectangle {
        anchors.centerIn: parent
        width: button.shown ? 26 : 18
        height: width
        radius: width / 2
        Behavior on width { NumberAnimation { duration: 140; easing.type: Easing.OutCubic } }
        gradient: Gradient {
            GradientStop { position: 0; color: button.neutral ? button.theme.tokens.neutralGradientStart : button.theme.tokens.accentGradientStart }
            GradientStop { position: 1; color: button.neutral ? button.theme.tokens.neutralGradientEnd : button.theme.tokens.accentGradientEnd }
        }
        Text {
            anchors.centerIn: parent
            text: button.glyph
            color: "white"
            font.pixelSize: 14
            font.bold: true
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: button.shown
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.tapped()
    }
    PlainToolTip {
        shown: area.containsMouse
        text: button.tooltip
    }
}
