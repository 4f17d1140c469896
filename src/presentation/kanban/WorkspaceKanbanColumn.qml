import QtQuick
import Corvane.App

// One status column of the board.
Rectangle {
    id: column
    required property string status
    required property string label
    required property int count
    required property var cards
    required property AppThemeState theme
    signal chosen(string id)

    objectName: "kanbanColumn_" + status
    width: 240
    height: Math.max(cardColumn.implicitHeight + 52, 120)
    radius: 12
    color: Qt.alpha(theme.onSurface, 0.04)

    Text {
        id: header
        x: 12
        y: 10
        text: column.label + "  " + column.count
        color: column.theme.onSurfaceVariant
        font.pixelSize: 13
        font.weight: Font.DemiBold
    }
    Column {
        id: cardColumn
        anchors.top: header.bottom
        anchors.topMargin: 10
        x: 8
        width: parent.width - 16
        spacing: 6
        Repeater {
            model: column.cards
            delegate: Rectangle {
                id: card
                required property var modelData
                objectName: "kanbanCard_" + modelData.conversationId
                width: cardColumn.width // qmllint disable unqualified
                height: cardText.implicitHeight + 16
                radius: 8
                color: column.theme.surface // qmllint disable unqualified
                border.color: column.theme.outlineVariant // qmllint disable unqualified
                Text {
                    id: cardText
                    anchors.fill: parent
                    anchors.margins: 8
                    text: card.modelData.title
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                    color: column.theme.onSurface // qmllint disable unqualified
                    font.pixelSize: 13
                }
                TapHandler { onTapped: column.chosen(card.modelData.conversationId) } // qmllint disable unqualified
            }
        }
    }
}
