import QtQuick
import Corvane.App

// A centred placeholder of the board: badge, title, explanation, buttons.
Item {
    id: placeholder
    required property AppThemeState theme
    required property string glyph
    required property color glyphColor
    required property color badgeColor
    required property string title
    required property string explanation
    required property real maximumWidth
    default property alias buttons: buttonRow.data

    Column {
        anchors.centerIn: parent
        width: Math.min(placeholder.maximumWidth, placeholder.width - 32)
        spacing: 10
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 48
            height: 48
            radius: 16
            color: placeholder.badgeColor
            Text {
                anchors.centerIn: parent
                text: placeholder.glyph
                color: placeholder.glyphColor
                font.pixelSize: 22
            }
        }
        Text {
            width: parent.width
            text: placeholder.title
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: placeholder.theme.onSurface
            font.pixelSize: 16
            font.bold: true
        }
        Text {
            width: parent.width
            text: placeholder.explanation
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: placeholder.theme.onSurfaceVariant
            font.pixelSize: 12
        }
        WrappedRowLayout {
            id: buttonRow
            width: parent.width
            spacing: 8
            rowSpacing: 8
            alignment: Qt.AlignHCenter
        }
    }
}
