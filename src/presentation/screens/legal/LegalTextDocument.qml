import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// One legal document as carried, line breaks included, as one selectable
// text in a vertically scrolling area with its own scroll bar. The text is
// laid out once per width: scrolling only moves it.
Flickable {
    id: document
    required property string text
    required property AppThemeState theme

    readonly property real textWidth: Math.min(760, width - 48)

    contentWidth: width
    contentHeight: body.height + 48
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    ScrollBar.vertical: ScrollBar {
        objectName: "legalDocumentScrollBar"
        policy: ScrollBar.AlwaysOn
    }

    DismissibleSelectionArea {
        id: body
        objectName: "legalDocumentText"
        x: Math.max(24, (document.width - document.textWidth) / 2)
        y: 24
        width: document.textWidth
        height: implicitHeight
        text: document.text
        color: document.theme.onSurface
        font.pixelSize: 14
        lineHeight: 1.45
    }
}
