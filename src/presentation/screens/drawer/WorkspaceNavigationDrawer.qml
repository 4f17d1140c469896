import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// The drawer at the window's end: data, project, sync, account and update
// commands. Each runs in the screen's state; the drawer only calls them.
Drawer {
    id: drawer
    required property WorkspaceDrawerState drawerState
    required property AppThemeState theme
    property bool wide: true

    edge: Qt.RightEdge
    background: Rectangle {
        gradient: Gradient {
            GradientStop { position: 0; color: drawer.theme.tokens.drawerBackgroundTop }
            GradientStop { position: 1; color: drawer.theme.tokens.drawerBackgroundBottom }
        }
    }

    function run(command) {
        drawer.close()
        command()
    }

    // The entries are made the first time the drawer opens, then kept.
    onAboutToShow: contentLoader.active = true

    Loader {
        id: contentLoader
        objectName: "drawerContentLoader"
        anchors.fill: parent
        active: false

        // The entries reach the drawer's properties through its id.
        // qmllint disable unqualified
        sourceComponent: Flickable {
            id: content
            objectName: "drawerContent"
            anchors.fill: parent
            contentHeight: entries.implicitHeight + 32
            clip: true
            // A popup's controls do not inherit the window's palette: its content does.
            AppThemePalette {
                target: content
                theme: drawer.theme
            }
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
                    onClicked: drawer.run(() => drawer.drawerState.backupData())
                }
                ItemDelegate {
                    objectName: "drawerImport"
                    width: parent.width
                    text: "Import backup"
                    onClicked: drawer.run(() => drawer.drawerState.importBackup())
                }
                ItemDelegate {
                    objectName: "drawerDeleteProject"
                    width: parent.width
                    text: "Delete project"
                    onClicked: drawer.run(() => drawer.drawerState.deleteProject())
                }
                Text { text: "Sync"; color: drawer.theme.onSurfaceVariant; font.pixelSize: 12; topPadding: 8 }
                ItemDelegate {
                    objectName: "drawerSyncNow"
                    width: parent.width
                    text: "Sync now"
                    onClicked: drawer.run(() => drawer.drawerState.syncNow())
                }
                ItemDelegate {
                    objectName: "drawerSyncAlerts"
                    width: parent.width
                    visible: drawer.drawerState.hasVisibleSyncAlerts
                    text: "Sync alerts"
                }
                ItemDelegate {
                    objectName: "drawerAccountDeletion"
                    width: parent.width
                    text: "Request account deletion"
                    onClicked: drawer.run(() => drawer.drawerState.requestAccountDeletion())
                }
                Text { text: "Workspace"; color: drawer.theme.onSurfaceVariant; font.pixelSize: 12; topPadding: 8 }
                AppSwitch {
                    theme: drawer.theme
                    objectName: "drawerTaskContentPreviews"
                    width: parent.width
                    text: "Task content previews"
                    checked: drawer.drawerState.preferences.showConversationDescriptions
                    onToggled: drawer.drawerState.preferences.setShowConversationDescriptions(checked)
                }
                AppSwitch {
                    theme: drawer.theme
                    width: parent.width
                    text: "Show full prompt"
                    checked: drawer.drawerState.preferences.showFullPromptByDefault
                    onToggled: drawer.drawerState.preferences.setShowFullPromptByDefault(checked)
                }
                AppSwitch {
                    theme: drawer.theme
                    width: parent.width
                    text: "Remember composer size"
                    checked: drawer.drawerState.preferences.rememberComposerSize
                    onToggled: drawer.drawerState.preferences.setRememberComposerSize(checked)
                }
                AppSwitch {
                    theme: drawer.theme
                    objectName: "drawerAutosaveBumpsActivity"
                    width: parent.width
                    text: "Autosave bumps activity"
                    checked: drawer.drawerState.preferences.bumpAutosaveActivity
                    onToggled: drawer.drawerState.preferences.setBumpAutosaveActivity(checked)
                }
                AppSwitch {
                    theme: drawer.theme
                    width: parent.width
                    text: "Copy moves OPEN tasks to EXECUTING"
                    checked: drawer.drawerState.preferences.setExecutingOnCopyWhenOpen
                    onToggled: drawer.drawerState.preferences.setSetExecutingOnCopyWhenOpen(checked)
                }
                AppSwitch {
                    theme: drawer.theme
                    width: parent.width
                    text: "Pin top header section"
                    checked: drawer.drawerState.preferences.pinSidebarHeader
                    onToggled: drawer.drawerState.preferences.setPinSidebarHeader(checked)
                }
                AppSwitch {
                    theme: drawer.theme
                    width: parent.width
                    text: "Disable status separator"
                    checked: !drawer.drawerState.preferences.statusSeparatorVisibility
                    onToggled: drawer.drawerState.preferences.setStatusSeparatorVisibility(!checked)
                }
                AppSwitch {
                    theme: drawer.theme
                    width: parent.width
                    text: "Disable priority separator"
                    checked: !drawer.drawerState.preferences.prioritySeparatorVisibility
                    onToggled: drawer.drawerState.preferences.setPrioritySeparatorVisibility(!checked)
                }
                Row {
                    spacing: 8
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Task notes position"
                        color: drawer.theme.onSurface
                    }
                    ComboBox {
                        model: ["first", "last"]
                        currentIndex: drawer.drawerState.preferences.taskNotesPlacement === "first" ? 0 : 1
                        onActivated: index => drawer.drawerState.preferences.setTaskNotesPlacementName(index === 0 ? "first" : "last")
                    }
                }
                Row {
                    objectName: "drawerLeftPaneWidth"
                    visible: drawer.wide
                    spacing: 8
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Left pane width"
                        color: drawer.theme.onSurface
                    }
                    ComboBox {
                        model: ["normal", "wide", "wider"]
                        currentIndex: Math.max(0, model.indexOf(drawer.drawerState.preferences.desktopLeftPaneWidth))
                        onActivated: index => drawer.drawerState.preferences.setDesktopLeftPaneWidthName(model[index])
                    }
                }
                Text { text: "App"; color: drawer.theme.onSurfaceVariant; font.pixelSize: 12; topPadding: 8 }
                ItemDelegate {
                    objectName: "drawerCheckForUpdates"
                    width: parent.width
                    text: "Check for updates"
                    onClicked: drawer.run(() => drawer.drawerState.checkForUpdates())
                }
                Text {
                    width: parent.width
                    topPadding: 16
                    wrapMode: Text.WordWrap
                    text: "Press " + drawer.drawerState.primaryShortcutModifierLabel
                          + " twice and hold to see the keyboard shortcuts."
                    color: drawer.theme.onSurfaceVariant
                    font.pixelSize: 12
                }
            }
        }
        // qmllint enable unqualified
    }
}
