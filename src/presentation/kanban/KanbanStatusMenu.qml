pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// The status picker's menu: eight shortcut chips above one checkable row
// per status. The menu layer hands it the request and the theme once made.
FocusScope {
    id: menu
    property WorkspaceMenuRequest request: null
    property AppThemeState theme: null
    required property WorkspaceBoardState board
    required property StatusColorVisuals statusColors
    // The chips' font, the one the board measures to place the menu.
    required property font chipFont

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
                onClicked: menu.board.applyStatusShortcut(modelData.id)
                Keys.onReturnPressed: clicked()
                Keys.onPressed: (event) => menu.closeOnChord(event)
                Component.onCompleted: if (index === 0 && menu.board.statusMenuFocusFirst) forceActiveFocus()
                background: Rectangle {
                    radius: height / 2
                    color: chip.modelData.active ? menu.theme.tokens.activeFilterBackground : "transparent"
                    border.width: chip.activeFocus ? 2 : 1
                    border.color: chip.modelData.active ? menu.theme.tokens.activeFilterBorder : menu.theme.outlineVariant
                }
                contentItem: Text {
                    text: chip.modelData.label
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font: menu.chipFont
                    color: chip.modelData.active ? menu.theme.tokens.activeFilterForeground : menu.theme.primary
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
                // The linter of Qt 6.4 misses that a QStringList is an array here.
                readonly property bool checkedRow: menu.board.selectedStatuses.indexOf(modelData) >= 0 // qmllint disable type
                objectName: "conversation-status-filter-item-" + modelData
                focusPolicy: Qt.StrongFocus
                width: parent.width
                height: 36
                hoverEnabled: true
                onClicked: menu.board.toggleStatus(modelData)
                Keys.onReturnPressed: clicked()
                Keys.onSpacePressed: clicked()
                Keys.onPressed: (event) => menu.closeOnChord(event)
                background: Rectangle {
                    color: statusRow.hovered || statusRow.activeFocus ? Qt.alpha(menu.theme.onSurface, 0.06) : "transparent"
                }
                contentItem: Item {
                    Rectangle {
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        width: 10
                        height: 10
                        radius: 5
                        color: menu.statusColors.revision >= 0 ? menu.board.statusAccent(menu.statusColors, statusRow.modelData) : "transparent"
                    }
                    Text {
                        x: 32
                        anchors.verticalCenter: parent.verticalCenter
                        text: statusRow.modelData
                        color: menu.theme.onSurface
                        font.pixelSize: 13
                    }
                    Text {
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        text: statusRow.checkedRow ? "\u2611" : "\u2610"
                        color: statusRow.checkedRow ? menu.theme.primary : menu.theme.onSurfaceVariant
                        font.pixelSize: 18
                    }
                }
            }
        }
    }
}
