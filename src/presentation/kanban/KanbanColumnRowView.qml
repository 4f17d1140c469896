import QtQuick
import Corvane.App

// One row of a column at its computed top: a section header, a day
// separator or a card. The row is its own loader (no wrapper item): a
// column builds one per slot, and on a large board every item counts when
// it opens. A slot keeps its sort (card or header), so its loader never
// switches content; a parked slot is hidden until a row takes it.
Loader {
    id: row
    required property AppThemeState theme
    required property WorkspaceBoardState boardState
    required property StatusColorVisuals statusColors
    required property string columnId
    required property string kind
    required property string rowKey
    required property string groupId
    required property string title
    required property int count
    required property bool collapsible
    required property bool collapsed
    required property string conversationId
    required property int priority
    required property bool pinned
    required property string savedAt
    required property bool selected
    required property real rowExtent
    required property real rowTop
    required property bool parked
    signal toggled(string groupId)
    signal opened(string conversationId)
    signal menuRequested(string conversationId, point scenePoint)
    signal hintRequested(Item card, string conversationId)
    signal hintDismissed(string conversationId)

    visible: !parked
    y: rowTop
    height: rowExtent
    // The content reads the row (a Loader cannot make a component bound to
    // this file's ids in Qt 6.4), so it is made from its file with the row.
    Component.onCompleted: setSource(Qt.resolvedUrl(kind === "card" ? "KanbanCardRow.qml" : "KanbanGroupHeaderRow.qml"),
                                      { row: row })
}
