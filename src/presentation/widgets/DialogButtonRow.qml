pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// A dialog's buttons, right-aligned in their order: text, outlined or
// filled, the destructive one in the error colours.
Item {
    id: row
    required property WorkspaceDialogRequest request
    required property AppThemeState theme
    signal pressed(int index)
    implicitHeight: 40
    height: implicitHeight

    Row {
        anchors.right: parent.right
        spacing: 8
        Repeater {
            model: row.request ? row.request.buttons : []
            delegate: Button {
                id: button
                required property workspaceDialogButton modelData
                required property int index
                objectName: modelData.key
                text: modelData.label
                height: 40
                flat: modelData.style === "text"
                readonly property color accent: modelData.destructive ? row.theme.error : row.theme.primary
                contentItem: Text {
                    text: button.text
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: button.modelData.style !== "filled" ? button.accent
                           : (button.modelData.destructive ? (row.theme.dark ? row.theme.surface : "white")
                                                           : row.theme.onPrimary)
                }
                background: Rectangle {
                    radius: 20
                    color: button.modelData.style === "filled" ? button.accent
                           : (button.hovered ? Qt.rgba(button.accent.r, button.accent.g, button.accent.b, 0.08) : "transparent")
                    border.width: button.modelData.style === "outlined" ? 1 : 0
                    border.color: row.theme.outline
                }
                leftPadding: 18
                rightPadding: 18
                onClicked: row.pressed(index)
            }
        }
    }
}
