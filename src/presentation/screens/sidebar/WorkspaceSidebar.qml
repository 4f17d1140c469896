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
    readonly property StatusColorVisuals statusColors: sidebarStatusColors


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
                // Made by the list from its file with this sidebar: Qt 6.4's
                // Loader cannot make a component bound to this file's ids.
                headerSource: Qt.resolvedUrl("WorkspaceSidebarHeader.qml")
                headerProperties: ({ sidebar: sidebar })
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
