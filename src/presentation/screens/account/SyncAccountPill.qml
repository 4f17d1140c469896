import QtQuick
import Corvane.App

// A rounded label with a glyph.
Rectangle {
    id: pill
    required property AppThemeState theme
    required property string text
    property string glyph: ""

    implicitWidth: row.implicitWidth + 24
    implicitHeight: 30
    radius: 15
    color: Qt.rgba(theme.primary.r, theme.primary.g, theme.primary.b, 0.10)
    border.width: 1
    border.color: Qt.rgba(theme.primary.r, theme.primary.g, theme.primary.b, 0.25)

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Text {
            visible: pill.glyph.length > 0
            text: pill.glyph
            textFormat: Text.PlainText
            color: pill.theme.primary
            font.pixelSize: 13
        }
        Text {
            objectName: pill.objectName + "Text"
            text: pill.text
            textFormat: Text.PlainText
            color: pill.theme.onSurface
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
    }
}
