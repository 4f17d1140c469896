import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// A tonal button of the snippet library: the primary colour on a light fill
// of it, an optional leading glyph.
AbstractButton {
    id: button
    required property AppThemeState theme
    property string glyph: ""

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    implicitHeight: 34
    implicitWidth: Math.ceil(metrics.advanceWidth) + (glyph !== "" ? 22 : 0) + 28
    TextMetrics {
        id: metrics
        text: button.text
        font.pixelSize: 13
        font.weight: Font.DemiBold
    }
    Keys.onPressed: (event) => {
        if (event.modifiers === Qt.NoModifier
            && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space)) {
            button.clicked()
            event.accepted = true
        }
    }
    background: Rectangle {
        radius: height / 2
        color: Qt.rgba(button.theme.primary.r, button.theme.primary.g, button.theme.primary.b,
                       button.down ? 0.26 : button.hovered || button.activeFocus ? 0.2 : 0.13)
    }
    contentItem: Item {
        SearchGlyph {
            visible: button.glyph !== ""
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            kind: button.glyph
            color: button.theme.primary
        }
        Text {
            x: button.glyph !== "" ? 34 : 14
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: button.theme.primary
        }
    }
}
