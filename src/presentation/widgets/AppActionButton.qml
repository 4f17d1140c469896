import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// A full-width action of the account screens: filled, outlined or text, with
// a glyph that turns into a small spinner while its work runs.
Button {
    id: button
    required property AppThemeState theme
    // "filled", "outlined" or "text".
    property string style: "filled"
    // A DrawerGlyph kind; none when empty.
    property string glyph: ""
    property bool busy: false
    readonly property bool filled: style === "filled"
    readonly property color foreground: filled ? theme.onPrimary : theme.primary

    implicitHeight: 44
    focusPolicy: Qt.StrongFocus

    contentItem: Item {
        implicitWidth: children[0].implicitWidth
        implicitHeight: children[0].implicitHeight
        opacity: button.enabled ? 1 : 0.6
        Row {
            anchors.centerIn: parent
            spacing: 8
            Item {
                width: 18
                height: 18
                visible: button.glyph !== "" || button.busy
                anchors.verticalCenter: parent.verticalCenter
                DrawerGlyph {
                    anchors.fill: parent
                    visible: !button.busy
                    kind: button.glyph
                    color: button.foreground
                }
                BusyIndicator {
                    objectName: button.objectName + "Progress"
                    anchors.fill: parent
                    visible: button.busy
                    running: button.busy
                    padding: 0
                    palette.dark: button.foreground
                }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                textFormat: Text.PlainText
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: button.foreground
            }
        }
    }
    background: Rectangle {
        radius: 12
        color: button.filled ? button.theme.primary
               : (button.hovered || button.down ? Qt.rgba(button.theme.primary.r, button.theme.primary.g,
                                                          button.theme.primary.b, 0.08) : "transparent")
        opacity: button.filled ? (button.enabled ? (button.down ? 0.85 : 1) : 0.38) : 1
        border.width: button.style === "outlined" ? 1 : (button.visualFocus ? 2 : 0)
        border.color: button.visualFocus ? button.theme.onSurface : button.theme.outline
    }
}
