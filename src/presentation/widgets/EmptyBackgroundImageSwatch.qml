import QtQuick
import Corvane.App

// "No wallpaper": a rounded box with a "blocked" mark, in the primary
// colour when it is the current choice.
Rectangle {
    id: swatch
    required property AppThemeState theme
    property bool selected: false
    // The chip's form: filled with the low container colour.
    property bool filled: false

    radius: filled ? 6 : 8
    color: filled ? theme.surfaceContainerLow : "transparent"
    border.width: 1
    border.color: selected ? theme.primary : theme.outlineVariant

    DrawerGlyph {
        anchors.centerIn: parent
        width: Math.min(parent.height - 6, 16)
        height: width
        kind: "blocked"
        color: swatch.selected ? swatch.theme.primary : swatch.theme.onSurfaceVariant
    }
}
