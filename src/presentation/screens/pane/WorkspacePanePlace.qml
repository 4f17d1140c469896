import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvane.App

// The pane's place: the selected task's prompts and the composer, which
// edits the prompt the editor has open (saved as the user types).
AppSurface {
    id: pane
    required property WorkspacePaneState paneState
    required property WorkspaceNavigationState navigation
    required property WorkspaceShortcutRouter shortcuts
    required property AppThemeState theme
    property bool compact: false
    signal openDrawerRequested()

    readonly property bool hasTask: navigation.selectedConversationId !== ""

    radius: 16
    color: theme.panelSurface(theme.surface)
    borderColor: theme.outlineVariant
    hasBorder: true

    Component.onCompleted: paneState.controller.attach()
    Component.onDestruction: paneState.controller.detach()

    Binding {
        target: pane.paneState.controller
        property: "hasComposerFocus"
        value: composer.activeFocus
    }

    // Every command the screen sends the pane; false for one it does not know.
    function runCommand(command, argument) {
        switch (command) {
        case WorkspacePlaceController.RevealAndFocusComposer:
            composer.forceActiveFocus()
            return true
        }
        return false
    }

    Connections {
        target: pane.paneState.controller
        function onCommandRequested(command, argument) { pane.runCommand(command, argument) }
    }

    Connections {
        target: pane.paneState
        function onViewStateRestored() { promptList.contentY = pane.paneState.listOffset }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 14
        spacing: 10
        visible: pane.hasTask

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            ToolButton {
                objectName: "paneBack"
                visible: pane.compact
                text: "\u2190"
                onClicked: pane.navigation.showSidebarInNarrowLayout()
            }
            Text {
                objectName: "paneTaskTitle"
                Layout.fillWidth: true
                text: pane.paneState.selectedConversationTitle
                elide: Text.ElideRight
                color: pane.theme.onSurface
                font.pixelSize: 18
                font.weight: Font.DemiBold
            }
            Button {
                objectName: "paneNewPrompt"
                text: "New prompt"
                onClicked: pane.navigation.startNewPrompt()
            }
            ToolButton {
                visible: pane.compact
                text: "\u2630"
                onClicked: pane.openDrawerRequested()
            }
        }

        ListView {
            id: promptList
            objectName: "panePromptList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 8
            model: pane.paneState.prompts
            onMovementEnded: pane.paneState.reportListOffset(contentY)
            ScrollBar.vertical: ScrollBar {}
            delegate: WorkspacePromptCard {
                width: promptList.width // qmllint disable unqualified
                theme: pane.theme // qmllint disable unqualified
                editingId: pane.navigation.selectedDialogId // qmllint disable unqualified
                onChosen: id => pane.navigation.openPrompt(id) // qmllint disable unqualified
            }
        }

        Text {
            objectName: "paneSaveError"
            Layout.fillWidth: true
            visible: pane.paneState.saveErrorMessage !== ""
            text: pane.paneState.saveErrorMessage
            color: pane.theme.error
            wrapMode: Text.WordWrap
            font.pixelSize: 12
        }

        AppSurface {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(Math.max(composer.implicitHeight + 16, 120), pane.height * 0.45)
            radius: 12
            color: pane.theme.surfaceContainerLow
            borderColor: composer.activeFocus ? pane.theme.primary : pane.theme.outlineVariant
            hasBorder: true
            ScrollView {
                anchors.fill: parent
                anchors.margins: 8
                // Follows the editor's text model both ways; typing goes back to it.
                ComposerTextArea {
                    id: composer
                    objectName: "composerInput"
                    controller: pane.paneState.composerController
                    shortcutRouter: pane.shortcuts
                    placeholderText: "Write a prompt\u2026"
                    color: pane.theme.onSurface
                    font.pixelSize: 14
                }
            }
        }
    }

    Column {
        objectName: "paneEmptyState"
        anchors.centerIn: parent
        visible: !pane.hasTask
        spacing: 10
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Select a task or create one to write prompts."
            color: pane.theme.onSurfaceVariant
            font.pixelSize: 14
        }
        // Points to the double tap of the primary key that opens the shortcut guide.
        WorkspaceShortcutGuideRow {
            objectName: "workspaceEmptyStateShortcutHint"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, pane.width - 32)
            centered: true
            label: "Main view shortcuts"
            chords: WorkspaceShortcutGuide.doubleTapChords()
            isEnabled: true
            style: WorkspaceShortcutGuide.forThemeSurface(pane.theme)
        }
    }
}
