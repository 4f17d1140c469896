import QtQuick
import Corvane.App

// A row of the theme menu: the theme's own swatch, its name (bold in the
// primary colour when it is the active theme) and a check mark on it.
Item {
    id: item
    property var entry: ({})
    property bool selected: false
    property AppThemeState theme: null
    readonly property var values: entry && entry.data ? entry.data : ({})
    readonly property bool active: values.selected === true

    ThemePreviewSwatch {
        id: swatch
        anchors.verticalCenter: parent.verticalCenter
        width: 34
        height: 20
        inset: 5
        surfaceColor: item.values.surface
        primaryColor: item.values.primary
        containerColor: item.values.container
        outlineColor: item.values.outline
    }
    Text {
        objectName: item.entry && item.entry.key ? item.entry.key + "-name" : ""
        x: swatch.width + 10
        width: item.width - x - 24
        anchors.verticalCenter: parent.verticalCenter
        text: item.values.name !== undefined ? item.values.name : ""
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: 14
        font.weight: item.active ? 700 : 600
        color: item.theme ? (item.active ? item.theme.primary : item.theme.onSurface) : "black"
    }
    DrawerGlyph {
        objectName: item.entry && item.entry.key ? item.entry.key + "-check" : ""
        visible: item.active
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 18
        height: 18
        kind: "check"
        color: item.theme ? item.theme.primary : "black"
    }
}
