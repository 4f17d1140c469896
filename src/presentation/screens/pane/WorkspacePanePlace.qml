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

    Connections {
        target: place.paneState
        function onComposerFocusRequested() { composer.forceActiveFocus() }
    }

    // The surface under a drag: the active prompt's card, else the composer.
    function surfaceAt(x, y) {
        const selected = paneState.selectedDialogId
        if (selected !== "") {
            const card = findCard(timelineLoader.item, "dialog-entry-" + selected)
            if (card && card.visible && card.contains(card.mapFromItem(dropTarget, x, y)))
                return "selectedDialog"
        }
        if (composerSurface.visible && composerSurface.contains(composerSurface.mapFromItem(dropTarget, x, y)))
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

            ColumnLayout {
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
                        Math.min(Math.max(textLines, 4) * lineHeight, place.height * 0.45 - 16) / lineHeight))
                    Layout.fillWidth: true
                    Layout.margins: 10
                    Layout.preferredHeight: visibleLines * lineHeight + 16
                    Layout.minimumHeight: Layout.preferredHeight
                    Layout.maximumHeight: Layout.preferredHeight
                    radius: 12
                    color: place.theme.surfaceContainerLow
                    borderColor: composer.activeFocus ? place.theme.primary : place.theme.outlineVariant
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
                            onActiveFocusChanged: place.paneState.setComposerHasFocus(activeFocus)
                            id: composer
                            objectName: "composerInput"
                            controller: place.paneState.composerController
                            shortcutRouter: place.shortcuts
                            placeholderText: "Write a prompt\u2026"
                            color: place.theme.onSurface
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
        }
    }
}
