pragma ComponentBehavior: Bound

import QtQuick
import Corvane.App

// One column of the guide: its sections, 12 px apart, top-aligned.
Column {
    id: column
    required property var modelData
    required property workspaceShortcutGuideStyle style

    spacing: 12

    Repeater {
        model: column.modelData
        delegate: WorkspaceShortcutSectionGroup {
            width: column.width
            style: column.style
        }
    }
}
