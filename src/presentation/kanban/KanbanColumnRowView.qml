import QtQuick
import Corvane.App

// One row of a column at its computed top: a section header, a day
// separator or a card. The row is its own loader (no wrapper item): a
// column builds one per slot, and on a large board every item counts when
// it opens. A slot keeps its sort (card or header), so its loader never
// switches components; a parked slot is hidden until a row takes it.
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
    sourceComponent: kind === "card" ? cardView : headerView

    Component {
        id: headerView
        KanbanGroupHeader {
            theme: row.theme // qmllint disable unqualified
            // A parked item answers to no name (its row shows elsewhere, or nowhere).
            // A day keeps its day key; a section is named within its column,
            // as two columns hold sections of one id.
            headerKey: row.parked ? "" : row.kind === "day" ? "kanban-done-day-separator-" + row.groupId // qmllint disable unqualified
                                                            : "kanban-section-separator-" + row.columnId + "-" + row.groupId // qmllint disable unqualified
            chevronKey: row.parked ? "" : row.kind === "day" ? "kanban-done-day-separator-icon-" + row.groupId // qmllint disable unqualified
                                                             : "kanban-section-separator-icon-" + row.columnId + "-" + row.groupId // qmllint disable unqualified
            title: row.title // qmllint disable unqualified
            count: row.count // qmllint disable unqualified
            // Reads the palette's revision, so a changed status colour shows at once.
            accent: row.statusColors.revision < 0 ? "transparent" // qmllint disable unqualified
                    : row.kind === "day" ? row.boardState.statusAccent(row.statusColors, "DONE") // qmllint disable unqualified
                                         : row.boardState.sectionAccent(row.statusColors, row.groupId) // qmllint disable unqualified
            collapsible: row.collapsible // qmllint disable unqualified
            collapsed: row.collapsed // qmllint disable unqualified
            onToggled: row.toggled(row.groupId) // qmllint disable unqualified
        }
    }
    Component {
        id: cardView
        KanbanCard {
            id: card
            theme: row.theme // qmllint disable unqualified
            conversationId: row.conversationId // qmllint disable unqualified
            parked: row.parked // qmllint disable unqualified
            title: row.title // qmllint disable unqualified
            pinned: row.pinned // qmllint disable unqualified
            savedAt: row.savedAt // qmllint disable unqualified
            selected: row.selected // qmllint disable unqualified
            priority: row.priority // qmllint disable unqualified
            onOpened: row.opened(row.conversationId) // qmllint disable unqualified
            onMenuRequested: (point) => row.menuRequested(row.conversationId, point) // qmllint disable unqualified
            onHintRequested: row.hintRequested(card, row.conversationId) // qmllint disable unqualified
            onHintDismissed: row.hintDismissed(row.conversationId) // qmllint disable unqualified
        }
    }
}
