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
    contentItem: SyncAccountButtonContent {
        theme: button.theme
        objectName: button.objectName + "Content"
        labelName: button.objectName + "Label"
        text: button.text
        glyph: button.glyph
        busy: button.busy
        centred: button.variant !== "text"
        foreground: button.foreground
    }
}
