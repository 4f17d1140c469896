import QtQuick
import Corvane.App

// A continuous-corner surface; its shadow spreads outside its bounds.
Item {
    id: root
    property color color: "white"
    property color gradientStart: "transparent"
    property color gradientEnd: "transparent"
    property bool useGradient: false
    property real radius: 10
    property color borderColor: "transparent"
    property bool hasBorder: false
    property real borderWidth: 0
    property color shadowColor: "transparent"
    property real shadowBlur: 0
    property real shadowOffsetY: 0
    // Draws the corners and edges of the top and bottom as one image each, at
    // the surface's width (for many surfaces of one width, a list's cards).
    property bool wholeRows: false
    readonly property real shadowMargin: Math.ceil(shadowBlur * 1.5 + Math.abs(shadowOffsetY) + 1)

    AppSurfacePainter {
        objectName: "appSurfacePainter"
        x: -root.shadowMargin
        y: -root.shadowMargin
        width: root.width + 2 * root.shadowMargin
        height: root.height + 2 * root.shadowMargin
        inset: root.shadowMargin
        radius: root.radius
        color: root.color
        gradientStart: root.useGradient ? root.gradientStart : "#00000000"
        gradientEnd: root.useGradient ? root.gradientEnd : "#00000000"
        borderColor: root.hasBorder ? root.borderColor : "#00000000"
        borderWidth: root.borderWidth
        shadowColor: root.shadowColor
        shadowBlur: root.shadowBlur
        shadowOffsetY: root.shadowOffsetY
        wholeRows: root.wholeRows
    }
}
