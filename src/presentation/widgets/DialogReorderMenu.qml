import QtQuick
import Corvane.App

// Move the prompt up or down. A row that cannot act is drawn dimmed, takes
// no focus and ignores taps; opened from the keyboard, the first row that
// can act has the focus and Up and Down move between the rows.
Item {
    id: menu
    required property DialogReorderMenuRequest request
    required property AppThemeState theme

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
            MenuRow {
                id: upRow
                objectName: "dialogReorderMenuItemMoveUp"
                theme: menu.theme
                width: parent.width
                label: "Move up"
                enabledRow: menu.request.canMoveUp
                activeFocusOnTab: enabledRow
                onActivated: menu.request.choose(0) // DialogReorderAction.moveUp (QML reads no lower-case enum values)
                onDismissRequested: menu.request.dismiss()
            }
            MenuRow {
                id: downRow
                objectName: "dialogReorderMenuItemMoveDown"
                theme: menu.theme
                width: parent.width
                label: "Move down"
                enabledRow: menu.request.canMoveDown
                activeFocusOnTab: enabledRow
                onActivated: menu.request.choose(1) // DialogReorderAction.moveDown
                onDismissRequested: menu.request.dismiss()
            }
        }
    }

    Component.onCompleted: {
        if (request.initialFocusIndex === 0)
            upRow.forceActiveFocus()
        else if (request.initialFocusIndex === 1)
            downRow.forceActiveFocus()
    }
}
