import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvane.App

// The board over the workspace: the project picker with task counts, one
// column per status, and a card per task that opens it in the workspace.
AppSurface {
    id: board
    required property WorkspaceBoardState boardState
    required property AppThemeState theme
    property bool wide: true

    radius: 16
    color: theme.panelSurface(theme.surface)
    borderColor: theme.outlineVariant
    hasBorder: true

    onVisibleChanged: visible ? boardState.controller.attach() : boardState.controller.detach()
    // Made on first use, it is already visible when it completes.
    Component.onCompleted: if (visible) boardState.controller.attach()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 14
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            ToolButton {
                objectName: "kanbanClose"
                text: "\u2190 Back"
                onClicked: board.boardState.close()
            }
            Text {
                text: "Board"
                color: board.theme.onSurface
                font.pixelSize: 18
                font.weight: Font.DemiBold
            }
            Item { Layout.fillWidth: true }
            ComboBox {
                objectName: "kanbanProjectPicker"
                Layout.preferredWidth: 260
                model: board.boardState.projectOptions
                textRole: "text"
                valueRole: "projectId"
                currentIndex: board.boardState.projectOptionIndex
                onActivated: index => board.boardState.setProjectFilterSelection(valueAt(index))
            }
        }

        BusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            visible: board.boardState.loading
            running: visible
        }

        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            Row {
                spacing: 10
                height: parent.height
                Repeater {
                    // Cards exist only while the board shows: a hidden board
                    // would hold an item for every task of the library.
                    model: board.visible ? board.boardState.columns : null
                    delegate: WorkspaceKanbanColumn {
                        theme: board.theme // qmllint disable unqualified
                        onChosen: id => board.boardState.openConversation(id, board.wide) // qmllint disable unqualified
                    }
                }
            }
        }
    }
}
