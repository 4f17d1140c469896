pragma ComponentBehavior: Bound

import QtQuick
import Corvane.App

// The five prompt statuses, each with its colour dot, the current one
// checked. It takes no focus: Escape reaches the layer, which dismisses it.
Item {
    id: menu
    required property DialogStatusMenuRequest request
    required property AppThemeState theme
    required property StatusColorVisuals statusColors

    readonly property rect cardRect: request.cardRect(width, height)

    MenuCard {
        objectName: menu.request.menuKey
        theme: menu.theme
        x: menu.cardRect.x
        y: menu.cardRect.y
        width: menu.cardRect.width
        height: menu.cardRect.height

        Column {
            y: 6
            width: parent.width
            Repeater {
                model: menu.request.statuses
                delegate: MenuRow {
                    id: statusRow
                    required property string modelData
                    objectName: "dialog-status-context-item-" + modelData
                    theme: menu.theme
                    width: parent ? parent.width : 0
                    activeFocusOnTab: false
                    label: modelData
                    leading: ConversationStatusDot {
                        status: statusRow.modelData
                        statusColors: menu.statusColors
                        size: 10
                    }
                    onActivated: menu.request.choose(modelData)
                    MenuGlyph {
                        objectName: "dialog-status-context-check-" + statusRow.modelData
                        visible: statusRow.modelData === menu.request.currentStatus
                        kind: "check"
                        size: 16
                        color: menu.theme.primary
                    }
                }
            }
        }
    }
}
