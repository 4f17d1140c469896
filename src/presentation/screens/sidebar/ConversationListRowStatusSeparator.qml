import QtQuick
import Corvane.App

// The list row's status separator.
ConversationStatusSeparator {
    id: content
    required property ConversationListRowView row

    status: content.row.status
    label: content.row.label
    count: content.row.count
    collapsed: content.row.collapsed
    extent: content.row.extent
    theme: content.row.theme
    statusColors: content.row.statusColors
    onToggled: status => content.row.statusToggled(status)
}
