import QtQuick
import Corvane.App

// A column row's section header or day separator, following the row.
KanbanGroupHeader {
    id: header
    required property KanbanColumnRowView row

    theme: header.row.theme
    // A parked item answers to no name (its row shows elsewhere, or nowhere).
    // A day keeps its day key; a section is named within its column, as two
    // columns hold sections of one id.
    headerKey: header.row.parked ? "" : header.row.kind === "day" ? "kanban-done-day-separator-" + header.row.groupId
                                                                  : "kanban-section-separator-" + header.row.columnId + "-" + header.row.groupId
    chevronKey: header.row.parked ? "" : header.row.kind === "day" ? "kanban-done-day-separator-icon-" + header.row.groupId
                                                                   : "kanban-section-separator-icon-" + header.row.columnId + "-" + header.row.groupId
    title: header.row.title
    count: header.row.count
    // Reads the palette's revision, so a changed status colour shows at once.
    accent: header.row.statusColors.revision < 0 ? "transparent"
            : header.row.kind === "day" ? header.row.boardState.statusAccent(header.row.statusColors, "DONE")
                                        : header.row.boardState.sectionAccent(header.row.statusColors, header.row.groupId)
    collapsible: header.row.collapsible
    collapsed: header.row.collapsed
    onToggled: header.row.toggled(header.row.groupId)
}
