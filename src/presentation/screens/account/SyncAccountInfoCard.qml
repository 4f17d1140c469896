import QtQuick
import Corvane.App

// The frame of the page's cards: a glyph tile, the title in bold, the
// subtitle in muted text when there is one, then the content.
Panel {
    id: card
    property string title: ""
    property string subtitle: ""
    property string glyph: ""
    // A drawn glyph (DrawerGlyph's kinds) rather than a font character,
    // which not every installed font has.
    property string glyphKind: ""
    property bool compact: false
    default property alias cardContent: contentColumn.data

    insets: compact ? 16 : 22
    implicitHeight: body.implicitHeight + 2 * insets

    Column {
        id: body
        width: parent.width
        spacing: card.compact ? 10 : 16

        Row {
            width: parent.width
            spacing: 12
            Rectangle {
                id: tile
                width: card.compact ? 32 : 42
                height: width
                radius: card.compact ? 10 : 13
                color: Qt.rgba(card.theme.primary.r, card.theme.primary.g, card.theme.primary.b, 0.12)
                DrawerGlyph {
                    visible: card.glyphKind.length > 0
                    anchors.centerIn: parent
                    width: card.compact ? 18 : 22
                    height: width
                    kind: card.glyphKind
                    color: card.theme.primary
                }
                Text {
                    visible: card.glyphKind.length === 0
                    anchors.centerIn: parent
                    text: card.glyph
                    textFormat: Text.PlainText
                    color: card.theme.primary
                    font.pixelSize: card.compact ? 15 : 19
                }
            }
            Column {
                width: parent.width - tile.width - parent.spacing
                anchors.verticalCenter: tile.verticalCenter
                spacing: 4
                Text {
                    width: parent.width
                    text: card.title
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    color: card.theme.onSurface
                    font.pixelSize: card.compact ? 15 : 18
                    font.weight: Font.Bold
                }
                Text {
                    visible: card.subtitle.trim().length > 0
                    width: parent.width
                    text: card.subtitle
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    color: card.theme.onSurfaceVariant
                    font.pixelSize: 13
                }
            }
        }
        Column {
            id: contentColumn
            width: parent.width
            spacing: card.compact ? 6 : 12
        }
    }
}
