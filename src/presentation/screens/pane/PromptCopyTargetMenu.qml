pragma ComponentBehavior: Bound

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
            // The anchor is in scene coordinates; the popup sits in its parent's.
            const scene = menu.parent ? menu.parent.Window : null
            const windowWidth = scene ? scene.width : 1e6
            const windowHeight = scene ? scene.height : 1e6
            const height = rows.length * 36 + 2 * menu.padding
            let x = Math.min(anchor.x + anchor.width - menu.width, windowWidth - 8 - menu.width)
            let y = anchor.y + anchor.height + 4
            if (y + height > windowHeight - 8)
                y = Math.max(8, anchor.y - 4 - height)
            const local = menu.parent ? menu.parent.mapFromItem(null, Math.max(8, x), y) : Qt.point(x, y)
            menu.x = local.x
            menu.y = local.y
            menu.open()
        }
    }

    contentItem: Column {
        Repeater {
            model: menu.rows
            delegate: PromptCopyTargetMenuRow {
                theme: menu.theme
                onChosen: (target) => menu.choose(target)
            }
        }
    }
}
