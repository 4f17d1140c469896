import QtQuick

// A pill in one theme's own colours (never the active theme's): its
// surface, its outline as border, and two dots 4 px apart, its primary and
// its low container colour.
Rectangle {
    id: swatch
    property color surfaceColor
    property color primaryColor
    property color containerColor
    property color outlineColor
    property real inset: 4
    readonly property real dot: height - 2 * inset

    radius: height / 2
    color: surfaceColor
    border.width: 1
    border.color: outlineColor

    Row {
        anchors.centerIn: parent
        spacing: 4
        Rectangle {
            width: swatch.dot
            height: swatch.dot
            radius: width / 2
            color: swatch.primaryColor
        }
        Rectangle {
            width: swatch.dot
            height: swatch.dot
            radius: width / 2
            color: swatch.containerColor
            border.width: 1
            border.color: Qt.alpha(swatch.outlineColor, 0.5)
        }
    }
}
