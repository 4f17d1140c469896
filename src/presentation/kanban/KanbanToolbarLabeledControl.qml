import QtQuick
import Corvane.App

// A toolbar control with its small bold label above it.
Column {
    id: labeled
    required property AppThemeState theme
    required property string label
    default property alias control: holder.data

    spacing: 4
    Text {
        text: labeled.label
        color: labeled.theme.onSurfaceVariant
        font.pixelSize: 11
        font.bold: true
    }
    Item {
        id: holder
        width: childrenRect.width
        height: childrenRect.height
    }
}
