import QtQuick
import Corvane.App

// One entry of the timeline at the top its row computed: the notes card, a
// prompt card or the hint, each as tall as the row's extent says.
DialogTimelineEntry {
    id: entry
    readonly property bool built: view.status === Loader.Ready

    objectName: "dialog-entry-" + key
    height: extent

    // The prompt card's host while this entry shows one, else null.
    readonly property DialogCardHost cardHost: kind === "dialog" ? view.item as DialogCardHost : null

    Loader {
        id: view
        width: entry.width
        asynchronous: !entry.inView
        sourceComponent: entry.kind === "dialog" ? cardView : entry.kind === "notes" ? notesView : hintView
    }
    // An entry leaves the window (a jump, a scroll past the buffer, another
    // task) with its card maybe still being made: the making is dropped
    // here, before the entry's context goes, or it would go on a slice at a
    // time into a gone context and be thrown away half made.
    Component.onDestruction: view.active = false

    // The views reach the entry as their loader's parent: Qt 6.4's Loader
    // cannot make a component bound to this file's ids, and a view made from
    // its file would cost every card another component load.
    Component {
        id: cardView
        DialogCardHost {
            readonly property DialogTimelineEntry owner: parent?.parent as DialogTimelineEntry
            width: owner.width
            theme: owner.theme
            services: owner.services
            card: owner.card
            index: owner.promptIndex
            promptCount: owner.promptCount
            selected: owner.selected
            dropTarget: owner.dropTarget
            showCreationDate: owner.showCreationDate
            promptTarget: owner.promptTarget
            promptExpanded: owner.promptExpanded
            attachmentsExpanded: owner.attachmentsExpanded
            highlights: owner.highlights
            onOpenForEditing: dialogId => owner.openForEditing(dialogId)
            onRevealComposer: owner.revealComposer()
            onRevealComposerAt: offset => owner.revealComposerAt(offset)
            onToggleExpansion: dialogId => owner.toggleExpansion(dialogId)
            onExpandAttachments: dialogId => owner.expandAttachments(dialogId)
            onShowVersionHistory: dialogId => owner.showVersionHistory(dialogId)
            onStatusMenuRequested: (dialogId, status, position, bounds) => owner.statusMenuRequested(dialogId, status, position, bounds)
            onReorderMenuRequested: (dialogId, anchor, up, down) => owner.reorderMenuRequested(dialogId, anchor, up, down)
        }
    }
    Component {
        id: notesView
        ConversationNotesCard {
            readonly property DialogTimelineEntry owner: parent?.parent as DialogTimelineEntry
            width: owner.width
            theme: owner.theme
            services: owner.services
            notes: owner.text
            highlights: owner.highlights
            onOpenLink: url => owner.openNotesLink(url)
            onEdit: owner.editNotes()
        }
    }
    Component {
        id: hintView
        DialogTimelineHint {
            readonly property DialogTimelineEntry owner: parent?.parent as DialogTimelineEntry
            width: owner.width
            theme: owner.theme
            text: owner.text
        }
    }
}
