import QtQuick
import Corvane.App

// Saturation left to right, value top to bottom, for the current hue. A
// press picks at once; dragging picks at every move (points outside clamp to
// the edges); release or cancel ends the interaction.
Item {
    id: spectrum
    required property hsvColor hsv
    signal colorChanging(hsvColor color)
    signal colorChangeEnded()

    AppSurface {
        anchors.fill: parent
        radius: 24
        color: "white"
        shadowColor: "#160E1628"
        shadowBlur: 20
        shadowOffsetY: 10
    }
    Rectangle {
        anchors.fill: parent
        radius: 24
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: "white" }
            GradientStop { position: 1; color: spectrum.hsv.pureHue() }
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: 24
        gradient: Gradient {
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: "black" }
        }
    }
    StatusColorMarker {
        objectName: "statusColorSpectrumMarker"
        areaSize: Qt.size(spectrum.width, spectrum.height)
        center: spectrum.hsv.spectrumMarkerCenter(spectrum.width, spectrum.height)
        radius: 12
    }
    MouseArea {
        id: input
        anchors.fill: parent
        // A drag in the square never scrolls the page.
        preventStealing: true
        function pick(x, y) { spectrum.colorChanging(spectrum.hsv.atSpectrumPoint(x, y, input.width, input.height)) }
        onPressed: mouse => input.pick(mouse.x, mouse.y)
        onPositionChanged: mouse => input.pick(mouse.x, mouse.y)
        onReleased: spectrum.colorChangeEnded()
        onCanceled: spectrum.colorChangeEnded()
    }
}
