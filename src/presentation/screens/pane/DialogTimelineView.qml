pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// The timeline: its length is the rows' computed total, and it builds only
// the rows in and near the viewport, each at the top its row computed, also
// while quick search is open (a reveal jumps to the card, then to the match).
// Jumps come from the pane's state.
Flickable {
    id: timeline
    required property WorkspacePaneState paneState
    required property AppThemeState theme

    objectName: "workspaceDialogTimelineLazy"
    clip: true
    contentWidth: width
    contentHeight: paneState.timeline.totalExtent + 24
    boundsBehavior: Flickable.StopAtBounds
    flickableDirection: Flickable.VerticalFlick
    ScrollBar.vertical: ScrollBar {}

    function reportViewport() { paneState.setTimelineViewport(width, height) }
    onWidthChanged: reportViewport()
    onHeightChanged: reportViewport()
    // A new view starts at its top; the state learns that before it restores.
    Component.onCompleted: {
        paneState.reportTimelineOffset(contentY)
        reportViewport()
    }
    onContentYChanged: paneState.reportTimelineOffset(contentY)
    // A drag or a wheel turn by the person ends a waiting restore.
    onMovementStarted: paneState.userScrolledTimeline()

    // Brings a stored-text range of a built card on screen, with 16 px of
    // room around it: a long card may hold the match below the viewport.
    function showSourceRange(dialogId, start, end) {
        let host = null
        for (let i = 0; i < entries.count; ++i) {
            const row = entries.itemAt(i)
            if (row && row.key === dialogId) {
                host = row.cardHost
                break
            }
        }
        if (!host)
            return
        const local = host.dialogCard.rectForSourceRange(start, end)
        if (local.width <= 0 && local.height <= 0)
            return
        const box = host.dialogCard.mapToItem(timeline.contentItem, local.x, local.y - 16)
        const top = box.y, bottom = box.y + local.height + 32
        let y = timeline.contentY
        if (bottom > y + timeline.height)
            y = bottom - timeline.height
        if (top < y)
            y = top
        y = Math.max(0, Math.min(y, timeline.contentHeight - timeline.height))
        timeline.contentY = y
    }

    Connections {
        target: timeline.paneState
        function onTimelineJumpRequested(offset) { timeline.contentY = offset }
        function onQuickSearchMatchRevealRequested(dialogId, start, end) {
            timeline.showSourceRange(dialogId, start, end)
        }
    }

    Repeater {
        id: entries
        model: timeline.paneState.timelineWindow
        delegate: DialogTimelineEntryView {
            theme: timeline.theme
            services: timeline.paneState.cardServices
            promptTarget: timeline.paneState.promptTarget
            x: 12
            y: 12 + entryTop
            width: timeline.width - 24
            onOpenForEditing: id => timeline.paneState.openDialogForEditing(id)
            onToggleExpansion: id => timeline.paneState.toggleDialogPromptExpanded(id)
            onExpandAttachments: id => timeline.paneState.expandAttachments(id)
            onRevealComposer: timeline.paneState.revealAndFocusComposer()
            onRevealComposerAt: offset => timeline.paneState.revealAndFocusComposerAt(offset)
            onEditNotes: timeline.paneState.showConversationTaskNotesDialog()
            onOpenNotesLink: url => timeline.paneState.openNotesLink(url)
            onShowVersionHistory: id => timeline.paneState.commands.showVersionHistory(id)
            onStatusMenuRequested: (id, status, position, bounds) => timeline.paneState.commands.showPromptStatusMenu(id, status, position, bounds)
            onReorderMenuRequested: (id, anchor, up, down) => timeline.paneState.commands.showDialogReorderMenu(id, anchor, up, down, false)
        }
    }
}
