import QtQuick
import Corvane.App

// A prompt card's status badge in the theme's light or dark treatment.
Rectangle {
    id: badge
    required property AppThemeState theme
    required property StatusColorVisuals statusColors
    property string status: "OPEN"
    property string label: status
    // Reads the palette's revision and the theme's colours, so that a change of either re-runs it.
    readonly property statusBadgeVisual visual: {
        statusColors.revision
        theme.dark
        theme.onSurface
        theme.surfaceContainer
        return statusColors.badge(status, theme)
    }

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
