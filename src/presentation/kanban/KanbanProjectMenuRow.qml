import QtQuick
import Corvane.App

// A row of the board's project menu: the name, its counts (total/active)
// after a project, and a check mark on the selected row.
Item {
    id: projectRow
    property var entry: ({})
    property bool selected: false
    property AppThemeState theme: null

    Row {
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        Text {
            width: Math.min(implicitWidth, projectRow.width - counts.implicitWidth - 24)
            textFormat: Text.PlainText
            text: projectRow.entry.name ?? ""
            elide: Text.ElideRight
            color: projectRow.theme ? projectRow.theme.onSurface : "black"
            font.pixelSize: 13
            font.weight: projectRow.selected ? Font.Bold : Font.DemiBold
        }
        Text {
            id: counts
            textFormat: Text.PlainText
            text: projectRow.entry.counts ?? ""
            color: projectRow.theme ? projectRow.theme.onSurfaceVariant : "gray"
            font.pixelSize: 13
        }
    }
    Text {
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        visible: projectRow.selected
        text: "\u2713"
        color: projectRow.theme ? projectRow.theme.primary : "black"
        font.pixelSize: 16
    }
}
