import QtQuick
import Corvane.App

// A section header or a day separator: chevron (when collapsible), dot,
// title and count. Only a collapsible header reacts, to the primary button;
// a right press passes to the column beneath.
Item {
    id: header
    required property AppThemeState theme
    required property string headerKey
    required property string chevronKey
    required property string title
    required property int count
    required property color accent
    required property bool collapsible
    required property bool collapsed
    signal toggled()

    readonly property color muted: Qt.tint(theme.onSurfaceVariant, Qt.alpha(accent, 0.34))
    objectName: headerKey

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: area.containsMouse && header.collapsible ? Qt.tint(header.theme.surface, Qt.alpha(header.accent, 0.06))
                                                        : "transparent"
    }
    Row {
        anchors.verticalCenter: parent.verticalCenter
        x: 6
        width: parent.width - 12
        spacing: 0
        Text {
            objectName: header.chevronKey
            visible: header.collapsible
            width: 18
            anchors.verticalCenter: parent.verticalCenter
            text: header.collapsed ? "\u25B8" : "\u25BE"
            color: header.muted
            font.pixelSize: 14
        }
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 6
            height: 6
            radius: 3
            color: header.accent
        }
        Item { width: 8; height: 1 }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - (header.collapsible ? 18 : 0) - 14 - pill.width
            textFormat: Text.PlainText
            text: header.title
            elide: Text.ElideRight
            color: header.muted
            font.pixelSize: 12
            font.bold: true
        }
        KanbanCountPill {
            id: pill
            anchors.verticalCenter: parent.verticalCenter
            count: header.count
            background: Qt.tint(header.theme.surface, Qt.alpha(header.accent, 0.11))
            foreground: header.accent
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: header.collapsible
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton
        cursorShape: header.collapsible ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: header.toggled()
    }
}
