import QtQuick
import Corvane.App

// A guide row for one item of a section.
WorkspaceShortcutGuideRow {
    id: itemRow
    required property workspaceShortcutGuideItem modelData

    objectName: "workspaceShortcutRow:" + modelData.id
    label: modelData.label
    chords: modelData.chords
    isEnabled: modelData.isEnabled
}
