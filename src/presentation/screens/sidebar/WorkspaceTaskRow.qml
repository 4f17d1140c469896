import QtQuick
import Corvane.App

// One task in the sidebar's list.
Rectangle {
    id: row
    required property string conversationId
    required property string title
    required property string preview
    required property string statusLabel
    required property bool pinned
    required property AppThemeState theme
    property string selectedId: ""
    signal chosen(string id)

    readonly property bool selected: conversationId === selectedId
    objectName: "taskRow_" + conversationId
    height: column.implicitHeight + 16
    radius: 10
    color: selected ? Qt.alpha(theme.primary, 0.14) : (hover.hovered ? Qt.alpha(theme.onSurface, 0.05) : "transparent")

    HoverHandler { id: hover }
    TapHandler { onTapped: row.chosen(row.conversationId) }

    Column {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        spacing: 2
        Row {
            width: parent.width
            spacing: 6
            Text {
                width: parent.width - badge.width - 6
                text: (row.pinned ? "\u25CF " : "") + row.title
                elide: Text.ElideRight
                color: row.theme.onSurface
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
            Text {
                id: badge
                text: row.statusLabel
                color: row.theme.onSurfaceVariant
                font.pixelSize: 11
            }
        }
        Text {
            width: parent.width
            visible: row.preview !== ""
            text: row.preview
            elide: Text.ElideRight
            maximumLineCount: 1
            color: row.theme.onSurfaceVariant
            font.pixelSize: 12
        }
    }
}
