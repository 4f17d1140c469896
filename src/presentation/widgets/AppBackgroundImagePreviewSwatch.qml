import QtQuick
import Corvane.App

// A wallpaper's thumbnail cut to cover its box, with an outline-variant
// border. The thumbnail is decoded off the UI thread and kept; until it
// arrives, or when the asset cannot be read, the box shows a plain fill.
Item {
    id: swatch
    required property AppThemeState theme
    property string source
    property real radius: 8
    readonly property bool ready: image.status === Image.Ready

    Rectangle {
        objectName: "wallpaperSwatchFallback"
        anchors.fill: parent
        radius: swatch.radius
        color: swatch.theme.surfaceContainerLow
        visible: !swatch.ready
    }
    Image {
        id: image
        objectName: "wallpaperSwatchImage"
        anchors.fill: parent
        anchors.margins: 1
        source: swatch.source
        asynchronous: true
        cache: true
        smooth: true
        fillMode: Image.PreserveAspectCrop
        visible: swatch.ready
    }
    Rectangle {
        anchors.fill: parent
        radius: swatch.radius
        color: "transparent"
        border.width: 1
        border.color: swatch.theme.outlineVariant
    }
}
