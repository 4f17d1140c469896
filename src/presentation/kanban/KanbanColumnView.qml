pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// One column of the board: header band with dot, title and count, then
// either its rows or the empty state. Only the rows near the viewport have
// items, made once per slot of the column's item slots and re-bound to the
// rows that arrive as others leave (a search, a scroll); the content height
// is the exact total of the rows, so a saved offset comes back to the
// pixel. A right press away from the cards opens the column's
// expand/collapse menu.
AppSurface {
    id: columnView
    required property ConversationKanbanColumnState column
    required property WorkspaceBoardState boardState
    required property AppThemeState theme
    required property StatusColorVisuals statusColors
    signal conversationOpened(string conversationId)
    signal hintRequested(Item card, string text)
    signal hintDismissed()

    // New rows show without the new rows just beyond the viewport, which no
    // one sees; those follow once the frame that shows them is out.
    readonly property var shownIn: Window.window
    onShownInChanged: columnView.column.followFrames(columnView.shownIn)
    Component.onCompleted: columnView.column.followFrames(columnView.shownIn)

    readonly property color accent: statusColors.revision >= 0 ? boardState.columnAccent(statusColors, column.columnId) : "transparent"
    objectName: "kanbanColumnSurface-" + column.columnId
    radius: 20
    color: theme.panelSurface(theme.surface)
    hasBorder: true
    borderColor: theme.outline
    borderWidth: 1

    // A right press on the column that no card took.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onPressed: (mouse) => {
            if (mouse.buttons === Qt.RightButton)
                columnView.boardState.showColumnBulkMenu(columnView.column.columnId, mapToItem(null, mouse.x, mouse.y))
        }
    }

    Rectangle {
        id: band
        width: parent.width
        height: 46
        radius: 20
        color: Qt.tint(columnView.theme.surface, Qt.alpha(columnView.accent, 0.08))
        Rectangle {
            // Squares the band's lower corners.
            anchors.bottom: parent.bottom
            width: parent.width
            height: 20
            color: parent.color
        }
        Row {
            anchors.verticalCenter: parent.verticalCenter
            x: 16
            spacing: 8
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 9
                height: 9
                radius: 4.5
                color: columnView.accent
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: columnView.column.title
                color: Qt.tint(columnView.theme.onSurface, Qt.alpha(columnView.accent, 0.18))
                font.pixelSize: 14
                font.bold: true
            }
            KanbanCountPill {
                anchors.verticalCenter: parent.verticalCenter
                count: columnView.column.count
                background: Qt.tint(band.color, Qt.alpha(columnView.accent, 0.16))
                foreground: columnView.accent
            }
        }
    }
    Rectangle {
        id: divider
        anchors.top: band.bottom
        width: parent.width
        height: 1
        color: Qt.tint(columnView.theme.outline, Qt.alpha(columnView.accent, 0.08))
    }

    Flickable {
        id: list
        objectName: "kanbanColumnList-" + columnView.column.columnId
        visible: columnView.column.showsList
        anchors.top: divider.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        contentWidth: width
        contentHeight: columnView.column.totalExtent
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.VerticalFlick
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        property bool restoring: false
        function restore() {
            const target = Math.min(columnView.column.initialScrollOffset, Math.max(0, contentHeight - height))
            if (Math.abs(contentY - target) >= 0.5) {
                restoring = true
                contentY = target
                restoring = false
            }
        }
        onContentYChanged: {
            columnView.column.setViewport(contentY, height)
            if (!restoring)
                columnView.column.reportScrollOffset(contentY)
        }
        onHeightChanged: columnView.column.setViewport(contentY, height)
        // The restore waits for the frame that lays the rows out.
        Timer {
            id: restoreTimer
            interval: 0
            onTriggered: list.restore()
        }
        Component.onCompleted: {
            columnView.column.setViewport(contentY, height)
            restoreTimer.restart()
        }
        Connections {
            target: columnView.column
            function onRestoreRequested() { restoreTimer.restart() }
        }

        Item {
            width: list.width
            height: columnView.column.totalExtent
            Repeater {
                model: columnView.column.items
                delegate: KanbanColumnRowView {
                    x: 10
                    width: list.width - 20
                    theme: columnView.theme
                    boardState: columnView.boardState
                    statusColors: columnView.statusColors
                    columnId: columnView.column.columnId
                    onToggled: (groupId) => columnView.column.toggleGroup(groupId)
                    onOpened: (id) => columnView.conversationOpened(id)
                    onMenuRequested: (id, point) => columnView.boardState.showConversationMenu(id, point)
                    onHintRequested: (card, id) => columnView.hintRequested(card, columnView.column.hintText(id))
                    onHintDismissed: columnView.hintDismissed()
                }
            }
        }
    }

    // In front of the cards: when many of them changed at once, the
    // software renderer repaints the list whole (see the C++ item). It
    // reaches halfway into the gaps beside the column, so the areas of
    // columns side by side join into one rectangle of the repaint region,
    // inside which every card's rectangle merges at once.
    ConversationKanbanRepaintArea {
        anchors.fill: list
        anchors.leftMargin: -7
        anchors.rightMargin: -7
        revision: columnView.column.items.manyChangedRevision
    }

    Column {
        visible: !columnView.column.showsList
        anchors.centerIn: parent
        spacing: 8
        DrawerGlyph {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 22
            height: 22
            kind: "inbox"
            color: columnView.theme.outline
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: columnView.column.emptyText
            color: columnView.theme.onSurfaceVariant
            font.pixelSize: 13
            font.bold: true
        }
    }
}
