import QtQuick
import Corvane.App

// The scaffold colour, the chosen wallpaper (cover, top-left) and its
// overlay gradient behind a screen's content.
Item {
    id: root
    required property AppThemeState theme
    default property alias content: contentArea.data

    // The wallpaper is decoded (off the UI thread) at exactly the size it is
    // shown, so a frame copies it 1:1: the software renderer would otherwise
    // resample a scaled image on every frame that repaints what lies under
    // it. A resize stretches the image shown until the size has settled;
    // then the other image decodes at the new size and takes over once it is
    // ready, so nothing flashes and two images exist only during the swap.
    // The decode reaches the scene graph as a texture (WallpaperImageProvider)
    // and is let go once uploaded, so OpenGL does not keep a second copy.
    readonly property string wallpaperUrl: theme.hasWallpaper ? String(theme.wallpaperUrl) : ""
    property int settleMs: 150
    // The image on screen (null before the first decode is ready).
    readonly property Image shownImage: shown === 0 ? first : shown === 1 ? second : null
    // Which image is on screen: 0, 1 or -1 for none yet.
    property int shown: -1

    readonly property real devicePixelRatio: Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1

    // The bundled wallpapers' own size: a larger window stretches the image
    // rather than hold an upscaled copy that adds no detail (a 4K window's
    // would take 33 MB).
    readonly property size wallpaperSize: Qt.size(1920, 1200)

    // In device pixels, as the image's sourceSize takes it.
    function wantedSize() {
        const w = Math.ceil(width * devicePixelRatio)
        const h = Math.ceil(height * devicePixelRatio)
        const over = Math.max(w / wallpaperSize.width, h / wallpaperSize.height)
        return over > 1 ? Qt.size(Math.floor(w / over), Math.floor(h / over)) : Qt.size(w, h)
    }
    function decodes(image, url, size) {
        return String(image.source) === url && image.sourceSize.width === size.width
                && image.sourceSize.height === size.height && image.status !== Image.Error
    }
    // Decodes the wallpaper at the current size into the image not shown,
    // unless the shown one already is that decode.
    function requestDecode() {
        const size = wantedSize()
        if (wallpaperUrl === "" || size.width <= 0 || size.height <= 0) {
            return
        }
        const back = shown === 0 ? second : first
        if (shownImage !== null && decodes(shownImage, wallpaperUrl, size)) {
            back.source = ""
            return
        }
        if (decodes(back, wallpaperUrl, size)) {
            return
        }
        back.source = ""
        back.sourceSize = size
        back.source = wallpaperUrl
    }
    function imageReady(index) {
        const image = index === 0 ? first : second
        if (index === shown || image.status !== Image.Ready
                || String(image.source) !== wallpaperUrl) {
            return
        }
        const previous = shownImage
        shown = index
        if (previous !== null) {
            previous.source = ""
        }
    }

    onWallpaperUrlChanged: {
        if (wallpaperUrl === "") {
            settle.stop()
            shown = -1
            first.source = ""
            second.source = ""
        } else {
            requestDecode()
        }
    }
    onWidthChanged: shown < 0 ? requestDecode() : settle.restart()
    onHeightChanged: shown < 0 ? requestDecode() : settle.restart()
    onDevicePixelRatioChanged: shown < 0 ? requestDecode() : settle.restart()
    Component.onCompleted: requestDecode()

    Timer {
        id: settle
        interval: root.settleMs
        onTriggered: root.requestDecode()
    }

    component WallpaperImage: Image {
        objectName: "appThemedBackgroundImage"
        anchors.fill: parent
        fillMode: Image.PreserveAspectCrop
        horizontalAlignment: Image.AlignLeft
        verticalAlignment: Image.AlignTop
        asynchronous: true
        cache: false
        // Stretched only while a resize settles.
        smooth: true
    }

    Rectangle {
        objectName: "appThemedBackgroundFill"
        anchors.fill: parent
        color: root.theme.scaffoldBackground
    }
    WallpaperImage {
        id: first
        visible: root.shown === 0
        onStatusChanged: root.imageReady(0)
    }
    WallpaperImage {
        id: second
        visible: root.shown === 1
        onStatusChanged: root.imageReady(1)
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
