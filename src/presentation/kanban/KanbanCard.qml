import QtQuick
import Corvane.App

// One task on the board: priority stripe, title (two lines at most), pin,
// saved time. A tap opens the task, a right press its menu; resting the
// pointer 350 ms asks for the hover hint. The column re-binds a card to
// another task rather than making a new one: it then shows that task's
// colours at once, as a new card would, and its hint starts over. The
// values and colours live in the C++ item, so a re-bind runs no script.
ConversationKanbanCardItem {
    id: card
    // The face's colour as shown (it animates on hover and selection).
    property alias color: face.color
    signal opened()
    signal menuRequested(point scenePoint)
    signal hintRequested()
    signal hintDismissed()

    hovered: hover.hovered
    hintPending: hintTimer.running
    onReboundUnderPointer: {
        card.hintDismissed()
        if (hover.hovered)
            hintTimer.restart()
    }
    onVisibleChanged: {
        if (!visible && (hintTimer.running || hover.hovered)) {
            hintTimer.stop()
            card.hintDismissed()
        }
    }
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.checked: selected

    Rectangle {
        id: face
        anchors.fill: parent
        radius: 16
        color: card.faceColor
        border.width: 1
        border.color: card.edgeColor
        Behavior on color {
            enabled: card.animates
            ColorAnimation { duration: 160; easing.type: Easing.OutCubic }
        }
    }

    // Placed by hand rather than by a Row with spacers (fewer items per
    // card): stripe, title, pin and saved time from left to right, the
    // saved time at the right margin, the title taking the rest.
    Rectangle {
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 4
        height: 26
        radius: 2
        color: card.accent
    }
    titleSpace: saved.x - 10 - (card.pinned ? 22 : 0) - titleText.x
    Text {
        id: titleText
        x: 26
        anchors.verticalCenter: parent.verticalCenter
        // Both handed over at once by the card (see its C++ item).
        width: card.shownTitleWidth
        objectName: "kanbanCardTitle"
        textFormat: Text.PlainText
        text: card.shownTitle
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        lineHeight: 1.2
        color: card.theme.onSurface
        font.pixelSize: 13
        font.bold: true
    }
    Text {
        visible: card.pinned
        x: saved.x - 10 - width
        anchors.verticalCenter: parent.verticalCenter
        width: 14
        text: "\u2726"
        color: card.accent
        font.pixelSize: 12
    }
    Text {
        id: saved
        x: card.width - 12 - implicitWidth
        anchors.verticalCenter: parent.verticalCenter
        textFormat: Text.PlainText
        text: card.savedAt
        color: card.theme.onSurfaceVariant
        font.pixelSize: 11
    }
    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
        onHoveredChanged: {
            if (hovered) {
                hintTimer.restart()
            } else {
                hintTimer.stop()
                card.hintDismissed()
            }
        }
    }
    Timer {
        id: hintTimer
        interval: 350
        onTriggered: card.hintRequested()
    }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onPressed: (mouse) => {
            if (mouse.button === Qt.RightButton) {
                card.menuRequested(card.mapToItem(null, mouse.x, mouse.y))
                mouse.accepted = true
            }
        }
        onClicked: (mouse) => { if (mouse.button === Qt.LeftButton) card.opened() }
    }
    Keys.onReturnPressed: card.opened()
    Keys.onSpacePressed: card.opened()
    Component.onDestruction: if (hintTimer.running || hover.hovered) card.hintDismissed()
}
