import QtQuick
import Corvane.App

// A snapshot of a sync alert: its title in bold above the pretty-printed
// JSON in a selectable monospace block on a tinted panel.
Column {
    id: section
    required property AppThemeState theme
    property string title
    property string body

    spacing: 6
    Text {
        text: section.title
        textFormat: Text.PlainText
        font.pixelSize: 13
        font.weight: Font.Bold
        color: section.theme.onSurface
    }
    Rectangle {
        width: section.width
        implicitHeight: code.implicitHeight + 20
        radius: 8
        color: section.theme.surfaceContainerLow
        DismissibleSelectionArea {
            id: code
            objectName: "syncConflictSnapshotText"
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 10 }
            text: section.body
            font.family: "monospace"
            font.pixelSize: 12
            lineHeight: 1.35
            color: section.theme.onSurface
        }
    }
}
