import QtQuick
import Corvane.App

// One row of the sidebar's search results at its computed extent: a section
// header, a hit's tile (with 6 px below) or one of the task list's separators.
Item {
    id: row
    required property string kind
    required property string key
    required property string title
    required property string countText
    required property string preview
    required property var titleHighlights
    required property var previewHighlights
    required property string trailingLabel
    required property bool hasMetadata
    required property string activityLabel
    required property int priority
    required property color priorityColor
    required property bool showPriorityNumber
    required property string status
    required property bool pinned
    required property bool hasMenu
    required property int count
    required property bool collapsed
    required property string dayKey
    required property string label
    required property real extent
    required property real padTop
    required property real titleRowHeight
    required property AppThemeState theme
    required property StatusColorVisuals statusColors
    required property var styles
    signal activated(string key)
    signal menuRequested(string key, point scenePoint)
    signal statusToggled(string status)
    signal dayToggled(string dayKey)

    height: extent

    Loader {
        y: row.padTop
        width: row.width
        height: row.kind === "task" || row.kind === "snippet" ? row.extent - row.padTop - 6 : row.extent - row.padTop
        sourceComponent: row.kind === "header" ? headerComponent
                       : row.kind === "task" || row.kind === "snippet" ? tileComponent
                       : row.kind === "status" ? statusComponent
                       : row.kind === "priority" ? priorityComponent : doneDayComponent
    }

    // The components read the row's own properties (Qt 6.4's qmllint takes them for another scope).
    // qmllint disable unqualified
    Component {
        id: headerComponent
        SearchResultsSectionHeader {
            title: row.title
            countText: row.countText
            theme: row.theme
        }
    }
    Component {
        id: tileComponent
        SearchTile {
            key: row.key
            title: row.title
            preview: row.preview
            titleHighlights: row.titleHighlights
            previewHighlights: row.previewHighlights
            trailingLabel: row.trailingLabel
            hasMetadata: row.hasMetadata
            activityLabel: row.activityLabel
            priority: row.priority
            priorityColor: row.priorityColor
            showPriorityNumber: row.showPriorityNumber
            status: row.status
            pinned: row.pinned
            hasMenu: row.hasMenu
            titleRowHeight: row.titleRowHeight
            theme: row.theme
            statusColors: row.statusColors
            styles: row.styles
            onActivated: key => row.activated(key)
            onMenuRequested: (key, scenePoint) => row.menuRequested(key, scenePoint)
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
