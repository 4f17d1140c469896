pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// The status filter menu's content, inside the menu layer's card: the quick
// choices as pills in runs, then one row per status with its dot and check
// box. Down and Up move through them; Escape and the chord that opened the
// menu close it.
FocusScope {
    id: menu
    // Set by the menu layer once loaded.
    property StatusFilterMenuRequest request: null
    property AppThemeState theme: null

    StatusColorVisuals { id: menuStatusColors }

    function moveFocus(forward) {
        const next = menu.nextItemInFocusChain(forward)
        if (next)
            next.forceActiveFocus(Qt.TabFocusReason)
    }

    Keys.onPressed: (event) => {
        if (!menu.request)
            return
        if (menu.request.isCloseKey(event.key, event.modifiers)) {
            menu.request.dismiss()
            event.accepted = true
        } else if (event.key === Qt.Key_Down) {
            menu.moveFocus(true)
            event.accepted = true
        } else if (event.key === Qt.Key_Up) {
            menu.moveFocus(false)
            event.accepted = true
        }
    }

    Column {
        y: 6
        width: parent.width
        visible: menu.request !== null && menu.theme !== null

        Flow {
            x: 12
            width: parent.width - 24
            topPadding: 8
            bottomPadding: 8
            spacing: 6
            Repeater {
                model: menu.request ? menu.request.shortcuts : []
                delegate: AbstractButton {
                    id: chip
                    required property var modelData
                    required property int index
                    objectName: "conversation-status-filter-shortcut-" + modelData.id
                    width: modelData.width
                    height: menu.request.chipHeight
                    focusPolicy: Qt.StrongFocus
                    readonly property bool active: modelData.active
                    Component.onCompleted: {
                        if (index === 0 && menu.request.focusFirstOption)
                            chip.forceActiveFocus()
                    }
                    Keys.onReturnPressed: chip.clicked()
                    Keys.onEnterPressed: chip.clicked()
                    onClicked: menu.request.applyShortcut(modelData.id)
                    contentItem: Text {
                        text: chip.modelData.label
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font: chip.active ? menu.request.activeChipFont : menu.request.chipFont
                        color: chip.active ? menu.theme.tokens.activeFilterForeground : menu.theme.primary
                    }
                    background: Rectangle {
                        radius: height / 2
                        color: chip.active ? menu.theme.tokens.activeFilterBackground
                                           : (chip.visualFocus || chip.activeFocus || chip.hovered
                                              ? Qt.rgba(menu.theme.primary.r, menu.theme.primary.g, menu.theme.primary.b, 0.1)
                                              : "transparent")
                        border.width: 1
                        border.color: chip.active ? menu.theme.tokens.activeFilterBorder : menu.theme.outlineVariant
                    }
                }
            }
        }

        Repeater {
            model: menu.request ? menu.request.statuses : []
            delegate: AbstractButton {
                id: row
                required property string modelData
                // A QStringList is a JS array here; qmllint 6.4 does not know its methods.
                readonly property bool checkedStatus: menu.request.selectedStatuses.indexOf(modelData) >= 0 // qmllint disable type
                objectName: "conversation-status-filter-item-" + modelData
                width: 220
                height: 36
                focusPolicy: Qt.StrongFocus
                hoverEnabled: true
                Keys.onReturnPressed: row.clicked()
                Keys.onEnterPressed: row.clicked()
                onClicked: menu.request.toggleStatus(modelData)
                background: Rectangle {
                    color: row.activeFocus || row.hovered
                           ? Qt.rgba(menu.theme.onSurface.r, menu.theme.onSurface.g, menu.theme.onSurface.b, 0.06)
                           : "transparent"
                }
                contentItem: Item {
                    ConversationStatusDot {
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        status: row.modelData
                        statusColors: menuStatusColors
                        size: 10
                    }
                    Text {
                        x: 32
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.modelData
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        color: menu.theme.onSurface
                    }
                    SidebarGlyph {
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        width: 18
                        height: 18
                        kind: row.checkedStatus ? "checkBoxChecked" : "checkBox"
                        color: row.checkedStatus ? menu.theme.primary : menu.theme.onSurfaceVariant
                    }
                }
            }
        }
    }
}
