import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvane.App

// The sidebar's header block: the logo, the title, the drawer button, the
// search field, the project picker and the quick actions.
ColumnLayout {
    id: block
    required property WorkspaceSidebar sidebar

    spacing: 0
    ColumnLayout {
        id: header
        objectName: "workspaceSidebarHeader"
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.topMargin: 10
        Layout.bottomMargin: 10
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            spacing: 0
            CorvaneHeaderIcon {
                objectName: "workspaceSidebarHeaderIcon"
                theme: block.sidebar.theme
                size: 28
            }
            Text {
                objectName: "workspaceSidebarTitle"
                Layout.fillWidth: true
                Layout.leftMargin: 8
                text: block.sidebar.sidebarState.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 15
                font.weight: Font.Bold
                font.letterSpacing: -0.2
                color: block.sidebar.theme.onSurface
            }
            SyncNowIconButton {
                buttonState: block.sidebar.syncNowButton
                theme: block.sidebar.theme
            }
            ToolButton {
                objectName: "sidebarOpenDrawer"
                implicitWidth: 36
                implicitHeight: 36
                background.antialiasing: true // as the sync button's
                ToolTip.visible: hovered
                ToolTip.text: block.sidebar.sidebarState.drawerTooltip
                ToolTip.delay: 500
                Accessible.name: block.sidebar.sidebarState.drawerTooltip
                onClicked: block.sidebar.openDrawerRequested()
                contentItem: Item {
                    SidebarGlyph {
                        anchors.centerIn: parent
                        width: 18
                        height: 18
                        kind: "menu"
                        color: block.sidebar.theme.onSurfaceVariant
                    }
                }
            }
        }

        SidebarSearchField {
            Layout.fillWidth: true
            Layout.topMargin: 10
            searchState: block.sidebar.searchState
            theme: block.sidebar.theme
            narrow: !block.sidebar.desktopControls
        }

        SidebarProjectPicker {
            Layout.fillWidth: true
            Layout.topMargin: 12
            pickerState: block.sidebar.projectPickerState
            theme: block.sidebar.theme
        }

        RowLayout {
            objectName: "workspaceQuickActions"
            Layout.fillWidth: true
            Layout.topMargin: 8
            spacing: 8

            ConversationStatusFilterButton {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                sidebarState: block.sidebar.sidebarState
                theme: block.sidebar.theme
                statusColors: block.sidebar.statusColors
            }
            QuickActionToggleButton {
                objectName: "workspaceQuickActionStatusGrouping"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                theme: block.sidebar.theme
                value: block.sidebar.sidebarState.statusGroupingEnabled
                glyph: "category"
                tooltip: block.sidebar.sidebarState.statusGroupingTooltip
                onChangeRequested: (value) => block.sidebar.sidebarState.setStatusGroupingEnabled(value)
            }
            QuickActionToggleButton {
                objectName: "workspaceQuickActionPriorityGrouping"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                theme: block.sidebar.theme
                value: block.sidebar.sidebarState.priorityGroupingEnabled
                glyph: "segment"
                tooltip: block.sidebar.sidebarState.priorityGroupingTooltip
                onChangeRequested: (value) => block.sidebar.sidebarState.setPriorityGroupingEnabled(value)
            }
            QuickActionToggleButton {
                objectName: "workspaceQuickActionPriorityNumbers"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                theme: block.sidebar.theme
                value: block.sidebar.sidebarState.showPriorityNumbers
                glyph: "barChart"
                tooltip: block.sidebar.sidebarState.priorityNumbersTooltip
                onChangeRequested: (value) => block.sidebar.sidebarState.setPriorityBadgeVisibility(value)
            }
            QuickActionButton {
                id: kanbanButton
                objectName: "workspaceQuickActionKanban"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                theme: block.sidebar.theme
                tooltip: block.sidebar.sidebarState.kanbanTooltip
                onClicked: block.sidebar.sidebarState.openKanbanBoard()
                contentItem: Item {
                    SidebarGlyph {
                        anchors.centerIn: parent
                        width: 18
                        height: 18
                        kind: "kanban"
                        color: kanbanButton.foreground
                    }
                }
            }
            QuickActionButton {
                id: copySnippetsButton
                objectName: "workspaceQuickActionCopyInitialSnippets"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                visible: block.sidebar.sidebarState.hasInitialSnippets
                theme: block.sidebar.theme
                tooltip: block.sidebar.sidebarState.copyInitialSnippetsTooltip
                onClicked: block.sidebar.sidebarState.copyInitialSnippetsFromView()
                contentItem: Item {
                    SidebarGlyph {
                        anchors.centerIn: parent
                        width: 18
                        height: 18
                        kind: "copyAll"
                        color: copySnippetsButton.foreground
                    }
                }
            }
        }
    }
}
