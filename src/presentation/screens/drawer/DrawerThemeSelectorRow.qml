import QtQuick
import Corvane.App

// "Theme": the active theme's name and its swatch in a chip; a tap opens the
// menu of the nine themes. The row is the menu's anchor.
DrawerThemeSelectorTile {
    id: selector
    required property WorkspaceDrawerRowView row
    readonly property AppThemeState theme: row.theme

    objectName: "drawerThemeMenuButton"
    controller: row.drawerState.themeSelector
    slideOffset: row.slideOffset
    implicitHeight: tile.implicitHeight
    activeFocusOnTab: false
    menuRow: Component { DrawerThemeMenuItem {} }

    DrawerMenuTile {
        id: tile
        objectName: "drawerThemeTile"
        anchors.fill: parent
        focus: true
        theme: selector.theme
        title: selector.title
        subtitle: selector.subtitle
        icon: selector.row.icon
        accent: selector.row.accent
        onTapped: selector.openMenu()

        Rectangle {
            objectName: "drawerThemeValueChip"
            width: 28 + 8 + 16 + 10
            height: 28
            radius: height / 2
            color: selector.theme.surface
            border.width: 1
            border.color: selector.theme.outlineVariant
            ThemePreviewSwatch {
                x: 6
                anchors.verticalCenter: parent.verticalCenter
                width: 28
                height: 18
                inset: 4
                surfaceColor: selector.swatchSurface
                primaryColor: selector.swatchPrimary
                containerColor: selector.swatchContainer
                outlineColor: selector.swatchOutline
            }
            DrawerGlyph {
                x: 6 + 28 + 4
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                kind: "dropdown"
                color: selector.theme.onSurfaceVariant
            }
        }
    }
}
