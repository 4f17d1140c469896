import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvane.App

// The sidebar: a header block (the logo, the title, the drawer button, the
// search field, the project picker and the quick actions), a divider, the task list, and the
// "New task" button at the bottom. The list places the header: above itself
// while pinned, else scrolling with its rows. The sidebar attaches its state
// to the screen's sidebar handle while it exists.
Panel {
    id: sidebar
    required property WorkspaceSidebarState sidebarState
    required property WorkspaceNavigationState navigation
    // The header's sync button.
    required property SyncNowButtonState syncNowButton
    required property SidebarSearchState searchState
    required property SidebarProjectPickerState projectPickerState
    property bool desktopControls: true
    // Below 980 px the sidebar and the pane take turns.
    property bool compact: false
    signal openDrawerRequested()

    insets: 0

    Component.onCompleted: {
        sidebarState.list.isNarrowLayout = compact
        sidebarState.attachView()
    }
    Component.onDestruction: sidebarState.detachView()
    onCompactChanged: sidebarState.list.isNarrowLayout = compact

    StatusColorVisuals {
        id: sidebarStatusColors
    }

    // The header the list places; it reads the sidebar's own properties
    // (Qt 6.4's qmllint takes them for another scope inside a Component).
    // qmllint disable unqualified
    Component {
        id: headerContent
        ColumnLayout {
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
                        theme: sidebar.theme
                        size: 28
                    }
                    Text {
                        objectName: "workspaceSidebarTitle"
                        Layout.fillWidth: true
                        Layout.leftMargin: 8
                        text: sidebar.sidebarState.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: 15
                        font.weight: Font.Bold
                        font.letterSpacing: -0.2
                        color: sidebar.theme.onSurface
                    }
                    SyncNowIconButton {
                        buttonState: sidebar.syncNowButton
                        theme: sidebar.theme
                    }
                    ToolButton {
                        objectName: "sidebarOpenDrawer"
                        implicitWidth: 36
                        implicitHeight: 36
                        background.antialiasing: true // as the sync button's
                        ToolTip.visible: hovered
                        ToolTip.text: sidebar.sidebarState.drawerTooltip
                        ToolTip.delay: 500
                        Accessible.name: sidebar.sidebarState.drawerTooltip
                        onClicked: sidebar.openDrawerRequested()
                        contentItem: Item {
                            SidebarGlyph {
                                anchors.centerIn: parent
                                width: 18
                                height: 18
                                kind: "menu"
                                color: sidebar.theme.onSurfaceVariant
                            }
                        }
                    }
                }

                SidebarSearchField {
                    Layout.fillWidth: true
                    Layout.topMargin: 10
                    searchState: sidebar.searchState
                    theme: sidebar.theme
                    narrow: !sidebar.desktopControls
                }

                SidebarProjectPicker {
                    Layout.fillWidth: true
                    Layout.topMargin: 12
                    pickerState: sidebar.projectPickerState
                    theme: sidebar.theme
                }

                RowLayout {
                    objectName: "workspaceQuickActions"
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    spacing: 8

                    ConversationStatusFilterButton {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        sidebarState: sidebar.sidebarState
                        theme: sidebar.theme
                        statusColors: sidebarStatusColors
                    }
                    QuickActionToggleButton {
                        objectName: "workspaceQuickActionStatusGrouping"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        theme: sidebar.theme
                        value: sidebar.sidebarState.statusGroupingEnabled
                        glyph: "category"
                        tooltip: sidebar.sidebarState.statusGroupingTooltip
                        onChangeRequested: (value) => sidebar.sidebarState.setStatusGroupingEnabled(value)
                    }
                    QuickActionToggleButton {
                        objectName: "workspaceQuickActionPriorityGrouping"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        theme: sidebar.theme
                        value: sidebar.sidebarState.priorityGroupingEnabled
                        glyph: "segment"
                        tooltip: sidebar.sidebarState.priorityGroupingTooltip
                        onChangeRequested: (value) => sidebar.sidebarState.setPriorityGroupingEnabled(value)
                    }
                    QuickActionToggleButton {
                        objectName: "workspaceQuickActionPriorityNumbers"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        theme: sidebar.theme
                        value: sidebar.sidebarState.showPriorityNumbers
                        glyph: "barChart"
                        tooltip: sidebar.sidebarState.priorityNumbersTooltip
                        onChangeRequested: (value) => sidebar.sidebarState.setPriorityBadgeVisibility(value)
                    }
                    QuickActionButton {
                        id: kanbanButton
                        objectName: "workspaceQuickActionKanban"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        theme: sidebar.theme
                        tooltip: sidebar.sidebarState.kanbanTooltip
                        onClicked: sidebar.sidebarState.openKanbanBoard()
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
                        visible: sidebar.sidebarState.hasInitialSnippets
                        theme: sidebar.theme
                        tooltip: sidebar.sidebarState.copyInitialSnippetsTooltip
                        onClicked: sidebar.sidebarState.copyInitialSnippetsFromView()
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
    }
    // qmllint enable unqualified

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The list's slot: the task list of the current project, with the header.
        Item {
            objectName: "workspaceSidebarListArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            WorkspaceConversationList {
                objectName: "sidebarTaskList"
                anchors.fill: parent
                listState: sidebar.sidebarState.list
                searchState: sidebar.searchState
                theme: sidebar.theme
                header: headerContent
                sidebarHeight: sidebar.height
                // Taps no row takes clear the selection; the history stays.
                onBackgroundTapped: sidebar.navigation.clearSelectionFromSidebar()
            }
        }

        Button {
            id: newTaskButton
            objectName: "sidebarNewTask"
            Layout.fillWidth: true
            Layout.margins: 12
            implicitHeight: 44
            // Nothing is drawn outside the button; clipped like the list above
            // it, its label and shape draw the way the list's do, and the first
            // frame makes no shader programs for unclipped text.
            clip: true
            text: sidebar.sidebarState.newTaskLabel
            onClicked: sidebar.sidebarState.requestNewTask()
            contentItem: Item {
                Row {
                    anchors.centerIn: parent
                    spacing: 8
                    SidebarGlyph {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 18
                        height: 18
                        kind: "add"
                        color: sidebar.theme.onPrimary
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: newTaskButton.text
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        color: sidebar.theme.onPrimary
                    }
                }
            }
            background: Rectangle {
                radius: 22
                color: newTaskButton.down ? Qt.darker(sidebar.theme.primary, 1.1) : sidebar.theme.primary
            }
        }
    }
}
