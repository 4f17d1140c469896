import QtQuick
import Corvane.App

// One row of the sidebar's task list at its computed top and extent: a task
// tile or one of the three separators, by the row's kind. The row's values
// are the C++ base type's members, written there by the list's model.
ConversationListRowItem {
    id: row
    required property AppThemeState theme
    required property StatusColorVisuals statusColors
    required property var styles
    // The task under the pointer, if any (the list follows the pointer).
    property string hoveredConversationId: ""
    signal opened(string conversationId)
    signal menuRequested(string conversationId, point scenePoint)
    signal statusToggled(string status)
    signal dayToggled(string dayKey)

    height: extent

    Loader {
        width: row.width
        height: row.extent
        sourceComponent: row.kind === "task" ? tileComponent
                       : row.kind === "status" ? statusComponent
                       : row.kind === "priority" ? priorityComponent : doneDayComponent
    }

    // The components read the row's own properties (Qt 6.4's qmllint takes them for another scope).
    // qmllint disable unqualified
    Component {
        id: tileComponent
        ConversationTile {
            conversationId: row.conversationId
            title: row.title
            status: row.status
            priority: row.priority
            pinned: row.pinned
            activityLabel: row.activityLabel
            hasPreview: row.hasPreview
            previewText: row.previewText
            titleHighlights: row.titleHighlights
            previewHighlights: row.previewHighlights
            conflictLabel: row.conflictLabel
            projectName: row.projectName
            openDialogCount: row.openDialogCount
            selected: row.selected
            showPreviews: row.showPreviews
            showProjectName: row.showProjectName
            showPriorityNumber: row.showPriorityNumber
            extent: row.extent
            titleRowHeight: row.titleRowHeight
            priorityColor: row.priorityColor
            theme: row.theme
            statusColors: row.statusColors
            styles: row.styles
            hovered: row.hoveredConversationId !== "" && row.hoveredConversationId === row.conversationId
            onOpened: id => row.opened(id)
            onMenuRequested: (id, scenePoint) => row.menuRequested(id, scenePoint)
        }
    }
    Component {
        id: statusComponent
        ConversationStatusSeparator {
            status: row.status
            label: row.label
            count: row.count
            collapsed: row.collapsed
            extent: row.extent
            theme: row.theme
            statusColors: row.statusColors
            onToggled: status => row.statusToggled(status)
        }
    }
    Component {
        id: priorityComponent
        ConversationPrioritySeparator {
            priority: row.priority
            priorityColor: row.priorityColor
            extent: row.extent
            theme: row.theme
        }
    }
    Component {
        id: doneDayComponent
        ConversationDoneDaySeparator {
            dayKey: row.dayKey
            label: row.label
            count: row.count
            collapsed: row.collapsed
            extent: row.extent
            theme: row.theme
            onToggled: dayKey => row.dayToggled(dayKey)
        }
    }
    // qmllint enable unqualified
}
