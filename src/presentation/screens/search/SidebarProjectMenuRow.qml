import QtQuick
import Corvane.App

// A row of the project menu: a 16 px icon slot (the add icon, or a check
// mark on the selected row), then the name and its counts.
Item {
    id: row
    property var entry: ({})
    property bool selected: false
    property AppThemeState theme: null
    readonly property var info: entry.data ?? ({})
    readonly property bool isSelected: selected

    // One glyph: the add icon, or the check mark of the selected row.
    SearchGlyph {
        id: slot
        x: 5
        anchors.verticalCenter: parent.verticalCenter
        readonly property bool adds: (row.info.icon ?? "") === "addCircle"
        visible: adds || ((row.info.icon ?? "") === "" && row.isSelected)
        width: 14
        height: 14
        kind: adds ? "addCircle" : "check"
        color: row.theme ? row.theme.primary : "black"
    }
    Text {
        x: 4 + 16 + 8
        anchors.verticalCenter: parent.verticalCenter
        width: row.width - x - 4
        text: (row.entry.label ?? "") + (row.info.counts ?? "")
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: 12
        font.weight: row.isSelected ? Font.Bold : Font.DemiBold
        color: row.theme ? (row.isSelected ? row.theme.primary : row.theme.onSurface) : "black"
    }
}
