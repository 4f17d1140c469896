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
        leading: Component {
            KanbanStatusFilterGlyph {
                boardState: picker.boardState // qmllint disable unqualified
                statusColors: picker.statusColors // qmllint disable unqualified
                theme: picker.theme // qmllint disable unqualified
            }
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

    Component {
        id: statusMenu
        FocusScope {
            id: menu
            property WorkspaceMenuRequest request: null
            property AppThemeState theme: null
            readonly property WorkspaceBoardState board: picker.boardState // qmllint disable unqualified

            function closeOnChord(event) {
                const primary = event.modifiers & (Qt.ControlModifier | Qt.MetaModifier)
                if (event.key === Qt.Key_Escape || (primary && event.key === Qt.Key_3)) {
                    menu.request.dismiss()
                    event.accepted = true
                } else if (event.key === Qt.Key_Down) {
                    nextItemInFocusChain(true).forceActiveFocus()
                    event.accepted = true
                } else if (event.key === Qt.Key_Up) {
                    nextItemInFocusChain(false).forceActiveFocus()
                    event.accepted = true
                }
            }
            Keys.onPressed: (event) => menu.closeOnChord(event)

            Flow {
                id: chips
                x: 12
                y: 8
                width: parent.width - 24
                spacing: 6
                Repeater {
                    model: menu.board.statusShortcuts
                    delegate: AbstractButton {
                        id: chip
                        required property var modelData
                        required property int index
                        objectName: "conversation-status-filter-shortcut-" + modelData.id
                        focusPolicy: Qt.StrongFocus
                        height: contentItem.implicitHeight + 8
                        width: contentItem.implicitWidth + 16
                        onClicked: menu.board.applyStatusShortcut(modelData.id) // qmllint disable unqualified
                        Keys.onReturnPressed: clicked()
                        Keys.onPressed: (event) => menu.closeOnChord(event) // qmllint disable unqualified
                        Component.onCompleted: if (index === 0 && menu.board.statusMenuFocusFirst) forceActiveFocus() // qmllint disable unqualified
                        background: Rectangle {
                            radius: height / 2
                            color: chip.modelData.active ? menu.theme.tokens.activeFilterBackground : "transparent" // qmllint disable unqualified
                            border.width: chip.activeFocus ? 2 : 1
                            border.color: chip.modelData.active ? menu.theme.tokens.activeFilterBorder : menu.theme.outlineVariant // qmllint disable unqualified
                        }
                        contentItem: Text {
                            text: chip.modelData.label
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            font: chipFontProbe.font // qmllint disable unqualified
                            color: chip.modelData.active ? menu.theme.tokens.activeFilterForeground : menu.theme.primary // qmllint disable unqualified
                        }
                    }
                }
            }
            Column {
                anchors.top: chips.bottom
                anchors.topMargin: 8
                width: parent.width
                Repeater {
                    model: ["DRAFT", "OPEN", "EXECUTING", "DONE", "REJECTED"]
                    delegate: AbstractButton {
                        id: statusRow
                        required property string modelData
                        readonly property bool checkedRow: menu.board.selectedStatuses.indexOf(modelData) >= 0 // qmllint disable unqualified
                        objectName: "conversation-status-filter-item-" + modelData
                        focusPolicy: Qt.StrongFocus
                        width: parent.width // qmllint disable unqualified
                        height: 36
                        hoverEnabled: true
                        onClicked: menu.board.toggleStatus(modelData) // qmllint disable unqualified
                        Keys.onReturnPressed: clicked()
                        Keys.onSpacePressed: clicked()
                        Keys.onPressed: (event) => menu.closeOnChord(event) // qmllint disable unqualified
                        background: Rectangle {
                            color: statusRow.hovered || statusRow.activeFocus ? Qt.alpha(menu.theme.onSurface, 0.06) : "transparent" // qmllint disable unqualified
                        }
                        contentItem: Item {
                            Rectangle {
                                x: 12
                                anchors.verticalCenter: parent.verticalCenter
                                width: 10
                                height: 10
                                radius: 5
                                color: picker.statusColors.revision >= 0 ? menu.board.statusAccent(picker.statusColors, statusRow.modelData) : "transparent" // qmllint disable unqualified
                            }
                            Text {
                                x: 32
                                anchors.verticalCenter: parent.verticalCenter
                                text: statusRow.modelData
                                color: menu.theme.onSurface // qmllint disable unqualified
                                font.pixelSize: 13
                            }
                            Text {
                                anchors.right: parent.right
                                anchors.rightMargin: 12
                                anchors.verticalCenter: parent.verticalCenter
                                text: statusRow.checkedRow ? "\u2611" : "\u2610"
                                color: statusRow.checkedRow ? menu.theme.primary : menu.theme.onSurfaceVariant // qmllint disable unqualified
                                font.pixelSize: 18
                            }
                        }
                    }
                }
            }
        }
    }
}
