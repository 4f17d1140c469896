pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// The library resolution dialog: title, why sync waits, the facts (account,
// both libraries' counts, cloud history), the choices and a closing note.
Column {
    id: content
    required property SyncRepairDialogRequest request
    required property AppThemeState theme

    spacing: 14

    Text {
        objectName: "workspaceDialogTitle"
        width: parent.width
        text: content.request.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 22
        color: content.theme.onSurface
    }
    Text {
        objectName: "syncRepairDialogText"
        width: parent.width
        text: content.request.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 14
        color: content.theme.onSurfaceVariant
    }
    Column {
        objectName: "syncRepairContextLines"
        width: parent.width
        spacing: 2
        visible: content.request.contextLines.length > 0
        Repeater {
            model: content.request.contextLines
            delegate: Text {
                id: line
                required property string modelData
                required property int index
                objectName: "syncRepairContextLine" + line.index
                width: content.width
                text: line.modelData
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: content.theme.onSurfaceVariant
            }
        }
    }
    Column {
        width: parent.width
        spacing: 8
        Repeater {
            model: content.request.choices
            delegate: SyncRepairChoiceButton {
                id: choiceButton
                required property syncRepairChoiceItem modelData
                required property int index
                width: content.width
                theme: content.theme
                title: choiceButton.modelData.title
                description: choiceButton.modelData.description
                filled: choiceButton.modelData.filled
                objectName: choiceButton.modelData.key
                onChosen: content.request.choose(choiceButton.index)
            }
        }
    }
    Text {
        objectName: "syncRepairClosingNote"
        width: parent.width
        text: content.request.closingNote
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: content.theme.onSurfaceVariant
    }
    DialogButtonRow {
        width: parent.width
        request: content.request
        theme: content.theme
        onPressed: (index) => content.request.pressButton(index)
    }
}
