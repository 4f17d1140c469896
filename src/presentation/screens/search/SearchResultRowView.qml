import QtQuick
import Corvane.App

// One row of the sidebar's search results at its computed extent: a hit's
// tile (with 6 px below), a section header or one of the task list's
// separators. Nearly every row is a hit, so the row is the tile itself and
// takes the model's roles as its own properties; the other kinds load their
// view only when the row is one of them.
SearchTile {
    id: row
    required property string kind
    required property string countText
    required property int count
    required property bool collapsed
    required property string dayKey
    required property string label
    required property real extent
    required property real padTop
    signal statusToggled(string status)
    signal dayToggled(string dayKey)

    showsTile: kind === "task" || kind === "snippet"
    // A tile starts at its row's top (only headers have a padding above).
    height: showsTile ? extent - padTop - 6 : extent

    Loader {
        active: !row.showsTile
        y: row.padTop
        width: row.width
        height: row.extent - row.padTop
        sourceComponent: row.kind === "header" ? headerComponent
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
