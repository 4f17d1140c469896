import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// The board's status picker and its menu: eight shortcut chips above one
// checkable row per status. Rows keep the menu open and filter at once;
// a chip applies its set and closes the menu. Escape, Control+3 and
// Meta+3 close it.
KanbanToolbarLabeledControl {
    id: picker
    required property WorkspaceBoardState boardState
    required property StatusColorVisuals statusColors

    label: "Status"

    function openMenu(focusFirst) {
        if (!button.visible || button.width <= 0)
            return
        const origin = button.mapToItem(null, 0, 0)
        picker.boardState.showStatusMenu(Qt.rect(origin.x, origin.y, button.width, button.height),
                                         chipFontProbe.font, focusFirst, statusMenu)
    }

    KanbanToolbarMenuButton {
        id: button
        objectName: "workspaceKanbanStatusFilter"
        theme: picker.theme
        label: picker.boardState.statusButtonLabel
        active: !picker.boardState.allStatusesSelected || picker.boardState.statusPicker.menuOpen
        menuOpen: picker.boardState.statusPicker.menuOpen
        accentForeground: picker.theme.tokens.activeFilterForeground
        accentBackground: picker.theme.tokens.activeFilterBackground
        accentBorder: picker.theme.tokens.activeFilterBorder
        leading: KanbanStatusFilterGlyph {
            boardState: picker.boardState
            statusColors: picker.statusColors
            theme: picker.theme
        }
        onClicked: picker.openMenu(false)
        ToolTip.visible: hovered
        ToolTip.delay: 500
        ToolTip.text: picker.boardState.statusTooltip
    }
    // The chips' font, measured by the board to place the menu.
    Text {
        id: chipFontProbe
        visible: false
        font.pixelSize: 11
        font.weight: Font.DemiBold
    }
    Connections {
        target: picker.boardState.statusPicker
        function onOpenRequested(focusFirst) { picker.openMenu(focusFirst) }
    }
    Component.onCompleted: boardState.statusPicker.attach()
    Component.onDestruction: boardState.statusPicker.detach()

    // The menu layer's Loader makes this component, so it cannot be bound
    // to this file, and the menu cannot take the picker (each file would
    // name the other's type).
    Component {
        id: statusMenu
        KanbanStatusMenu { board: picker.boardState; statusColors: picker.statusColors; chipFont: chipFontProbe.font } // qmllint disable unqualified
    }
}
