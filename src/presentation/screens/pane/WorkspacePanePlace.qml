import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvane.App

// The conversation pane: a panel with the open task's header (back in the
// narrow layout, the title with its highlights, rename, new prompt), its
// timeline or the empty task's state, and the composer, inside the target
// that takes dropped files; the "no selection" state without a task.
Item {
    id: place
    required property WorkspacePaneState paneState
    required property WorkspaceShortcutRouter shortcuts
    required property AppThemeState theme
    property bool compact: false

    Component.onCompleted: {
        paneState.isNarrowLayout = compact
        paneState.commands.setHeaderAnchor(header)
        paneState.attachView()
    }
    Component.onDestruction: paneState.detachView()
    onCompactChanged: paneState.isNarrowLayout = compact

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

    // Answers the copy buttons' and the keyboard's target menu.
    PromptCopyTargetMenu {
        parent: place
        theme: place.theme
        services: place.paneState.cardServices
    }

    // The task's menu from the keyboard, anchored below the header's title.
    Connections {
        target: place.paneState
        function onConversationMenuRequested(submenu) {
            const point = header.mapToItem(null, 14, header.height)
            place.paneState.taskCommands.showContextMenu(place.paneState.conversationId, point, true, submenu)
        }
    }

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

        AttachmentDropTarget {
            id: dropTarget
            objectName: "workspaceAttachmentDropTarget"
            anchors.fill: parent
            visible: place.paneState.hasConversation
            enabled: visible
            surfaceResolver: (x, y) => place.surfaceAt(x, y)
            onHoveredSurfaceChanged: place.paneState.setHoveredDropSurface(hoveredSurface)
            onFilesDropped: paths => place.paneState.handleDroppedAttachmentPaths(paths)
            onFilesRejected: reasons => place.paneState.rejectDroppedItems(reasons)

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
                        visible: place.compact
                        text: "\u2190"
                        Layout.rightMargin: -4
                        onClicked: place.paneState.back()
                    }
                    OverflowAwareHighlightedText {
                        objectName: "workspacePaneTitle"
                        Layout.fillWidth: true
                        Layout.preferredHeight: implicitHeight
                        theme: place.theme
                        text: place.paneState.displayTitle
                        highlights: place.paneState.titleHighlights
                        fontSize: 22
                        fontWeight: 700
                        TapHandler {
                            onDoubleTapped: place.paneState.showRenameConversationDialog()
                        }
                    }
                    ToolButton {
                        objectName: "workspacePaneRenameButton"
                        text: "\u270e"
                        font.pixelSize: 17
                        ToolTip.visible: hovered
                        ToolTip.text: "Rename"
                        onClicked: place.paneState.showRenameConversationDialog()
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
                        onClicked: place.paneState.startNewPrompt()
                    }
                }

                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 1
                    color: place.theme.outlineVariant
                }

                Item {
                    objectName: "workspacePaneBody"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    visible: !place.paneState.isComposerExpanded

                    Loader {
                        id: timelineLoader
                        anchors.fill: parent
                        active: place.paneState.hasEntries
                        // qmllint disable unqualified
                        sourceComponent: DialogTimelineView {
                            paneState: place.paneState
                            theme: place.theme
                        }
                    }
                    WorkspaceConversationEmptyState {
                        objectName: "workspaceEmptyConversationState"
                        anchors.fill: parent
                        anchors.margins: 18
                        visible: !place.paneState.hasEntries
                        theme: place.theme
                        variant: WorkspaceConversationEmptyStates.emptyConversationVariant
                    }
                }

                Text {
                    objectName: "paneSaveError"
                    Layout.fillWidth: true
                    Layout.leftMargin: 14
                    Layout.rightMargin: 14
                    visible: place.paneState.saveErrorMessage !== ""
                    text: place.paneState.saveErrorMessage
                    textFormat: Text.PlainText
                    color: place.theme.error
                    wrapMode: Text.WordWrap
                    font.pixelSize: 12
                }

                ComposerPanel {
                    id: composerPanel
                    objectName: "composerPanel"
                    Layout.fillWidth: true
                    Layout.fillHeight: place.paneState.isComposerExpanded
                    Layout.preferredHeight: implicitHeight
                    paneState: place.paneState
                    shortcuts: place.shortcuts
                    theme: place.theme
                    availableHeight: Math.max(0, paneColumn.height - header.height - 22 - 1)
                }
            }
        }
    }
}
