import QtQuick
import Corvane.App

// The list row's task tile.
ConversationTile {
    id: content
    required property ConversationListRowView row

    conversationId: content.row.conversationId
    title: content.row.title
    status: content.row.status
    priority: content.row.priority
    pinned: content.row.pinned
    activityLabel: content.row.activityLabel
    hasPreview: content.row.hasPreview
    previewText: content.row.previewText
    titleHighlights: content.row.titleHighlights
    previewHighlights: content.row.previewHighlights
    conflictLabel: content.row.conflictLabel
    projectName: content.row.projectName
    openDialogCount: content.row.openDialogCount
    selected: content.row.selected
    showPreviews: content.row.showPreviews
    showProjectName: content.row.showProjectName
    showPriorityNumber: content.row.showPriorityNumber
    extent: content.row.extent
    titleRowHeight: content.row.titleRowHeight
    priorityColor: content.row.priorityColor
    theme: content.row.theme
    statusColors: content.row.statusColors
    styles: content.row.styles
    hovered: content.row.hoveredConversationId !== "" && content.row.hoveredConversationId === content.row.conversationId
    onOpened: id => content.row.opened(id)
    onMenuRequested: (id, scenePoint) => content.row.menuRequested(id, scenePoint)
}
