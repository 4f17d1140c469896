import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvane.App

// The sidebar's place: the project menu, the new-task and board actions and
// the tasks of the current project.
AppSurface {
    id: sidebar
    required property WorkspaceSidebarState sidebarState
    required property WorkspaceNavigationState navigation
    required property AppThemeState theme
    property bool desktopControls: true
    signal openDrawerRequested()

    radius: 16
    color: theme.panelSurface(theme.surface)
    borderColor: theme.outlineVariant
    hasBorder: true

    Component.onCompleted: sidebarState.controller.attach()
    Component.onDestruction: sidebarState.controller.detach()

    Connections {
        target: sidebar.sidebarState
        function onViewStateRestored() { taskList.contentY = sidebar.sidebarState.listOffset }
    }

    // A task to reveal whose row is not loaded yet: the list loads down to
    // the selected task, and the reveal happens when its row arrives.
    property string pendingRevealId: ""

    function reveal(id) {
        const row = sidebar.sidebarState.tasks.rowOfId(id)
        sidebar.pendingRevealId = row >= 0 ? "" : id
        if (row >= 0) {
            sidebar.placeRow(row)
            // Far from the rows laid out so far, the first placement rests on
            // estimated heights; once the rows around it are real, place it again.
            settleTimer.revealId = id
            settleTimer.restart()
        }
    }

    Timer {
        id: settleTimer
        property string revealId: ""
        interval: 0
        onTriggered: sidebar.settleReveal(revealId)
    }

    function placeRow(row) {
        taskList.forceLayout()
        taskList.positionViewAtIndex(row, ListView.Contain)
    }

    function settleReveal(id) {
        const row = sidebar.sidebarState.tasks.rowOfId(id)
        if (row >= 0)
            sidebar.placeRow(row)
    }

    // Every command the screen sends the sidebar; false for one it does not know.
    function runCommand(command, argument) {
        switch (command) {
        case WorkspacePlaceController.RevealConversation:
        case WorkspacePlaceController.RevealKanbanConversation:
        case WorkspacePlaceController.RevealNavigatedConversation:
        case WorkspacePlaceController.RevealQuickSearchMatch:
            sidebar.reveal(argument)
            return true
        }
        return false
    }

    Connections {
        target: sidebar.sidebarState.controller
        function onCommandRequested(command, argument) { sidebar.runCommand(command, argument) }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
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
            text: "New task"
            highlighted: true
            onClicked: sidebar.navigation.createTask()
        }

        ListView {
            id: taskList
            objectName: "sidebarTaskList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: count > 0
            clip: true
            spacing: 4
            model: sidebar.sidebarState.tasks
            boundsBehavior: Flickable.StopAtBounds
            onMovementEnded: sidebar.sidebarState.reportListOffset(contentY)
            // The person's own scrolling wins over a reveal still waiting for its row.
            onMovementStarted: sidebar.pendingRevealId = ""
            onCountChanged: {
                if (sidebar.pendingRevealId !== "")
                    sidebar.reveal(sidebar.pendingRevealId)
            }
            ScrollBar.vertical: ScrollBar {}
            delegate: WorkspaceTaskRow {
                width: taskList.width // qmllint disable unqualified
                theme: sidebar.theme // qmllint disable unqualified
                selectedId: sidebar.navigation.selectedConversationId // qmllint disable unqualified
                onChosen: id => sidebar.navigation.selectTask(id) // qmllint disable unqualified
            }
            // A tap on the empty list clears the selection; the history stays.
            MouseArea {
                anchors.fill: parent
                z: -1
                onClicked: sidebar.navigation.clearSelectionFromSidebar()
            }
        }

        Text {
            objectName: "sidebarEmptyText"
            Layout.fillWidth: true
            Layout.fillHeight: true
            verticalAlignment: Text.AlignTop
            topPadding: 24
            visible: sidebar.sidebarState.tasks.loaded && sidebar.sidebarState.tasks.count === 0
            text: "No tasks yet. Create one to start writing prompts."
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            color: sidebar.theme.onSurfaceVariant
            font.pixelSize: 13
        }
    }
}
