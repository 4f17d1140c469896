import QtQuick
import Corvane.App

// One prompt of the selected task.
AppSurface {
    id: card
    required property string dialogId
    required property string text
    required property string statusLabel
    required property AppThemeState theme
    property string editingId: ""
    signal chosen(string id)

    readonly property bool editing: dialogId === editingId
    objectName: "promptCard_" + dialogId
    height: body.implicitHeight + status.implicitHeight + 24
    radius: 12
    color: editing ? Qt.alpha(theme.primary, 0.10) : theme.surfaceContainerLow
    borderColor: editing ? theme.primary : theme.outlineVariant
    hasBorder: true

    TapHandler { onTapped: card.chosen(card.dialogId) }

    Text {
        id: status
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 8
        text: card.statusLabel
        color: card.theme.onSurfaceVariant
        font.pixelSize: 11
    }
    Text {
        id: body
        objectName: "promptCardBody"
        anchors.left: parent.left
        anchors.right: status.left
        anchors.top: parent.top
        anchors.margins: 10
        // Tab stops every 4 columns, as in the composer.
        text: card.text !== "" ? AppFonts.withTabStops(card.text) : "(empty prompt)"
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: 6
        elide: Text.ElideRight
        color: card.theme.onSurface
        font.pixelSize: 13
    }
}
