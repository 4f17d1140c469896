pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// The wallpaper menu: "None", then the sections (Abstract, Nature) that
// open and close, each row with its thumbnail. Down and Up move the focus
// along rows and headers, Enter and Space act like a tap, Escape closes the
// menu without a choice. The row the request names takes the focus.
FocusScope {
    id: menu
    property BackgroundImageMenuRequest request: null
    property AppThemeState theme: null

    focus: true

    function moveFocus(forward) {
        const current = menu.Window.activeFocusItem
        if (!current)
            return
        let next = current.nextItemInFocusChain(forward)
        // The chain wraps around the window: stay inside the menu.
        if (next && next !== current && menu.contains(next))
            next.forceActiveFocus()
    }
    function contains(item) {
        for (let p = item; p; p = p.parent) {
            if (p === menu)
                return true
        }
        return false
    }
    // The focused entry, kept in view while sections open and close around
    // it: their heights animate, so where it stands changes after it took
    // the focus.
    property Item revealed: null
    function reveal(item) {
        menu.revealed = item
        menu.scrollTo(item)
    }
    function scrollTo(item) {
        const top = item.mapToItem(column, 0, 0).y
        if (top < list.contentY)
            list.contentY = Math.max(0, top - 6)
        else if (top + item.height > list.contentY + list.height)
            list.contentY = Math.min(list.contentHeight - list.height, top + item.height - list.height + 6)
    }
    function focusInitial() {
        const target = findByName(column, menu.request ? menu.request.initialFocusKey : "")
        if (target) {
            target.forceActiveFocus()
            menu.reveal(target)
        }
    }
    function findByName(item, name) {
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findByName(item.children[i], name)
            if (found)
                return found
        }
        return null
    }
    // The rows are laid out once this frame is done.
    Timer {
        interval: 0
        running: menu.request !== null
        onTriggered: menu.focusInitial()
    }

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Down || event.key === Qt.Key_Up) {
            menu.moveFocus(event.key === Qt.Key_Down)
            event.accepted = true
        } else if (event.key === Qt.Key_Escape && menu.request) {
            menu.request.dismiss()
            event.accepted = true
        }
    }

    Flickable {
        id: list
        anchors.fill: parent
        anchors.margins: 6
        clip: true
        contentWidth: width
        contentHeight: column.height
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Column {
            id: column
            width: list.width - 8
            spacing: 0
            onHeightChanged: {
                if (menu.revealed && menu.revealed.activeFocus)
                    menu.scrollTo(menu.revealed)
            }

            BackgroundImageMenuRow {
                objectName: "drawerBackgroundImageMenuItem-none"
                width: column.width
                theme: menu.theme
                title: menu.request ? menu.request.noneTitle : ""
                description: menu.request ? menu.request.noneDescription : ""
                selected: menu.request ? menu.request.noneSelected : false
                onActivated: menu.request.chooseNone()
                onActiveFocusChanged: if (activeFocus) menu.reveal(this)
                EmptyBackgroundImageSwatch {
                    width: 38
                    height: 24
                    theme: menu.theme
                    selected: menu.request ? menu.request.noneSelected : false
                }
            }
            Item { width: 1; height: 6 }

            Repeater {
                model: menu.request ? menu.request.sections : []
                delegate: BackgroundImageDropdownSection {
                    id: sectionView
                    width: column.width
                    theme: menu.theme
                    expanded: menu.request.expandedSections.indexOf(sectionView.sectionData.slug) >= 0
                    onToggle: menu.request.toggleSection(sectionView.sectionData.slug)
                    onChosen: (slug) => menu.request.chooseImage(slug)
                    onRevealRequested: (item) => menu.reveal(item)
                }
            }
        }
    }
}
