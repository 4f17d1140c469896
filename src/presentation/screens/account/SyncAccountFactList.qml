pragma ComponentBehavior: Bound

import QtQuick
import Corvane.App

// A card's facts, one line under another.
Column {
    id: list
    required property AppThemeState theme
    required property var facts

    spacing: 4
    Repeater {
        model: list.facts
        delegate: SyncAccountFactRow {
            width: list.width
            theme: list.theme
        }
    }
}
