import QtQuick
import Corvane.App

// The timeline entry's prompt card.
DialogCardHost {
    id: content
    required property DialogTimelineEntryView entry

    width: content.entry.width
    theme: content.entry.theme
    services: content.entry.services
    card: content.entry.card
    index: content.entry.promptIndex
    promptCount: content.entry.promptCount
    selected: content.entry.selected
    dropTarget: content.entry.dropTarget
    showCreationDate: content.entry.showCreationDate
    promptTarget: content.entry.promptTarget
    promptExpanded: content.entry.promptExpanded
    attachmentsExpanded: content.entry.attachmentsExpanded
    highlights: content.entry.highlights
    onOpenForEditing: dialogId => content.entry.openForEditing(dialogId)
    onRevealComposer: content.entry.revealComposer()
    onRevealComposerAt: offset => content.entry.revealComposerAt(offset)
    onToggleExpansion: dialogId => content.entry.toggleExpansion(dialogId)
    onExpandAttachments: dialogId => content.entry.expandAttachments(dialogId)
    onShowVersionHistory: dialogId => content.entry.showVersionHistory(dialogId)
    onStatusMenuRequested: (dialogId, status, position, bounds) => content.entry.statusMenuRequested(dialogId, status, position, bounds)
    onReorderMenuRequested: (dialogId, anchor, up, down) => content.entry.reorderMenuRequested(dialogId, anchor, up, down)
}
