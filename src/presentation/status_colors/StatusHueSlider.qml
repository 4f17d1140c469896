import QtQuick
import Corvane.App

// The hue bar: the colour wheel's hues left to right, the right end wrapping
// to red like the left. Input as on the square, horizontal position only.
Item {
    id: slider
    required property hsvColor hsv
    signal colorChanging(hsvColor color)
    signal colorChangeEnded()

    height: 24

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0 / 8; color: "#FF3B30" }
            GradientStop { position: 1 / 8; color: "#FF9500" }
            GradientStop { position: 2 / 8; color: "#FFCC00" }
            GradientStop { position: 3 / 8; color: "#34C759" }
            GradientStop { position: 4 / 8; color: "#00C7BE" }
            GradientStop { position: 5 / 8; color: "#007AFF" }
            GradientStop { position: 6 / 8; color: "#5856D6" }
            GradientStop { position: 7 / 8; color: "#FF2D55" }
            GradientStop { position: 8 / 8; color: "#FF3B30" }
        }
    }
    StatusColorMarker {
        objectName: "statusColorHueMarker"
        areaSize: Qt.size(slider.width, slider.height)
        center: slider.hsv.hueMarkerCenter(slider.width, slider.height)
        radius: 10
    }
    MouseArea {
        id: input
        anchors.fill: parent
        preventStealing: true
        function pick(x) { slider.colorChanging(slider.hsv.atHuePosition(x, input.width)) }
        onPressed: mouse => input.pick(mouse.x)
        onPositionChanged: mouse => input.pick(mouse.x)
        onReleased: slider.colorChangeEnded()
        onCanceled: slider.colorChangeEnded()
    }
}
