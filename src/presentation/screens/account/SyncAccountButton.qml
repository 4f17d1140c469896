import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// A button of the account page: filled (the primary colour), outlined or
// plain text, with a glyph that turns into a progress ring while busy.
Button {
    id: button
    required property AppThemeState theme
    property string glyph: ""
    property bool busy: false
    property string variant: "filled"  // "filled", "outlined" or "text"

    readonly property color foreground: variant === "filled" ? theme.onPrimary : theme.primary

    implicitHeight: variant === "text" ? 36 : 54
    focusPolicy: Qt.NoFocus
    opacity: enabled ? 1 : 0.55
    padding: 12

    background: Rectangle {
        radius: button.variant === "text" ? 10 : 16
        color: button.variant === "filled" ? button.theme.primary
             : button.hovered ? Qt.rgba(button.theme.primary.r, button.theme.primary.g, button.theme.primary.b, 0.08)
             : "transparent"
        border.width: button.variant === "outlined" ? 1 : 0
        border.color: button.theme.outline
    }
    // Without ids: the content item is built when the button is.
    contentItem: Item {
        implicitWidth: children[0].implicitWidth
        implicitHeight: children[0].implicitHeight
        Row {
            spacing: 8
            anchors.verticalCenter: parent.verticalCenter
            x: button.variant === "text" ? 0 : Math.max(0, (parent.width - width) / 2)
            BusyIndicator {
                visible: button.busy
                running: button.busy
                width: 18
                height: 18
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                visible: !button.busy && button.glyph.length > 0
                anchors.verticalCenter: parent.verticalCenter
                text: button.glyph
                textFormat: Text.PlainText
                color: button.foreground
                font.pixelSize: 16
            }
            Text {
                objectName: button.objectName + "Label"
                visible: button.text.length > 0
                anchors.verticalCenter: parent.verticalCenter
                // A text button takes its label's width (it has no width of
                // its own to wrap in: clamping to it would shrink it in a loop).
                width: button.variant === "text" ? implicitWidth
                                                 : Math.min(implicitWidth, Math.max(0, button.availableWidth - 30))
                text: button.text
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                color: button.foreground
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
        }
    }
}
