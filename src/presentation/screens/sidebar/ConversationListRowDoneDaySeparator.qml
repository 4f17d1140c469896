import QtQuick
import Corvane.App

// The list row's separator of a day of done tasks.
ConversationDoneDaySeparator {
    id: content
    required property ConversationListRowView row

    dayKey: content.row.dayKey
    label: content.row.label
    count: content.row.count
    collapsed: content.row.collapsed
    extent: content.row.extent
    theme: content.row.theme
    onToggled: dayKey => content.row.dayToggled(dayKey)
}
