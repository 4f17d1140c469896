import QtQuick
import Corvane.App

// One prompt of the timeline: the card and the room below it for its shadow.
// Its height is the card's exact extent; the timeline sets the width.
Item {
    id: host
    required property AppThemeState theme
    required property DialogCardServices services
    required property var card
    required property int index
    required property int promptCount
    required property bool selected
    required property bool dropTarget
    required property bool showCreationDate
    required property string promptTarget
    required property bool promptExpanded
    required property bool attachmentsExpanded
    required property var highlights

    signal openForEditing(string dialogId)
    signal revealComposer()
    signal revealComposerAt(int offset)
    signal toggleExpansion(string dialogId)
    signal expandAttachments(string dialogId)
    signal showVersionHistory(string dialogId)
    signal statusMenuRequested(string dialogId, string status, point scenePosition, rect cardSceneRect)
    signal reorderMenuRequested(string dialogId, rect anchorSceneRect, bool canMoveUp, bool canMoveDown)

    readonly property alias dialogCard: dialogCard
    objectName: "dialog-card-host-" + host.card.id
    implicitHeight: dialogCard.height + DialogCardLayout.bottomRoom
    height: implicitHeight

    DialogCard {
        id: dialogCard
        width: host.width
        theme: host.theme
        services: host.services
        value: host.card
        selected: host.selected
        dropTarget: host.dropTarget
        showCreationDate: host.showCreationDate
        promptTarget: host.promptTarget
        promptExpanded: host.promptExpanded
        attachmentsExpanded: host.attachmentsExpanded
        highlights: host.highlights
        canMoveUp: host.index > 0
        canMoveDown: host.index < host.promptCount - 1
        onOpenForEditing: (dialogId) => host.openForEditing(dialogId)
        onRevealComposer: host.revealComposer()
        onRevealComposerAt: (offset) => host.revealComposerAt(offset)
        onToggleExpansion: (dialogId) => host.toggleExpansion(dialogId)
        onExpandAttachments: (dialogId) => host.expandAttachments(dialogId)
        onStatusMenuRequested: (dialogId, status, position, bounds) => host.statusMenuRequested(dialogId, status, position, bounds)
        onShowVersionHistory: (dialogId) => host.showVersionHistory(dialogId)
        onReorderMenuRequested: (dialogId, anchor, up, down) => host.reorderMenuRequested(dialogId, anchor, up, down)
    }
}
