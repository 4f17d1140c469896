import QtQuick
import Corvane.App

// A row of the wallpaper menu, 56 px: the picture (the default slot), the
// title (bold in the primary colour when chosen) over a one-line
// description, and a check mark when chosen. A tap, Enter or Space activates it.
FocusScope {
    id: row
    required property AppThemeState theme
    property string title
    property string description
    property bool selected: false
    default property alias picture: pictureSlot.data
    signal activated()

    height: 56
    activeFocusOnTab: true

    Rectangle {
        anchors.fill: parent
        anchors.margins: 2
        radius: 8
        color: row.theme.onSurface
        opacity: row.activeFocus || area.containsMouse ? 0.08 : 0
    }
    Item {
        id: pictureSlot
        x: 10
        width: 38
        height: 24
        anchors.verticalCenter: parent.verticalCenter
    }
    Column {
        x: pictureSlot.x + pictureSlot.width + 10
        width: row.width - x - 34
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            objectName: row.objectName + "-title"
            width: parent.width
            text: row.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 14
            font.weight: row.selected ? Font.Bold : Font.DemiBold
            color: row.selected ? row.theme.primary : row.theme.onSurface
        }
        Text {
            width: parent.width
            text: row.description
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 12
            color: row.theme.onSurfaceVariant
        }
    }
    DrawerGlyph {
        objectName: row.objectName + "-check"
        visible: row.selected
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        width: 18
        height: 18
        kind: "check"
        color: row.theme.primary
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: row.activated()
    }
    Keys.onPressed: (event) => {
        if (event.modifiers === Qt.NoModifier
            && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space)) {
            row.activated()
            event.accepted = true
        }
    }
}
