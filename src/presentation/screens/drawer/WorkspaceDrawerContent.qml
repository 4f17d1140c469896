pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// What the drawer's panel holds once it first opens: its rows in a list
// that scrolls when they are taller than the window.
Flickable {
    id: content
    required property WorkspaceNavigationDrawer drawer

    objectName: "drawerContent"
    clip: true
    contentWidth: width
    contentHeight: rows.implicitHeight + 32
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { policy: content.contentHeight > content.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
    // A row taking the focus from the keyboard is scrolled into view.
    function reveal(item: Item) {
        const top = item.mapToItem(rows, 0, 0).y + rows.y
        if (top < content.contentY)
            content.contentY = Math.max(0, top - 8)
        else if (top + item.height > content.contentY + content.height)
            content.contentY = Math.min(content.contentHeight - content.height, top + item.height - content.height + 8)
    }

    Column {
        id: rows
        x: 16
        y: 16
        width: content.width - 32
        Repeater {
            model: content.drawer.drawerState.rows
            delegate: WorkspaceDrawerRowView {
                width: rows.width
                drawerState: content.drawer.drawerState
                theme: content.drawer.theme
                slideOffset: content.drawer.panelWidth * (1 - content.drawer.progress)
                onRevealRequested: (item) => content.reveal(item)
            }
        }
    }
}
