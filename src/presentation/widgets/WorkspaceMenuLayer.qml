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

        // Its children go into the popup's own content item.
        MouseArea {
            id: barrierArea
            objectName: "workspaceMenuBarrier"
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            Accessible.name: menuLayer.request ? menuLayer.request.barrierLabel : ""
            onPressed: (mouse) => {
                if (mouse.button === Qt.RightButton)
                    menuLayer.host.dismissWithSecondaryPress(barrierArea, barrierArea.mapToItem(null, mouse.x, mouse.y))
            }
            onClicked: (mouse) => {
                if (mouse.button === Qt.LeftButton)
                    menuLayer.host.dismissCurrent()
            }
        }

        // Each menu gets a content of its own, made with what its
        // required properties need: Qt 6.4's Loader cannot make a
        // component bound to this file's ids.
        Loader {
            id: menuContent
            anchors.fill: parent
            focus: true
            readonly property WorkspaceMenuRequest shownFor: menuLayer.modalMenu ? menuLayer.request : null
            onShownForChanged: show()
            Component.onCompleted: show()
            function show() {
                const shown = shownFor
                if (!shown)
                    setSource("")
                else if (shown.asConversationMenu)
                    setSource(Qt.resolvedUrl("ConversationContextMenu.qml"),
                              { request: shown.asConversationMenu, theme: menuLayer.theme,
                                statusColors: menuLayer.statusColors })
                else if (shown.asDialogStatusMenu)
                    setSource(Qt.resolvedUrl("DialogStatusMenu.qml"),
                              { request: shown.asDialogStatusMenu, theme: menuLayer.theme,
                                statusColors: menuLayer.statusColors })
                else if (shown.asDialogReorderMenu)
                    setSource(Qt.resolvedUrl("DialogReorderMenu.qml"),
                              { request: shown.asDialogReorderMenu, theme: menuLayer.theme })
                else
                    setSource(Qt.resolvedUrl("AnchoredDropdownCard.qml"),
                              { request: shown.asDropdown, theme: menuLayer.theme })
            }
        }
    }

    // The request never changes under a menu's content; the theme and the
    // status colours may, and follow here.
    Binding {
        target: menuContent.item
        property: "theme"
        value: menuLayer.theme
    }
    Binding {
        target: menuContent.item as ConversationContextMenu
        property: "statusColors"
        value: menuLayer.statusColors
    }
    Binding {
        target: menuContent.item as DialogStatusMenu
        property: "statusColors"
        value: menuLayer.statusColors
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
            readonly property DateGroupBulkMenuRequest shownFor: bulkPopup.bulkRequest
            onShownForChanged: show()
            Component.onCompleted: show()
            function show() {
                if (shownFor)
                    setSource(Qt.resolvedUrl("DateGroupBulkMenu.qml"), { request: shownFor, theme: menuLayer.theme })
                else
                    setSource("")
            }
        }
    }
    Binding {
        target: (bulkPopup.contentItem as Loader).item
        property: "theme"
        value: menuLayer.theme
    }
}
