import QtQuick
import Corvane.App

// A question's content: the title, the message (selectable, to copy) and
// the buttons.
Column {
    id: content
    required property WorkspaceDialogRequest request
    required property AppThemeState theme

    spacing: 16
    Text {
        objectName: "workspaceDialogTitle"
        width: parent.width
        text: content.request ? content.request.title : ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 22
        color: content.theme.onSurface
    }
    TextEdit {
        objectName: "workspaceDialogMessage"
        width: parent.width
        text: content.request ? content.request.message : ""
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        readOnly: true
        selectByMouse: true
        font.pixelSize: 14
        color: content.theme.onSurfaceVariant
    }
    DialogButtonRow {
        width: parent.width
        request: content.request
        theme: content.theme
        onPressed: (index) => content.request.pressButton(index)
    }
}
