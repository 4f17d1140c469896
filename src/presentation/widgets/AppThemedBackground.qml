import QtQuick
import Corvane.App

// The scaffold colour, the chosen wallpaper (cover, top-left) and its
// overlay gradient behind a screen's content.
Item {
    id: root
    required property AppThemeState theme
    default property alias content: contentArea.data

    Rectangle {
        objectName: "appThemedBackgroundFill"
        anchors.fill: parent
        color: root.theme.scaffoldBackground
    }
    Image {
        objectName: "appThemedBackgroundImage"
        anchors.fill: parent
        visible: root.theme.hasWallpaper
        source: root.theme.hasWallpaper ? root.theme.wallpaperUrl : ""
        fillMode: Image.PreserveAspectCrop
        horizontalAlignment: Image.AlignLeft
        verticalAlignment: Image.AlignTop
        asynchronous: true
        smooth: true
    }
    Rectangle {
        objectName: "appThemedBackgroundOverlay"
        anchors.fill: parent
        visible: root.theme.hasOverlay
        gradient: Gradient {
            GradientStop { position: 0; color: root.theme.overlayTop }
            GradientStop { position: 1; color: root.theme.overlayBottom }
        }
    }
    Item {
        id: contentArea
        anchors.fill: parent
    }
}
