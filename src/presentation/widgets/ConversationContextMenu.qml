pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// The task menu: the main card at the pointer and, while one is open, a
// submenu card beside the row that opened it. Hovering a row with a
// submenu opens it; leaving it closes it after a short grace.
Item {
    id: menu
    required property ConversationContextMenuRequest request
    required property AppThemeState theme
    required property StatusColorVisuals statusColors

    readonly property rect mainRect: request.cardRect(width, height)
    readonly property rect subRect: request.openSubmenu >= 0 ? request.submenuRect(width, height) : Qt.rect(0, 0, 0, 0)

    MenuCard {
        id: mainCard
        objectName: "conversationContextMenu"
        theme: menu.theme
        x: menu.mainRect.x
        y: menu.mainRect.y
        width: menu.mainRect.width
        height: menu.mainRect.height

        Flickable {
            anchors.fill: parent
            anchors.topMargin: 6
            anchors.bottomMargin: 6
            clip: true
            contentHeight: mainColumn.height
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: mainColumn
                width: mainCard.width
                Repeater {
                    id: mainRows
                    model: menu.request.mainRows
                    delegate: MenuRow {
                        id: mainRow
                        required property conversationMenuRow modelData
                        required property int index
                        objectName: modelData.key
                        theme: menu.theme
                        width: mainColumn.width
                        label: modelData.label
                        onEntered: menu.request.enterMainRow(index)
                        onExited: menu.request.leaveMainRow(index)
                        onActivated: {
                            const keyboard = activeFocus
                            menu.request.activateMainRow(index)
                            if (keyboard && modelData.submenu >= 0)
                                menu.focusSubmenu()
                        }
                        onDismissRequested: menu.request.dismiss()
                        MenuGlyph {
                            visible: mainRow.modelData.submenu >= 0
                            kind: "chevron"
                            size: 18
                            color: menu.theme.onSurfaceVariant
                        }
                    }
                }
            }
        }
    }

    MenuCard {
        id: subCard
        objectName: "conversationContextSubmenu"
        theme: menu.theme
        elevation: 14
        visible: menu.request.openSubmenu >= 0
        x: menu.subRect.x
        y: menu.subRect.y
        width: menu.subRect.width
        height: menu.subRect.height

        HoverHandler {
            onHoveredChanged: hovered ? menu.request.enterSubmenuCard() : menu.request.leaveSubmenuCard()
        }

        Flickable {
            anchors.fill: parent
            anchors.topMargin: 6
            anchors.bottomMargin: 6
            clip: true
            contentHeight: subColumn.height
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: subColumn.height > subCard.height - 12 ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

            Column {
                id: subColumn
                width: subCard.width
                Repeater {
                    id: subRows
                    model: menu.request.submenuRows
                    delegate: MenuRow {
                        id: subRow
                        required property conversationMenuRow modelData
                        required property int index
                        objectName: modelData.key
                        theme: menu.theme
                        width: subColumn.width
                        label: modelData.label
                        labelColor: modelData.labelColor
                        onActivated: menu.request.activateSubmenuRow(index)
                        onDismissRequested: menu.request.dismiss()
                        onOtherKey: (event) => { event.accepted = menu.request.handleSubmenuKey(event.key) }
                        ConversationStatusDot {
                            visible: subRow.modelData.status !== ""
                            status: subRow.modelData.status
                            statusColors: menu.statusColors
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        MenuGlyph {
                            visible: subRow.modelData.checked
                            kind: "check"
                            size: 16
                            color: menu.theme.primary
                        }
                    }
                }
            }
        }
    }

    // The submenu's rows exist once its card is built.
    Timer {
        id: focusTimer
        interval: 0
        onTriggered: if (subRows.count > 0 && subRows.itemAt(0)) subRows.itemAt(0).forceActiveFocus()
    }
    function focusSubmenu() {
        focusTimer.restart()
    }

    Connections {
        target: menu.request
        function onOpenSubmenuChanged() {
            if (menu.request.focusFirstOption && !menu.hasFocusedRow())
                menu.focusSubmenu()
        }
    }

    function hasFocusedRow() {
        for (let i = 0; i < mainRows.count; ++i) {
            if (mainRows.itemAt(i) && mainRows.itemAt(i).activeFocus)
                return true
        }
        for (let j = 0; j < subRows.count; ++j) {
            if (subRows.itemAt(j) && subRows.itemAt(j).activeFocus)
                return true
        }
        return false
    }

    Component.onCompleted: {
        if (!request.focusFirstOption)
            return
        if (request.openSubmenu >= 0)
            focusSubmenu()
        else if (mainRows.count > 0)
            mainRows.itemAt(0).forceActiveFocus()
    }
}
