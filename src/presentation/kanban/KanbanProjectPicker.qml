import QtQuick
import Corvane.App

// The board's project picker: the selected project's name on a toolbar
// button; its menu lists "All projects" and every project with counts.
KanbanToolbarLabeledControl {
    id: picker
    required property WorkspaceBoardState boardState

    label: "Project"

    function openMenu() {
        if (!button.visible || button.width <= 0)
            return
        const origin = button.mapToItem(null, 0, 0)
        picker.boardState.showProjectMenu(Qt.rect(origin.x, origin.y, button.width, button.height), projectRow)
    }

    KanbanToolbarMenuButton {
        id: button
        objectName: "workspaceKanbanProjectPicker"
        maxLabelWidth: 150
        theme: picker.theme
        label: picker.boardState.projectLabel
        leadingGlyph: "\u25A4"
        active: picker.boardState.projectSelected
        menuOpen: picker.boardState.projectPicker.menuOpen
        onClicked: picker.openMenu()
    }
    Component {
        id: projectRow
        KanbanProjectMenuRow {}
    }
    Connections {
        target: picker.boardState.projectPicker
        function onOpenRequested() { picker.openMenu() }
    }
    Component.onCompleted: boardState.projectPicker.attach()
    Component.onDestruction: boardState.projectPicker.detach()
}
