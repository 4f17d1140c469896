import QtQuick
import Corvane.App

// A column row's card: it shows the row's task and follows the row as its
// slot is re-bound to another one.
KanbanCard {
    id: card
    required property KanbanColumnRowView row

    theme: card.row.theme
    conversationId: card.row.conversationId
    parked: card.row.parked
    title: card.row.title
    pinned: card.row.pinned
    savedAt: card.row.savedAt
    selected: card.row.selected
    priority: card.row.priority
    onOpened: card.row.opened(card.row.conversationId)
    onMenuRequested: (point) => card.row.menuRequested(card.row.conversationId, point)
    onHintRequested: card.row.hintRequested(card, card.row.conversationId)
    onHintDismissed: card.row.hintDismissed(card.row.conversationId)
}
