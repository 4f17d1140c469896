import QtQuick
import Corvane.App

// The task's notes in the timeline: links open on a click, the text can be
// selected, and a double click anywhere on the card edits the notes. Its
// height is the one DialogTimelineLayoutMetrics computes for the notes.
ConversationNotesCardRegion {
    id: notesCard
    required property AppThemeState theme
    required property DialogCardServices services
    required property string notes
    required property var highlights

    signal openLink(string url)
    signal edit()

    objectName: "conversationNotesCard"
    implicitHeight: box.y + box.height + DialogCardLayout.notesPaddingBottom
    height: implicitHeight
    onDoubleClicked: notesCard.edit()

    AppSurface {
        anchors.fill: parent
        radius: 14
        color: notesCard.theme.notesCard.cardSurface
        hasBorder: true
        borderColor: notesCard.theme.notesCard.cardBorder
        shadowColor: notesCard.theme.notesCard.cardShadow
        shadowBlur: 10
        shadowOffsetY: 3
    }
    Item {
        id: header
        x: DialogCardLayout.notesPaddingH
        y: DialogCardLayout.notesPaddingTop
        width: notesCard.width - 2 * DialogCardLayout.notesPaddingH
        height: Math.max(title.implicitHeight, DialogCardLayout.notesTitleMinHeight)
        Rectangle {
            id: chip
            anchors.verticalCenter: parent.verticalCenter
            width: 22
            height: 22
            radius: 7
            color: notesCard.theme.notesCard.iconBadgeBackground
            Text {
                anchors.centerIn: parent
                text: "\u270E"
                color: notesCard.theme.notesCard.iconColor
                font.pixelSize: 12
            }
        }
        DialogCardText {
            id: title
            anchors.left: chip.right
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: implicitWidth
            height: implicitHeight
            theme: notesCard.theme
            role: DialogCardText.NotesTitle
            text: "Task notes"
            color: notesCard.theme.notesCard.titleColor
            selectable: false
        }
    }
    Rectangle {
        id: box
        objectName: "conversationNotesBox"
        x: DialogCardLayout.notesPaddingH
        y: header.y + header.height + DialogCardLayout.sectionGap
        width: notesCard.width - 2 * DialogCardLayout.notesPaddingH
        height: body.height + 2 * DialogCardLayout.notesBoxPaddingV
        radius: 10
        color: notesCard.theme.notesCard.bodyBackground
        border.color: notesCard.theme.notesCard.bodyBorder
        Rectangle {
            x: 8
            y: DialogCardLayout.notesBoxPaddingV
            width: 3
            height: body.height
            radius: 1.5
            color: notesCard.theme.notesCard.railColor
        }
        DialogCardText {
            id: body
            objectName: "conversationNotesText"
            x: DialogCardLayout.notesBoxPaddingLeft
            y: DialogCardLayout.notesBoxPaddingV
            width: Math.max(box.width - DialogCardLayout.notesBoxPaddingLeft - DialogCardLayout.notesBoxPaddingRight, 1)
            height: implicitHeight
            theme: notesCard.theme
            role: DialogCardText.NotesBody
            detectLinks: true
            text: notesCard.notes
            highlights: notesCard.highlights
            color: notesCard.theme.notesCard.textColor
            linkColor: notesCard.theme.primary
            onClicked: (offset, link) => { if (link !== "") notesCard.openLink(link) }
        }
    }
}
