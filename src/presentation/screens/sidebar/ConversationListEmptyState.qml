import QtQuick
import Corvane.App

// What stands in the list's place when it has no rows: an icon (speech
// bubbles, or a crossed-out filter), the title and a hint, centred.
Item {
    id: empty
    required property string icon
    required property string title
    required property string hint
    required property AppThemeState theme

    objectName: "workspaceSidebarConversationListEmpty"

    Column {
        anchors.centerIn: parent
        width: parent.width - 36
        spacing: 0

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 24
            height: 24
            // Two speech bubbles.
            Rectangle {
                visible: empty.icon === "tasks"
                x: 1; y: 3; width: 15; height: 11; radius: 4
                color: "transparent"
                border.width: 1.6
                border.color: empty.theme.outline
            }
            Rectangle {
                visible: empty.icon === "tasks"
                x: 8; y: 10; width: 15; height: 11; radius: 4
                color: empty.theme.surface
                border.width: 1.6
                border.color: empty.theme.outline
            }
            // A funnel, struck through.
            Canvas {
                visible: empty.icon === "filter"
                anchors.fill: parent
                property color stroke: empty.theme.outline
                onStrokeChanged: requestPaint()
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.reset()
                    ctx.strokeStyle = stroke
                    ctx.lineWidth = 1.6
                    ctx.beginPath()
                    ctx.moveTo(4, 5); ctx.lineTo(20, 5); ctx.lineTo(14, 12); ctx.lineTo(14, 19)
                    ctx.lineTo(10, 21); ctx.lineTo(10, 12); ctx.closePath()
                    ctx.stroke()
                    ctx.beginPath()
                    ctx.moveTo(3, 3); ctx.lineTo(21, 21)
                    ctx.stroke()
                }
            }
        }
        Item { width: 1; height: 8 }
        Text {
            objectName: "workspaceSidebarConversationListEmptyTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: empty.title
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.weight: Font.Bold
            color: empty.theme.onSurface
        }
        Item { width: 1; height: 4 }
        Text {
            objectName: "workspaceSidebarConversationListEmptyHint"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: empty.hint
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: empty.theme.onSurfaceVariant
        }
    }
}
