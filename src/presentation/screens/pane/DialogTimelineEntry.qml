import QtQuick
import Corvane.App

// What one entry of the timeline is given by the window model: its kind and
// values, where it stands, and what it asks of the timeline. Its views read
// it as their owner (DialogTimelineEntryView).
Item {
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
}
