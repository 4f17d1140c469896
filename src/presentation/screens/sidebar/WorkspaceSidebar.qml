import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvane.App

// The sidebar: a header block (the logo, the title, the drawer button, the
// project menu and the quick actions), a divider, the task list, and the
// "New task" button at the bottom. It attaches its state to the screen's
// sidebar handle while it exists.
Panel {
    id: sidebar
    required property WorkspaceSidebarState sidebarState
    required property WorkspaceNavigationState navigation
    property bool desktopControls: true
    signal openDrawerRequested()

    insets: 0

    Component.onCompleted: sidebarState.attachView()
    Component.onDestruction: sidebarState.detachView()

    StatusColorVisuals {
        id: sidebarStatusColors
    }

    Connections {
        target: sidebar.sidebarState
        function onViewStateRestored() { taskList.contentY = sidebar.sidebarState.listOffset }
        function onRevealRequested(conversationId) { sidebar.reveal(conversationId) }
        function onProjectMenuToggleRequested() {
            projectPicker.popup.visible ? projectPicker.popup.close() : projectPicker.popup.open()
        }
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
        onTriggered: {
            const row = sidebar.sidebarState.tasks.rowOfId(revealId)
            if (row >= 0)
                sidebar.placeRow(row)
        }
    }

    function placeRow(row) {
        taskList.forceLayout()
        taskList.positionViewAtIndex(row, ListView.Contain)
    }

    ColumnLayout {
        anchors.fill: parent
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
                ToolButton {
                    objectName: "sidebarOpenDrawer"
                    implicitWidth: 36
                    implicitHeight: 36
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

            ComboBox {
                id: projectPicker
                objectName: "sidebarProjectPicker"
                Layout.fillWidth: true
                Layout.topMargin: 12
                textRole: "name"
                valueRole: "projectId"
                model: sidebar.sidebarState.projectChoices
                displayText: sidebar.sidebarState.currentProjectName
                onActivated: index => sidebar.sidebarState.selectProject(valueAt(index))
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

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: sidebar.theme.outlineVariant
        }

        // The list's slot: the task list of the current project.
        Item {
            objectName: "workspaceSidebarListArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            // Taps no row takes clear the selection; the history stays.
            MouseArea {
                objectName: "workspaceSidebarBackground"
                anchors.fill: parent
                onClicked: sidebar.navigation.clearSelectionFromSidebar()
            }

            ListView {
                id: taskList
                objectName: "sidebarTaskList"
                anchors.fill: parent
                anchors.margins: 8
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
            }

            Text {
                objectName: "sidebarEmptyText"
                anchors.fill: parent
                anchors.margins: 12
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

        Button {
            id: newTaskButton
            objectName: "sidebarNewTask"
            Layout.fillWidth: true
            Layout.margins: 12
            implicitHeight: 44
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
