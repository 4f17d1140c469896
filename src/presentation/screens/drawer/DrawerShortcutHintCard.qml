import QtQuick
import Corvane.App

// The card at the top of the drawer: how to reveal the shortcut guide.
Item {
    id: card
    required property WorkspaceDrawerRowView row
    readonly property AppThemeState theme: row.theme
    readonly property string title: row.title
    readonly property string text: row.subtitle

    objectName: row.rowKey

    implicitHeight: Math.max(64, texts.implicitHeight + 24)

    AppSurface {
        anchors.fill: parent
        radius: 16
        color: card.theme.panelSurface(card.theme.baseSurface)
        hasBorder: true
        borderWidth: 1
        borderColor: card.theme.tokens.surfaceCardOutline
    }
    Rectangle {
        id: badge
        x: 14
        y: 14
        width: 34
        height: 34
        radius: 17
        gradient: Gradient {
            GradientStop { position: 0; color: card.theme.tokens.accentGradientStart }
            GradientStop { position: 1; color: card.theme.tokens.accentGradientEnd }
        }
        DrawerGlyph {
            anchors.centerIn: parent
            width: 17
            height: 17
            kind: "keyboard"
            color: "white"
        }
    }
    Column {
        id: texts
        x: badge.x + badge.width + 12
        y: 12
        width: card.width - x - 14
        spacing: 2
        Text {
            objectName: card.objectName + "-title"
            width: parent.width
            text: card.title
            textFormat: Text.PlainText
            font.pixelSize: 14
            font.weight: Font.Bold
            color: card.theme.onSurface
        }
        Text {
            objectName: card.objectName + "-text"
            width: parent.width
            text: card.text
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: 12
            color: card.theme.onSurfaceVariant
        }
    }
}
