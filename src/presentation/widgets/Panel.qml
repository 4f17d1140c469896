import QtQuick
import Corvane.App

// A rounded, bordered panel: the surface colour (a wallpaper shows through
// at the theme's panel opacity), radius 18, the panel shadow, and its
// content inset by `insets` on every side.
AppSurface {
    id: panel
    required property AppThemeState theme
    property real insets: 10
    default property alias content: inner.data

    radius: 18
    color: theme.panelSurface(theme.surface)
    hasBorder: true
    borderColor: theme.outline
    borderWidth: 1
    shadowColor: Qt.rgba(theme.shadow.r, theme.shadow.g, theme.shadow.b, theme.dark ? 0.28 : 0.08)
    shadowBlur: 18
    shadowOffsetY: 6

    Item {
        id: inner
        objectName: "panelContent"
        x: panel.insets
        y: panel.insets
        width: Math.max(0, panel.width - 2 * panel.insets)
        height: Math.max(0, panel.height - 2 * panel.insets)
    }
}
