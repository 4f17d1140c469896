import QtQuick
import Corvane.App

// A prompt card's status badge in the theme's light or dark treatment.
Rectangle {
    id: badge
    required property AppThemeState theme
    required property StatusColorVisuals statusColors
    property string status: "OPEN"
    property string label: status
    // A JS object until the visuals arrive: Qt 6.4 cannot make a statusBadgeVisual in QML.
    readonly property var visual: { if (!statusColors || !theme) return { background: "transparent", foreground: "transparent", border: "transparent" }; statusColors.revision; theme.dark; theme.onSurface; theme.surfaceContainer; return statusColors.badge(status, theme) }

    implicitWidth: labelText.implicitWidth + 16
    implicitHeight: 22
    radius: 11
    color: visual.background
    border.color: visual.border
    border.width: 1

    Text {
        id: labelText
        anchors.centerIn: parent
        text: badge.label
        textFormat: Text.PlainText
        color: badge.visual.foreground
        font.pixelSize: 10
        font.weight: 600
        font.letterSpacing: 0.1
    }
}
