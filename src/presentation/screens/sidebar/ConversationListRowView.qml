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

    // Each kind's content is made from its file with this row, which it
    // reads: Qt 6.4's Loader cannot make a component bound to this file's
    // ids. A re-bound row may change its kind.
    Loader {
        width: row.width
        height: row.extent
        readonly property string file: row.kind === "task" ? "ConversationListRowTile.qml"
                                       : row.kind === "status" ? "ConversationListRowStatusSeparator.qml"
                                       : row.kind === "priority" ? "ConversationListRowPrioritySeparator.qml"
                                       : "ConversationListRowDoneDaySeparator.qml"
        onFileChanged: setSource(Qt.resolvedUrl(file), { row: row })
        Component.onCompleted: setSource(Qt.resolvedUrl(file), { row: row })
    }
}
