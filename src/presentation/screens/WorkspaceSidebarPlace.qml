import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.App

// The sidebar's place: the project menu, the new-task and board actions and
// the tasks of the current project.
AppSurface {
    id: sidebar
    required property WorkspaceScreenState screenState
    required property var theme
    property bool desktopControls: true
    signal openDrawerRequested()

    radius: 16
    color: theme.panelSurface(theme.surface)
    borderColor: theme.outlineVariant
    hasBorder: true

    Component.onCompleted: screenState.sidebarController.attach()
    Component.onDestruction: screenState.sidebarController.detach()

    Connections {
        target: sidebar.screenState
        function onViewStateRestored() { taskList.contentY = sidebar.screenState.sidebarListOffset }
    }

    // A task to reveal whose row is not loaded yet: the list loads down to
    // the selected task, and the reveal happens when its row arrives.
    property string pendingRevealId: ""

    function reveal(id) {
        const row = sidebar.screenState.tasks.rowOfId(id)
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
        const row = sidebar.screenState.tasks.rowOfId(id)
        if (row >= 0)
            sidebar.placeRow(row)
    }

    Connections {
        target: sidebar.screenState.sidebarController
        function onCommandRequested(command, argument) {
            if (command === "revealConversation" || command === "revealKanbanConversation"
                    || command === "revealNavigatedConversation") {
                sidebar.reveal(argument)
            } else if (command === "openNewTaskDialog") {
                sidebar.screenState.createTask()
            }
        }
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
                model: sidebar.screenState.projectChoices
                displayText: sidebar.screenState.currentProjectName
                onActivated: index => sidebar.screenState.selectProject(valueAt(index))
            }
            ToolButton {
                objectName: "sidebarOpenBoard"
                text: "Board"
                onClicked: sidebar.screenState.openKanbanBoard()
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
            onClicked: sidebar.screenState.createTask()
        }

        ListView {
            id: taskList
            objectName: "sidebarTaskList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: count > 0
            clip: true
            spacing: 4
            model: sidebar.screenState.tasks
            boundsBehavior: Flickable.StopAtBounds
            onMovementEnded: sidebar.screenState.reportSidebarListOffset(contentY)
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
                selectedId: sidebar.screenState.selectedConversationId // qmllint disable unqualified
                onChosen: id => sidebar.screenState.selectTask(id) // qmllint disable unqualified
            }
            // A tap on the empty list clears the selection; the history stays.
            MouseArea {
                anchors.fill: parent
                z: -1
                onClicked: sidebar.screenState.clearSelectionFromSidebar()
            }
        }

        Text {
            objectName: "sidebarEmptyText"
            Layout.fillWidth: true
            Layout.fillHeight: true
            verticalAlignment: Text.AlignTop
            topPadding: 24
            visible: sidebar.screenState.tasks.loaded && sidebar.screenState.tasks.count === 0
            text: "No tasks yet. Create one to start writing prompts."
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            color: sidebar.theme.onSurfaceVariant
            font.pixelSize: 13
        }
    }
}
