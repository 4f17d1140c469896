pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// Choosing the project to delete: the text, then one radio row per project
// (the first selected) in a list at most 240 px tall, then Cancel and Continue.
FocusScope {
    id: content
    required property ProjectDeletionSelectionRequest request
    required property AppThemeState theme

    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: parent.width
        spacing: 16

        Text {
            objectName: "workspaceDialogTitle"
            width: parent.width
            text: content.request.title
            textFormat: Text.PlainText
            font.pixelSize: 22
            color: content.theme.onSurface
        }

        Column {
            width: parent.width
            spacing: 12
            TextEdit {
                objectName: "workspaceDialogMessage"
                width: parent.width
                text: content.request.message
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                readOnly: true
                selectByMouse: true
                font.pixelSize: 14
                color: content.theme.onSurfaceVariant
            }
            ListView {
                id: options
                width: parent.width
                height: Math.min(contentHeight, 240)
                clip: true
                model: content.request.projects
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                delegate: RadioButton {
                    id: option
                    required property var modelData
                    objectName: "deleteProjectSelectionOption-" + modelData.projectId
                    width: options.width
                    leftPadding: 0
                    text: modelData.name
                    checked: content.request.selectedProjectId === modelData.projectId
                    onClicked: content.request.select(modelData.projectId)
                }
            }
        }

        DialogButtonRow {
            width: parent.width
            request: content.request
            theme: content.theme
            onPressed: (index) => content.request.pressButton(index)
        }
    }
}
