pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// The dropdown's rows in a scrolling list (6 px above and below). Only the
// rows in view are built, so a menu of hundreds of entries opens as fast as
// a short one; the list walks its rows itself (Up and Down wrap around),
// since rows out of view are not in the focus chain. The row at the
// request's initial index takes the focus; a focused row is kept in the
// middle of the visible part.
//
// A row is as few items as a menu row can be (it looks like MenuRow): the
// keys of the focused row reach the list's own handler, and a caller's row
// view is made with its entry already set, so its texts are laid out once.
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
    // Rows ahead of the view would be built before the menu's first frame.
    cacheBuffer: 0
    model: request.entryModel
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
        } else if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space)
                   && event.modifiers === Qt.NoModifier || event.key === Qt.Key_Enter) {
            if (currentItem && currentItem.activeFocus)
                list.request.chooseEntry(currentIndex)
            event.accepted = true
        } else if (event.key === Qt.Key_Escape) {
            list.request.dismiss()
            event.accepted = true
        } else if (list.request.isDismissChord(event.key, event.modifiers)) {
            list.request.dismiss()
            event.accepted = true
        }
    }

    delegate: FocusScope {
        id: entryRow
        required property anchoredDropdownMenuEntry entry
        required property string key
        required property string label
        required property bool selected
        required property int index
        objectName: key
        width: list.width
        height: list.request.itemHeight
        activeFocusOnTab: true
        // Tab moves the focus along the built rows: the keys follow it.
        onActiveFocusChanged: if (activeFocus) list.currentIndex = index

        Rectangle {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 4
            radius: 8
            color: list.theme.onSurface
            opacity: area.containsMouse || entryRow.activeFocus ? 0.08 : 0
        }

        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: list.request.chooseEntry(entryRow.index)
        }

        Component.onCompleted: {
            const view = list.request.rowDelegate
            if (view) {
                view.createObject(entryRow, {
                    x: 12,
                    width: Qt.binding(() => entryRow.width - 24),
                    height: Qt.binding(() => entryRow.height),
                    entry: entryRow.entry,
                    selected: entryRow.selected,
                    theme: list.theme
                })
            } else {
                plainLabel.createObject(entryRow, {
                    objectName: entryRow.objectName + "-label",
                    width: Qt.binding(() => entryRow.width - 24),
                    height: Qt.binding(() => entryRow.height),
                    text: entryRow.label
                })
            }
        }
    }

    Component {
        id: plainLabel
        Text {
            x: 12
            verticalAlignment: Text.AlignVCenter
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 14
            color: list.theme.onSurface
        }
    }

    Component.onCompleted: focusRow(request.initialFocusIndex)
}
