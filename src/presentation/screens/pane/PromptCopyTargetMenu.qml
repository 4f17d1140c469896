import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// The menu of coding agents a prompt is copied for, opened by the copy
// buttons and the keyboard through the card services; one per pane.
Popup {
    id: menu
    required property AppThemeState theme
    required property DialogCardServices services
    property var rows: []
    property bool answered: false

    objectName: "promptCopyTargetMenu"
    parent: Overlay.overlay
    modal: true
    dim: false
    padding: 4
    width: 220
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    enter: null
    exit: null
    background: AppSurface {
        radius: 12
        color: menu.theme.surface
        hasBorder: true
        borderColor: menu.theme.outlineVariant
        shadowColor: Qt.alpha(menu.theme.shadow, 0.18)
        shadowBlur: 16
        shadowOffsetY: 6
    }

    function choose(target) {
        answered = true
        close()
        services.answerTargetMenu(target)
    }
    onClosed: if (!answered) services.answerTargetMenu("")

    Connections {
        target: menu.services
        function onTargetMenuRequested(anchor, rows) {
            menu.rows = rows
            menu.answered = false
            const window = menu.parent ? menu.parent : null
            const windowWidth = window ? window.width : 1e6
            const windowHeight = window ? window.height : 1e6
            const height = rows.length * 36 + 2 * menu.padding
            let x = Math.min(anchor.x + anchor.width - menu.width, windowWidth - 8 - menu.width)
            let y = anchor.y + anchor.height + 4
            if (y + height > windowHeight - 8)
                y = Math.max(8, anchor.y - 4 - height)
            menu.x = Math.max(8, x)
            menu.y = y
            menu.open()
        }
    }

    contentItem: Column {
        Repeater {
            model: menu.rows
            delegate: Item {
                required property var modelData
                objectName: "promptTargetMenuItem-" + modelData.target
                width: 212
                height: 36
                Rectangle {
                    anchors.fill: parent
                    radius: 8
                    color: rowArea.containsMouse ? menu.theme.tokens.subtleSelectionSurface : "transparent"
                }
                Text {
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData.label
                    textFormat: Text.PlainText
                    color: menu.theme.onSurface
                    font.pixelSize: 13
                }
                Text {
                    objectName: "promptTargetMenuCheck"
                    visible: modelData.checked
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    text: "\u2713"
                    color: menu.theme.primary
                    font.pixelSize: 16
                }
                MouseArea {
                    id: rowArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: menu.choose(modelData.target)
                }
            }
        }
    }
}
