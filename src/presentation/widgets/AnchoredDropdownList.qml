import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// The dropdown's rows in a scrolling column (6 px above and below). The
// row at the request's initial index takes the focus; a focused row is
// kept in the middle of the visible part.
Flickable {
    id: list
    required property AnchoredDropdownRequest request
    required property AppThemeState theme

    clip: true
    contentWidth: width
    contentHeight: column.height + 12
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { policy: list.contentHeight > list.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

    // The focused row is centred once the frame has laid it out.
    Timer {
        id: centreTimer
        interval: 0
        property Item row: null
        onTriggered: if (row) list.centre(row)
    }
    function centreAfterFrame(item) {
        centreTimer.row = item
        centreTimer.restart()
    }

    function centre(item) {
        const target = item.y + 6 + item.height / 2 - list.height / 2
        list.contentY = Math.max(0, Math.min(target, list.contentHeight - list.height))
    }

    Column {
        id: column
        y: 6
        width: list.width

        Repeater {
            id: rows
            model: list.request.entries
            delegate: MenuRow {
                id: entryRow
                required property var modelData
                required property int index
                objectName: modelData.key
                theme: list.theme // qmllint disable unqualified
                width: column.width // qmllint disable unqualified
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
                onActiveFocusChanged: if (activeFocus) list.centreAfterFrame(entryRow) // qmllint disable unqualified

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
        }
    }

    Component.onCompleted: {
        const index = request.initialFocusIndex
        if (index >= 0 && rows.itemAt(index))
            rows.itemAt(index).forceActiveFocus()
    }
}
