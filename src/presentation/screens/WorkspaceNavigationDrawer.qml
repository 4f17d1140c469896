import QtQuick
import QtQuick.Controls
import Corvane.App

// The drawer at the window's end: data, project, sync, account and update
// commands. Each runs in the screen's state; the drawer only calls them.
Drawer {
    id: drawer
    required property WorkspaceScreenState screenState
    required property var theme
    property bool wide: true

    edge: Qt.RightEdge
    background: Rectangle { color: drawer.theme.surface }

    function run(command) {
        drawer.close()
        command()
    }

    Flickable {
        anchors.fill: parent
        contentHeight: entries.implicitHeight + 32
        clip: true
        Column {
            id: entries
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 4

            Text {
                text: "Corvane"
                color: drawer.theme.onSurface
                font.pixelSize: 20
                font.weight: Font.DemiBold
                bottomPadding: 8
            }
            Text { text: "Data"; color: drawer.theme.onSurfaceVariant; font.pixelSize: 12; topPadding: 8 }
            ItemDelegate {
                objectName: "drawerBackup"
                width: parent.width
                text: "Back up data"
                onClicked: drawer.run(() => drawer.screenState.backupData())
            }
            ItemDelegate {
                objectName: "drawerImport"
                width: parent.width
                text: "Import backup"
                onClicked: drawer.run(() => drawer.screenState.importBackup())
            }
            ItemDelegate {
                objectName: "drawerDeleteProject"
                width: parent.width
                text: "Delete project"
                onClicked: drawer.run(() => drawer.screenState.deleteProject())
            }
            Text { text: "Sync"; color: drawer.theme.onSurfaceVariant; font.pixelSize: 12; topPadding: 8 }
            ItemDelegate {
                objectName: "drawerSyncNow"
                width: parent.width
                text: "Sync now"
                onClicked: drawer.run(() => drawer.screenState.syncNow())
            }
            ItemDelegate {
                objectName: "drawerSyncAlerts"
                width: parent.width
                visible: drawer.screenState.hasVisibleSyncAlerts
                text: "Sync alerts"
            }
            ItemDelegate {
                objectName: "drawerAccountDeletion"
                width: parent.width
                text: "Request account deletion"
                onClicked: drawer.run(() => drawer.screenState.requestAccountDeletion())
            }
            Text { text: "App"; color: drawer.theme.onSurfaceVariant; font.pixelSize: 12; topPadding: 8 }
            ItemDelegate {
                objectName: "drawerCheckForUpdates"
                width: parent.width
                text: "Check for updates"
                onClicked: drawer.run(() => drawer.screenState.checkForUpdates())
            }
            Text {
                width: parent.width
                topPadding: 16
                wrapMode: Text.WordWrap
                text: "Press " + drawer.screenState.primaryShortcutModifierLabel
                      + " twice and hold to see the keyboard shortcuts."
                color: drawer.theme.onSurfaceVariant
                font.pixelSize: 12
            }
        }
    }
}
