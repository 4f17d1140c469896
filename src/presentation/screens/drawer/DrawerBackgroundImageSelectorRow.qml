import QtQuick
import Corvane.App

// "Background image": the active wallpaper's title and thumbnail in a chip
// (a "blocked" box without one); a tap opens the wallpaper menu. The row is
// the menu's anchor.
DrawerBackgroundImageSelectorTile {
    id: selector
    required property WorkspaceDrawerRowView row
    readonly property AppThemeState theme: row.theme

    objectName: "drawerBackgroundImageMenuButton"
    controller: row.drawerState.wallpaperSelector
    slideOffset: row.slideOffset
    implicitHeight: tile.implicitHeight
    menuContent: Component { BackgroundImageDropdownMenuContent {} }

    DrawerMenuTile {
        id: tile
        objectName: "drawerBackgroundImageTile"
        anchors.fill: parent
        focus: true
        theme: selector.theme
        title: selector.title
        subtitle: selector.subtitle
        icon: selector.row.icon
        accent: selector.row.accent
        onTapped: selector.openMenu()

        Rectangle {
            objectName: "drawerBackgroundImageValueChip"
            width: 30 + 8 + 16 + 10
            height: 28
            radius: height / 2
            color: selector.theme.surface
            border.width: 1
            border.color: selector.theme.outlineVariant
            AppBackgroundImagePreviewSwatch {
                visible: selector.hasImage
                x: 6
                anchors.verticalCenter: parent.verticalCenter
                width: 30
                height: 18
                radius: 6
                theme: selector.theme
                source: selector.thumbnailSource
            }
            EmptyBackgroundImageSwatch {
                objectName: "drawerBackgroundImageValueChip-none"
                visible: !selector.hasImage
                x: 6
                anchors.verticalCenter: parent.verticalCenter
                width: 30
                height: 18
                theme: selector.theme
                selected: false
                filled: true
            }
            DrawerGlyph {
                x: 6 + 30 + 4
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                kind: "dropdown"
                color: selector.theme.onSurfaceVariant
            }
        }
    }
}
