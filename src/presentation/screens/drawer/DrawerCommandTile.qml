import QtQuick
import Corvane.App

// A command or switch row of the drawer: the tile with the outbox count
// where the row has one and the switch where the row is one.
DrawerMenuTile {
    id: command
    required property WorkspaceDrawerRowView row

    objectName: row.rowKey
    theme: row.theme
    title: row.title
    subtitle: row.subtitle
    icon: row.icon
    accent: row.accent
    tint: row.tint
    onTapped: row.drawerState.activate(row.rowKey)
    onActiveFocusChanged: if (activeFocus) row.revealRequested(command)

    PendingSyncCountBadge {
        visible: command.row.hasPendingCountBadge
        theme: command.row.theme
        count: command.row.drawerState.pendingSyncCount
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
    }
    AppSwitch {
        objectName: command.row.rowKey + "-switch"
        visible: command.row.kind === WorkspaceDrawerRowModel.Toggle
        theme: command.row.theme
        focusPolicy: Qt.NoFocus
        checked: command.row.checked
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        onToggled: {
            command.row.drawerState.setSwitch(command.row.rowKey, checked)
            // The row's value decides what shows, not the switch's own.
            checked = Qt.binding(() => command.row.checked)
        }
    }
}
