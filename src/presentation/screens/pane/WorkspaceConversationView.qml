import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvane.App

// The open task inside the pane, within the target that takes dropped
// files: the header (back in the narrow layout, the title with its
// highlights, rename, new prompt), the timeline or the empty task's state,
// and the composer; with the menu the copy buttons and the keyboard choose
// a copy target in.
AttachmentDropTarget {
    id: dropTarget
    required property WorkspacePaneState paneState
    required property WorkspaceShortcutRouter shortcuts
    required property AppThemeState theme
    property bool compact: false
    // Where the copy target menu places itself.
    required property Item menuParent

    objectName: "workspaceAttachmentDropTarget"
    visible: paneState.hasConversation
    enabled: visible
    surfaceResolver: (x, y) => dropTarget.surfaceAt(x, y)
    onHoveredSurfaceChanged: dropTarget.paneState.setHoveredDropSurface(hoveredSurface)
    onFilesDropped: paths => dropTarget.paneState.handleDroppedAttachmentPaths(paths)
    onFilesRejected: reasons => dropTarget.paneState.rejectDroppedItems(reasons)

    Component.onCompleted: paneState.commands.setHeaderAnchor(header)

    // The surface under a drag: the active prompt's card, else the composer.
    function surfaceAt(x, y) {
        const selected = paneState.selectedDialogId
        if (selected !== "") {
            const card = findCard(timelineLoader.item, "dialog-entry-" + selected)
            if (card && card.visible && card.contains(card.mapFromItem(dropTarget, x, y)))
                return "selectedDialog"
        }
        if (composerPanel.visible && composerPanel.contains(composerPanel.mapFromItem(dropTarget, x, y)))
            return "composer"
        return ""
    }
    function findCard(timeline, name) {
        if (!timeline)
            return null
        const children = timeline.contentItem.children
        for (let i = 0; i < children.length; ++i) {
            if (children[i].objectName === name)
                return children[i]
        }
        return null
    }

    // The task's menu from the keyboard, anchored below the header's title.
    Connections {
        target: dropTarget.paneState
        function onConversationMenuRequested(submenu) {
            const point = header.mapToItem(null, 14, header.height)
            dropTarget.paneState.taskCommands.showContextMenu(dropTarget.paneState.conversationId, point, true, submenu)
        }
    }

    // Answers the copy buttons' and the keyboard's target menu.
    PromptCopyTargetMenu {
        parent: dropTarget.menuParent
        theme: dropTarget.theme
        services: dropTarget.paneState.cardServices
    }

    ColumnLayout {
        id: paneColumn
        anchors.fill: parent
        spacing: 0

        RowLayout {
            id: header
            objectName: "workspacePaneHeader"
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.topMargin: 12
            Layout.rightMargin: 14
            Layout.bottomMargin: 10
            spacing: 8
            ToolButton {
                objectName: "workspacePaneBackButton"
                visible: dropTarget.compact
                text: "\u2190"
                Layout.rightMargin: -4
                onClicked: dropTarget.paneState.back()
            }
            OverflowAwareHighlightedText {
                objectName: "workspacePaneTitle"
                Layout.fillWidth: true
                Layout.preferredHeight: implicitHeight
                theme: dropTarget.theme
                text: dropTarget.paneState.displayTitle
                highlights: dropTarget.paneState.titleHighlights
                fontSize: 22
                fontWeight: 700
                TapHandler {
                    onDoubleTapped: dropTarget.paneState.showRenameConversationDialog()
                }
            }
            ToolButton {
                objectName: "workspacePaneRenameButton"
                text: "\u270e"
                font.pixelSize: 17
                ToolTip.visible: hovered
                ToolTip.text: "Rename"
                onClicked: dropTarget.paneState.showRenameConversationDialog()
            }
            Button {
                objectName: "workspacePaneNewPromptButton"
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40
                padding: 0
                text: "+"
                font.pixelSize: 20
                ToolTip.visible: hovered
                ToolTip.text: "New prompt"
                onClicked: dropTarget.paneState.startNewPrompt()
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: dropTarget.theme.outlineVariant
        }

        Item {
            objectName: "workspacePaneBody"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !dropTarget.paneState.isComposerExpanded

            Loader {
                id: timelineLoader
                anchors.fill: parent
                active: dropTarget.paneState.hasEntries
                // Inline, so its values are there before it reports its size
                // (initial properties of a content made from its file come
                // after); Qt 6.4's Loader cannot make it bound to this file.
                sourceComponent: DialogTimelineView {
                    paneState: dropTarget.paneState // qmllint disable unqualified
                    theme: dropTarget.theme // qmllint disable unqualified
                }
            }
            WorkspaceConversationEmptyState {
                objectName: "workspaceEmptyConversationState"
                anchors.fill: parent
                anchors.margins: 18
                visible: !dropTarget.paneState.hasEntries
                theme: dropTarget.theme
                variant: WorkspaceConversationEmptyStates.emptyConversationVariant
            }
        }

        Text {
            objectName: "paneSaveError"
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            visible: dropTarget.paneState.saveErrorMessage !== ""
            text: dropTarget.paneState.saveErrorMessage
            textFormat: Text.PlainText
            color: dropTarget.theme.error
            wrapMode: Text.WordWrap
            font.pixelSize: 12
        }

        ComposerPanel {
            id: composerPanel
            objectName: "composerPanel"
            Layout.fillWidth: true
            Layout.fillHeight: dropTarget.paneState.isComposerExpanded
            Layout.preferredHeight: implicitHeight
            paneState: dropTarget.paneState
            shortcuts: dropTarget.shortcuts
            theme: dropTarget.theme
            availableHeight: Math.max(0, paneColumn.height - header.height - 22 - 1)
        }
    }
}
