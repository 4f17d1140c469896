import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Corvane.App

// The layer every workspace menu opens in, over the whole window: a
// transparent barrier without transitions. A tap outside the card closes
// the menu without a choice, a right press also reaches what lies beneath
// once the menu is gone, and Escape closes it. The bulk menu lets presses
// outside it through instead.
Item {
    id: menuLayer
    required property WorkspaceMenuHost host
    required property AppThemeState theme
    required property StatusColorVisuals statusColors

    readonly property WorkspaceMenuRequest request: host.current
    readonly property bool modalMenu: request !== null && !request.passesOutsidePresses

    function sync() {
        if (menuLayer.modalMenu) {
            bulkPopup.close()
            barrier.open()
        } else if (menuLayer.request !== null) {
            barrier.close()
            bulkPopup.open()
        } else {
            barrier.close()
            bulkPopup.close()
        }
    }

    Connections {
        target: menuLayer.host
        function onCurrentChanged() { menuLayer.sync() }
    }
    Component.onCompleted: sync()

    Popup {
        id: barrier
        objectName: "workspaceMenuLayer"
        parent: T.Overlay.overlay
        x: 0
        y: 0
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        padding: 0
        modal: true
        dim: false
        focus: true
        enter: null
        exit: null
        closePolicy: Popup.CloseOnEscape
        background: Item {}
        onClosed: if (menuLayer.modalMenu) menuLayer.host.dismissCurrent()

        // The layer needs its own id (the right press maps through it), so the
        // content item is made at once rather than deferred.
        contentItem: Item { // qmllint disable deferred-property-id
            id: barrierContent
            focus: true
            Accessible.name: menuLayer.request ? menuLayer.request.barrierLabel : ""

            MouseArea {
                objectName: "workspaceMenuBarrier"
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                onPressed: (mouse) => {
                    if (mouse.button === Qt.RightButton)
                        menuLayer.host.dismissWithSecondaryPress(barrierContent, barrierContent.mapToItem(null, mouse.x, mouse.y))
                }
                onClicked: (mouse) => {
                    if (mouse.button === Qt.LeftButton)
                        menuLayer.host.dismissCurrent()
                }
            }

            Loader {
                anchors.fill: parent
                focus: true
                active: menuLayer.modalMenu
                sourceComponent: !menuLayer.request ? null
                                 : menuLayer.request.kind === WorkspaceMenuRequest.ConversationMenu ? conversationMenu
                                 : menuLayer.request.kind === WorkspaceMenuRequest.DialogStatusMenu ? dialogStatusMenu
                                 : menuLayer.request.kind === WorkspaceMenuRequest.DialogReorderMenu ? dialogReorderMenu
                                 : dropdown
            }
        }
    }

    Component {
        id: dropdown
        Item {
            id: dropdownRoot
            readonly property AnchoredDropdownRequest dropdownRequest: menuLayer.request ? menuLayer.request.asDropdown : null // qmllint disable unqualified
            readonly property rect cardRect: dropdownRequest ? dropdownRequest.cardRect(width, height) : Qt.rect(0, 0, 0, 0)
            MenuCard {
                objectName: dropdownRoot.dropdownRequest ? dropdownRoot.dropdownRequest.menuKey : "" // qmllint disable unqualified
                theme: menuLayer.theme // qmllint disable unqualified
                x: dropdownRoot.cardRect.x // qmllint disable unqualified
                y: dropdownRoot.cardRect.y // qmllint disable unqualified
                width: dropdownRoot.cardRect.width // qmllint disable unqualified
                height: dropdownRoot.cardRect.height // qmllint disable unqualified

                Loader {
                    anchors.fill: parent
                    focus: true
                    active: dropdownRoot.dropdownRequest !== null // qmllint disable unqualified
                    sourceComponent: dropdownRoot.dropdownRequest && dropdownRoot.dropdownRequest.content // qmllint disable unqualified
                                     ? dropdownRoot.dropdownRequest.content : entryList // qmllint disable unqualified
                    onLoaded: {
                        if (dropdownRoot.dropdownRequest.content) { // qmllint disable unqualified
                            item.request = dropdownRoot.dropdownRequest // qmllint disable unqualified
                            item.theme = menuLayer.theme // qmllint disable unqualified
                        }
                    }
                }
            }
            Component {
                id: entryList
                AnchoredDropdownList {
                    request: dropdownRoot.dropdownRequest // qmllint disable unqualified
                    theme: menuLayer.theme // qmllint disable unqualified
                }
            }
        }
    }

    Component {
        id: conversationMenu
        ConversationContextMenu {
            request: menuLayer.request ? menuLayer.request.asConversationMenu : null // qmllint disable unqualified
            theme: menuLayer.theme // qmllint disable unqualified
            statusColors: menuLayer.statusColors // qmllint disable unqualified
        }
    }

    Component {
        id: dialogStatusMenu
        DialogStatusMenu {
            request: menuLayer.request ? menuLayer.request.asDialogStatusMenu : null // qmllint disable unqualified
            theme: menuLayer.theme // qmllint disable unqualified
            statusColors: menuLayer.statusColors // qmllint disable unqualified
        }
    }

    Component {
        id: dialogReorderMenu
        DialogReorderMenu {
            request: menuLayer.request ? menuLayer.request.asDialogReorderMenu : null // qmllint disable unqualified
            theme: menuLayer.theme // qmllint disable unqualified
        }
    }

    Popup {
        id: bulkPopup
        objectName: "workspaceBulkMenuLayer"
        readonly property DateGroupBulkMenuRequest bulkRequest: menuLayer.request ? menuLayer.request.asBulkMenu : null
        readonly property rect cardRect: bulkRequest && parent ? bulkRequest.cardRect(parent.width, parent.height)
                                                               : Qt.rect(0, 0, 0, 0)
        parent: T.Overlay.overlay
        x: cardRect.x
        y: cardRect.y
        width: cardRect.width
        height: cardRect.height
        padding: 0
        modal: false
        dim: false
        focus: true
        enter: null
        exit: null
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: Item {}
        onClosed: if (bulkRequest) menuLayer.host.dismissCurrent()

        contentItem: Loader {
            active: bulkPopup.bulkRequest !== null
            sourceComponent: DateGroupBulkMenu {
                request: bulkPopup.bulkRequest // qmllint disable unqualified
                theme: menuLayer.theme // qmllint disable unqualified
            }
        }
    }
}
