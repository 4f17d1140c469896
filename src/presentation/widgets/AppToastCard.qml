import QtQuick
import Corvane.App

// One toast: icon by tone and the wrapped message on the snack-bar surface.
Item {
    id: card
    required property AppThemeState theme
    property string message
    property int tone: AppToastTone.Info
    readonly property color foreground: theme.snackBarForeground
    readonly property real maxWidth: 720

    width: Math.min(parent ? parent.width : maxWidth, maxWidth,
                    Math.ceil(measure.implicitWidth) + 16 + 18 + 12 + 16 + 1)
    height: Math.max(text.implicitHeight, 18) + 28

    AppSurface {
        objectName: "appToast"
        anchors.fill: parent
        radius: 18
        color: card.theme.snackBarBackground
        hasBorder: true
        borderColor: Qt.rgba(card.theme.outline.r, card.theme.outline.g, card.theme.outline.b, 0.2)
        shadowColor: Qt.rgba(card.theme.shadow.r, card.theme.shadow.g, card.theme.shadow.b, 17 / 255)
        shadowBlur: 24
        shadowOffsetY: 12
    }

    AppToastIcon {
        objectName: "appToastIcon"
        x: 16
        y: 14 + 1
        width: 18
        height: 18
        tone: card.tone
        color: card.foreground
    }

    Text {
        id: measure
        visible: false
        text: card.message
        textFormat: Text.PlainText
        font: text.font
    }

    Text {
        id: text
        objectName: "appToastText"
        x: 16 + 18 + 12
        y: 14
        width: card.width - x - 16
        text: card.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: card.foreground
        font.pixelSize: 13
        lineHeightMode: Text.ProportionalHeight
        lineHeight: 1.35
    }
}
