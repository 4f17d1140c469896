import QtQuick
import Corvane.App

// "Tasks" or "Snippets" at the left, "3 found" at the right.
Item {
    id: header
    required property string title
    required property string countText
    required property AppThemeState theme

    objectName: "searchResultsHeader-" + title
    Text {
        objectName: "searchResultsHeaderTitle"
        anchors.left: parent.left
        anchors.leftMargin: 2
        text: header.title
        textFormat: Text.PlainText
        font.pixelSize: 14
        font.weight: Font.Medium
        color: header.theme.onSurfaceVariant
    }
    Text {
        objectName: "searchResultsHeaderCount"
        anchors.right: parent.right
        anchors.rightMargin: 2
        text: header.countText
        textFormat: Text.PlainText
        font.pixelSize: 14
        font.weight: Font.Medium
        color: header.theme.onSurfaceVariant
    }
}
