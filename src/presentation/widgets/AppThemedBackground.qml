import QtQuick
import Corvane.App

// The scaffold colour, the chosen wallpaper (cover, top-left) and its
// overlay gradient behind a screen's content.
Item {
    id: root
    required property AppThemeState theme
    default property alias content: contentArea.data

    // The wallpaper is decoded at the size it is shown, in steps of 128
    // device pixels, and again only when the item outgrows the decoded image
    // or shrinks to under half of it; never above the bundled images' own
    // 1920x1200, which a larger window stretches as before.
    readonly property size wallpaperSize: Qt.size(1920, 1200)
    readonly property real devicePixelRatio: Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1
    property size decodeSize: Qt.size(0, 0)

    function fitDecodeSize() {
        const step = 128
        const w = Math.min(wallpaperSize.width, Math.ceil(width * devicePixelRatio / step) * step)
        const h = Math.min(wallpaperSize.height, Math.ceil(height * devicePixelRatio / step) * step)
        if (w <= 0 || h <= 0) {
            return
        }
        if (w > decodeSize.width || h > decodeSize.height
                || (w < decodeSize.width / 2 && h < decodeSize.height / 2)) {
            decodeSize = Qt.size(w, h)
        }
    }
    onWidthChanged: fitDecodeSize()
    onHeightChanged: fitDecodeSize()
    onDevicePixelRatioChanged: fitDecodeSize()
    Component.onCompleted: fitDecodeSize()

    Rectangle {
        objectName: "appThemedBackgroundFill"
        anchors.fill: parent
        color: root.theme.scaffoldBackground
    }
    Image {
        objectName: "appThemedBackgroundImage"
        anchors.fill: parent
        visible: root.theme.hasWallpaper
        // Nothing is decoded before the size is known.
        source: root.theme.hasWallpaper && root.decodeSize.width > 0 ? root.theme.wallpaperUrl : ""
        sourceSize.width: root.decodeSize.width
        sourceSize.height: root.decodeSize.height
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
