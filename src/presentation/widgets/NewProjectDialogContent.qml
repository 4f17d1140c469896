import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// The new-project dialog's content: the name field (focused) with its error
// once a blank name was submitted. Enter in the field, or Control/Command
// with Enter anywhere, creates; a failed create leaves the name here.
FocusScope {
    id: content
    required property NewProjectDialogRequest request
    required property AppThemeState theme

    implicitHeight: column.implicitHeight

    function create() { content.request.create(nameField.text) }

    RequiredTrimmedTextValidator {
        id: validator
        message: content.request.validationMessage
    }

    Connections {
        target: content.request
        function onFieldFocusRequested() { nameField.forceActiveFocus() }
    }

    Keys.onPressed: (event) => {
        if (content.request.isDialogSubmitKey(event.key, event.modifiers)) {
            content.create()
            event.accepted = true
        }
    }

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
            spacing: 4
            TextField {
                id: nameField
                objectName: "newProjectNameField"
                width: parent.width
                focus: true
                selectByMouse: true
                placeholderText: content.request.hint
                onAccepted: content.create()
                TextFieldContextMenu { target: nameField; theme: content.theme }
            }
            Text {
                objectName: "newProjectNameError"
                width: parent.width
                readonly property string error: validator.error(nameField.text, content.request.showValidation)
                visible: error !== ""
                text: error
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: content.theme.error
            }
        }

        DialogButtonRow {
            width: parent.width
            request: content.request
            theme: content.theme
            onPressed: (index) => index === 1 ? content.create() : content.request.pressButton(index)
        }
    }

    Component.onCompleted: nameField.forceActiveFocus()
}
