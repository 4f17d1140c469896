import QtQuick
import Corvane.App

// A circle in the status's colour (the user's palette when one is set).
Rectangle {
    id: dot
    required property string status
    required property StatusColorVisuals statusColors
    property real size: 10

    width: size
    height: size
    radius: size / 2
    color: { dot.statusColors.revision; return dot.statusColors.visual(dot.status).accent }
}
