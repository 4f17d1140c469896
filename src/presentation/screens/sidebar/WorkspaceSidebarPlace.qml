import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvane.App

// The sidebar's place: the project menu, the board and drawer buttons and
// "New task" as the list's header, and the task list.
AppSurface {
    id: sidebar
    required property WorkspaceSidebarState sidebarState
    required property WorkspaceNavigationState navigation
    required property AppThemeState theme
    property bool desktopControls: true
    property bool compact: false
    signal openDrawerRequested()

    radius: 16
    color: theme.panelSurface(theme.surface)
    borderColor: theme.outlineVariant
    hasBorder: true

    Component.onCompleted: {
        sidebarState.list.isNarrowLayout = compact
        sidebarState.controller.attach()
    }
    Component.onDestruction: sidebarState.controller.detach()
    onCompactChanged: sidebarState.list.isNarrowLayout = compact

    // Every command the screen sends the sidebar; false for one it does not know.
    function runCommand(command, argument) {
        switch (command) {
        case WorkspacePlaceController.RevealConversation:
        case WorkspacePlaceController.RevealNavigatedConversation:
            sidebar.sidebarState.list.revealConversation(argument, SidebarConversationListState.Navigation)
            return true
        case WorkspacePlaceController.RevealKanbanConversation:
            sidebar.sidebarState.list.revealConversation(argument, SidebarConversationListState.TagSearch)
            return true
        case WorkspacePlaceController.RevealQuickSearchMatch:
            sidebar.sidebarState.list.revealConversation(argument, SidebarConversationListState.QuickSearch)
            return true
        }
        return false
    }

    Connections {
        target: sidebar.sidebarState.controller
        function onCommandRequested(command, argument) { sidebar.runCommand(command, argument) }
    }

    // The header reads the place's own properties (Qt 6.4's qmllint takes them for another scope).
    // qmllint disable unqualified
    Component {
        id: headerContent
        ColumnLayout {
            spacing: 10
            Item { Layout.preferredHeight: 2 }
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                spacing: 8
                ComboBox {
                    id: projectPicker
                    objectName: "sidebarProjectPicker"
                    Layout.fillWidth: true
                    textRole: "name"
                    valueRole: "projectId"
                    model: sidebar.sidebarState.projectChoices
                    displayText: sidebar.sidebarState.currentProjectName
                    onActivated: index => sidebar.navigation.selectProject(valueAt(index))
                }
                ToolButton {
                    objectName: "sidebarOpenBoard"
                    text: "Board"
                    onClicked: sidebar.navigation.openKanbanBoard()
                }
                ToolButton {
                    objectName: "sidebarOpenDrawer"
                    text: "\u2630"
                    onClicked: sidebar.openDrawerRequested()
                }
            }
            Button {
                objectName: "sidebarNewTask"
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                text: "New task"
                highlighted: true
                onClicked: sidebar.navigation.createTask()
            }
            Item { Layout.preferredHeight: 2 }
        }
    }

    // qmllint enable unqualified

    WorkspaceConversationList {
        objectName: "sidebarTaskList"
        anchors.fill: parent
        anchors.topMargin: 10
        anchors.bottomMargin: 4
        listState: sidebar.sidebarState.list
        theme: sidebar.theme
        header: headerContent
        // A tap on the list's empty background clears the selection; the history stays.
        onBackgroundTapped: sidebar.navigation.clearSelectionFromSidebar()
    }
}
