import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// An outlined icon button of the composer with a count badge over its top
// right corner (7 px beyond both edges) while the count is above 0.
Item {
    id: button
    required property AppThemeState theme
    property string glyph: ""
    // A DrawerGlyph kind, drawn instead of the font character when set (the
    // UI's fonts have no paper clip).
    property string glyphKind: ""
    required property string tooltip
    property int count: 0
    property string badgeKey: ""
    property bool accent: false
    signal activated()

    implicitWidth: 34
    implicitHeight: 30

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: button.accent ? (area.containsMouse ? button.theme.tokens.snippetButtonHoverBackground
                                                   : button.theme.tokens.snippetButtonBackground)
                             : (area.containsMouse ? button.theme.tokens.subtleSelectionSurface : "transparent")
        border.width: 1
        border.color: button.accent ? button.theme.tokens.snippetButtonBorder : button.theme.outlineVariant
    }
    Text {
        anchors.centerIn: parent
        visible: button.glyphKind === ""
        text: button.glyph
        color: button.accent ? button.theme.tokens.snippetButtonForeground : button.theme.onSurfaceVariant
        font.pixelSize: 16
    }
    DrawerGlyph {
        anchors.centerIn: parent
        width: 18
        height: 18
        visible: button.glyphKind !== ""
        kind: button.glyphKind
        color: button.accent ? button.theme.tokens.snippetButtonForeground : button.theme.onSurfaceVariant
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.activated()
    }
    ToolTip.visible: area.containsMouse
    ToolTip.text: button.tooltip
    ToolTip.delay: 300

    // The glow under the badge.
    Rectangle {
        visible: badge.visible
        x: badge.x - 2
        y: badge.y + 2
        width: badge.width + 4
        height: badge.height + 4
        radius: height / 2
        color: button.theme.tokens.accentGlow
        opacity: 0.45
    }
    Rectangle {
        id: badge
        objectName: button.badgeKey
        visible: button.count > 0
        width: Math.max(20, countLabel.implicitWidth + 10)
        height: 20
        radius: 10
        x: button.width + 7 - width
        y: -7
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: button.theme.tokens.accentGradientStart }
            GradientStop { position: 1; color: button.theme.tokens.accentGradientEnd }
        }
        Text {
            id: countLabel
            objectName: "composerCountBadgeLabel"
            anchors.centerIn: parent
            text: button.count
            color: "white"
            font.pixelSize: 11
            font.bold: true
        }
    }
}
