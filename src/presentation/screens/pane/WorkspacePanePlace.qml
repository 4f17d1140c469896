import QtQuick
import Corvane.App

// The conversation pane: a panel with the open task's view (its header,
// timeline and composer) or the "no selection" state without a task.
Item {
    id: place
    required property WorkspacePaneState paneState
    required property WorkspaceShortcutRouter shortcuts
    required property AppThemeState theme
    property bool compact: false

    Component.onCompleted: {
        paneState.isNarrowLayout = compact
        paneState.attachView()
    }
    Component.onDestruction: paneState.detachView()
    onCompactChanged: paneState.isNarrowLayout = compact

    Panel {
        id: panel
        objectName: "workspacePanePanel"
        anchors.fill: parent
        theme: place.theme
        insets: 10

        WorkspaceConversationEmptyState {
            objectName: "workspaceNoSelectionState"
            anchors.fill: parent
            visible: !place.paneState.hasConversation
            theme: place.theme
            variant: WorkspaceConversationEmptyStates.noSelectionVariant
        }

        // The open task's view is made the first time a task is selected,
        // then kept; it is loaded by its file's address, so a start without
        // a task neither builds nor compiles the composer and the timeline.
        Loader {
            id: conversationLoader
            objectName: "workspaceConversationLoader"
            anchors.fill: parent
            readonly property bool wanted: place.paneState.hasSelection
            onWantedChanged: if (wanted) load()
            Component.onCompleted: if (wanted) load()
            function load() {
                if (status === Loader.Null)
                    setSource(Qt.resolvedUrl("WorkspaceConversationView.qml"), {
                        paneState: place.paneState,
                        shortcuts: place.shortcuts,
                        theme: place.theme,
                        compact: place.compact,
                        menuParent: place
                    })
            }
        }
        Binding {
            target: conversationLoader.item
            property: "compact"
            value: place.compact
        }
    }
}
