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
    // Reading the revision recolours the dot when the palette changes.
    color: dot.statusColors.revision >= 0 ? dot.statusColors.visual(dot.status).accent : "transparent"
}
