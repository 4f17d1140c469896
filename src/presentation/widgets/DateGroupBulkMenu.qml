import QtQuick
import Corvane.App

// Expand all / collapse all, as two rows on a raised card.
MenuCard {
    id: menu
    required property DateGroupBulkMenuRequest request
    objectName: request.menuKey

    Column {
        y: 6
        width: menu.width

        MenuRow {
            objectName: menu.request.itemKeyPrefix + "-item-expand-all"
            theme: menu.theme
            width: parent.width
            label: menu.request.expandLabel
            onActivated: menu.request.choose(0)
            onDismissRequested: menu.request.dismiss()
        }
        MenuRow {
            objectName: menu.request.itemKeyPrefix + "-item-collapse-all"
            theme: menu.theme
            width: parent.width
            label: menu.request.collapseLabel
            onActivated: menu.request.choose(1)
            onDismissRequested: menu.request.dismiss()
        }
    }
}
