import QtQuick
import Corvane.App

// One entry of the timeline at the top its row computed: the notes card, a
// prompt card or the hint, each as tall as the row's extent says.
Item {
    id: entry
    required property AppThemeState theme
    required property DialogCardServices services
    required property string promptTarget
    required property string kind
    required property string key
    required property string text
    required property var card
    required property int promptIndex
    required property int promptCount
    required property bool promptExpanded
    required property bool attachmentsExpanded
    required property bool showCreationDate
    required property bool selected
    required property bool dropTarget
    required property var highlights
    required property real extent
    required property real entryTop

    signal openForEditing(string dialogId)
    signal revealComposer()
    signal revealComposerAt(int offset)
    signal toggleExpansion(string dialogId)
    signal expandAttachments(string dialogId)
    signal showVersionHistory(string dialogId)
    signal statusMenuRequested(string dialogId, string status, point scenePosition, rect cardSceneRect)
    signal reorderMenuRequested(string dialogId, rect anchorSceneRect, bool canMoveUp, bool canMoveDown)
    signal editNotes()
    signal openNotesLink(string url)

    // Whether the entry meets the viewport, as the window model computes it
    // from the tops (a binding per entry on the offset would run on every
    // scroll step). One made outside it (in the buffer the window builds
    // ahead of a scroll) makes its view between frames, in the window's idle
    // time, so a scroll step never waits for a whole card; it is finished at
    // once if it scrolls in before it is done.
    required property bool inView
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

    // The views below read the entry (Qt 6.4's qmllint takes each Component for a separate file).
    // qmllint disable unqualified
    Component {
        id: cardView
        DialogCardHost {
            width: entry.width
            theme: entry.theme
            services: entry.services
            card: entry.card
            index: entry.promptIndex
            promptCount: entry.promptCount
            selected: entry.selected
            dropTarget: entry.dropTarget
            showCreationDate: entry.showCreationDate
            promptTarget: entry.promptTarget
            promptExpanded: entry.promptExpanded
            attachmentsExpanded: entry.attachmentsExpanded
            highlights: entry.highlights
            onOpenForEditing: dialogId => entry.openForEditing(dialogId)
            onRevealComposer: entry.revealComposer()
            onRevealComposerAt: offset => entry.revealComposerAt(offset)
            onToggleExpansion: dialogId => entry.toggleExpansion(dialogId)
            onExpandAttachments: dialogId => entry.expandAttachments(dialogId)
            onShowVersionHistory: dialogId => entry.showVersionHistory(dialogId)
            onStatusMenuRequested: (dialogId, status, position, bounds) => entry.statusMenuRequested(dialogId, status, position, bounds)
            onReorderMenuRequested: (dialogId, anchor, up, down) => entry.reorderMenuRequested(dialogId, anchor, up, down)
        }
    }
    Component {
        id: notesView
        ConversationNotesCard {
            width: entry.width
            theme: entry.theme
            services: entry.services
            notes: entry.text
            highlights: entry.highlights
            onOpenLink: url => entry.openNotesLink(url)
            onEdit: entry.editNotes()
        }
    }
    Component {
        id: hintView
        DialogTimelineHint {
            width: entry.width
            theme: entry.theme
            text: entry.text
        }
    }
}
