import QtQuick
import Corvane.App

// The status filter's quick action: the ring of all five statuses, or the
// funnel with its badge while the filter narrows, and an arrow pointing up
// while the menu is open. Highlighted while the menu is open or the filter
// narrows (in the accent colours then). Set `theme` (the picker's own).
ConversationStatusFilterPicker {
    id: picker
    required property WorkspaceSidebarState sidebarState
    required property StatusColorVisuals statusColors

    objectName: "workspaceQuickActionStatusFilter"
    implicitHeight: 36
    controller: sidebarState.statusFilterPicker
    menus: sidebarState.menus
    selectedStatuses: sidebarState.selectedStatuses
    onStatusFilterChosen: (statuses) => picker.sidebarState.setConversationStatusFilter(statuses)

    // The five status colours, in canonical order.
    function ringColorList() {
        const colors = []
        for (let i = 0; i < picker.allStatuses.length; ++i)
            colors.push(picker.statusColors.visual(picker.allStatuses[i]).accent)
        return colors
    }

    QuickActionButton {
        id: button
        objectName: "workspaceQuickActionStatusFilterButton"
        anchors.fill: parent
        theme: picker.theme
        tooltip: picker.tooltip
        selected: picker.menuOpen || picker.narrows
        selectedForeground: picker.narrows ? picker.theme.tokens.activeFilterForeground : picker.theme.primary
        selectedBackground: picker.narrows ? picker.theme.tokens.activeFilterBackground
                                           : picker.theme.tokens.strongSelectionSurface
        onClicked: picker.openMenu()

        contentItem: Item {
            Row {
                anchors.centerIn: parent
                spacing: 4
                Item {
                    width: 16.8
                    height: 16.8
                    anchors.verticalCenter: parent.verticalCenter
                    SidebarGlyph {
                        objectName: "conversation-status-filter-glyph-all"
                        anchors.fill: parent
                        visible: !picker.narrows
                        kind: "statusRing"
                        ringColors: picker.statusColors.revision >= 0 ? picker.ringColorList() : []
                    }
                    Item {
                        objectName: "conversation-status-filter-glyph-filtered"
                        anchors.fill: parent
                        visible: picker.narrows
                        SidebarGlyph {
                            anchors.centerIn: parent
                            width: 17.4
                            height: 17.4
                            kind: "filter"
                            color: picker.theme.tokens.activeFilterForeground
                        }
                        Rectangle {
                            width: 5.04
                            height: 5.04
                            radius: width / 2
                            x: parent.width + 1 - width
                            y: -1
                            color: picker.theme.tokens.activeFilterBorder
                            border.width: 1.2
                            border.color: picker.theme.surface
                        }
                    }
                }
                SidebarGlyph {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                    kind: picker.menuOpen ? "arrowUp" : "arrowDown"
                    color: button.foreground
                }
            }
        }
    }
}
