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

        // The composer shows whole lines only: its viewport is a number of
        // lines tall (from 4 lines up to 45 % of the pane), it scrolls by
        // whole lines, and the caret's line stays in view at every size.
        AppSurface {
            id: composerSurface
            objectName: "composerSurface"
            // The laid-out line pitch (the font's own metrics round it
            // differently), measured when the face changes.
            property real lineHeight: Math.max(1, Math.ceil(composerMetrics.height))
            function measureLine() {
                const pitch = composer.positionToRectangle(0).height
                if (pitch > 0)
                    composerSurface.lineHeight = pitch
            }
            Component.onCompleted: measureLine()
            readonly property int textLines: Math.max(1, Math.round(composer.contentHeight / lineHeight))
            readonly property int visibleLines: Math.max(1, Math.floor(
                Math.min(Math.max(textLines, 4) * lineHeight, pane.height * 0.45 - 16) / lineHeight))
            Layout.fillWidth: true
            Layout.preferredHeight: visibleLines * lineHeight + 16
            Layout.minimumHeight: Layout.preferredHeight
            Layout.maximumHeight: Layout.preferredHeight
            radius: 12
            color: pane.theme.surfaceContainerLow
            borderColor: composer.activeFocus ? pane.theme.primary : pane.theme.outlineVariant
            hasBorder: true

            FontMetrics {
                id: composerMetrics
                font: composer.font
            }

            // After the layout settles (a resize rewraps the text).
            Timer {
                id: caretTimer
                interval: 0
                onTriggered: composerSurface.keepCaretInView()
            }

            // Scrolls the least that shows the caret's line, keeping whole lines.
            function keepCaretInView() {
                const line = composerSurface.lineHeight
                const lines = composerSurface.visibleLines
                const caretLine = Math.floor((composer.cursorRectangle.y + composer.cursorRectangle.height / 2) / line)
                let first = Math.round(composerView.contentY / line)
                if (caretLine < first)
                    first = caretLine
                else if (caretLine >= first + lines)
                    first = caretLine - lines + 1
                composerSurface.showFromLine(first)
            }
            function showFromLine(first) {
                const last = Math.max(0, composerSurface.textLines - composerSurface.visibleLines)
                composerView.contentY = Math.max(0, Math.min(first, last)) * composerSurface.lineHeight
            }

            Flickable {
                id: composerView
                objectName: "composerViewport"
                x: 10
                y: 8
                width: parent.width - 20
                height: composerSurface.visibleLines * composerSurface.lineHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                flickableDirection: Flickable.VerticalFlick
                ScrollBar.vertical: ScrollBar {}
                // A scroll by wheel or drag comes to rest on a line boundary.
                onMovementEnded: composerSurface.showFromLine(Math.round(contentY / composerSurface.lineHeight))

                // Follows the editor's text model both ways; typing goes back to it.
                TextArea.flickable: ComposerTextArea {
                    id: composer
                    objectName: "composerInput"
                    controller: pane.paneState.composerController
                    shortcutRouter: pane.shortcuts
                    placeholderText: "Write a prompt\u2026"
                    color: pane.theme.onSurface
                    font: AppFonts.composer(14)
                    // Lines start at multiples of the line height; the surface pads.
                    topPadding: 0
                    bottomPadding: 0
                    leftPadding: 0
                    rightPadding: 0
                    onCursorRectangleChanged: caretTimer.restart()
                    onFontChanged: composerSurface.measureLine()
                }
            }
            onHeightChanged: caretTimer.restart()
            onWidthChanged: caretTimer.restart()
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
