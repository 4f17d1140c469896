import QtQuick
import Corvane.App

// The list row's priority separator.
ConversationPrioritySeparator {
    id: content
    required property ConversationListRowView row

    priority: content.row.priority
    priorityColor: content.row.priorityColor
    extent: content.row.extent
    theme: content.row.theme
}
