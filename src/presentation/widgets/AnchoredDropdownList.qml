import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// The dropdown's rows in a scrolling list (6 px above and below). Only the
// rows near the visible part are built, so a menu of hundreds of entries
// opens as fast as a short one; the list walks its rows itself (Up and Down
// wrap around), since rows out of view are not in the focus chain. The row
// at the request's initial index takes the focus; a focused row is kept in
// the middle of the visible part.
ListView {
    id: list
    required property AnchoredDropdownRequest request
    required property AppThemeState theme

    clip: true
    focus: true
    topMargin: 6
    bottomMargin: 6
    boundsBehavior: Flickable.StopAtBounds
    keyNavigationEnabled: false
    highlightFollowsCurrentItem: false
    // A few rows ahead each way keep wheel scrolling smooth; more would
    // only delay the first frame.
    cacheBuffer: request.itemHeight * 4
    model: request.entries
    ScrollBar.vertical: ScrollBar {
        policy: list.count * list.request.itemHeight + 12 > list.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
    }

    function centreCurrent() {
        if (currentIndex >= 0 && height > 0)
            positionViewAtIndex(currentIndex, ListView.Center)
    }
    function focusRow(index) {
        if (index < 0 || index >= count)
            return
        currentIndex = index
        centreCurrent()
        if (currentItem)
            currentItem.forceActiveFocus()
    }

    onHeightChanged: centreCurrent()

    Keys.onPressed: (event) => {
        if (count === 0)
            return
        if (event.key === Qt.Key_Down) {
            list.focusRow(currentIndex < 0 ? 0 : (currentIndex + 1) % count)
            event.accepted = true
        } else if (event.key === Qt.Key_Up) {
            list.focusRow(currentIndex <= 0 ? count - 1 : currentIndex - 1)
            event.accepted = true
        }
    }

    delegate: MenuRow {
        id: entryRow
        required property var modelData
        required property int index
        objectName: modelData.key
        walksFocusChain: false
        theme: list.theme // qmllint disable unqualified
        width: list.width // qmllint disable unqualified
        height: list.request.itemHeight // qmllint disable unqualified
        label: list.request.rowDelegate ? "" : modelData.label // qmllint disable unqualified
        onActivated: list.request.chooseEntry(index) // qmllint disable unqualified
        onDismissRequested: list.request.dismiss() // qmllint disable unqualified
        onOtherKey: (event) => {
            if (list.request.isDismissChord(event.key, event.modifiers)) { // qmllint disable unqualified
                list.request.dismiss() // qmllint disable unqualified
                event.accepted = true
            }
        }

        custom: Loader {
            width: entryRow.width - 24
            height: entryRow.height
            active: list.request.rowDelegate !== null // qmllint disable unqualified
            sourceComponent: list.request.rowDelegate // qmllint disable unqualified
            onLoaded: {
                item.entry = entryRow.modelData
                item.selected = entryRow.modelData.value === list.request.selectedValue // qmllint disable unqualified
                item.theme = list.theme // qmllint disable unqualified
            }
        }
    }

    Component.onCompleted: focusRow(request.initialFocusIndex)
}
