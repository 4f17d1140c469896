import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// The questions the screen's commands ask: choose and confirm a project to
// delete. Each answer goes back to the command.
Item {
    id: dialogs
    required property WorkspaceQuestions questions
    required property AppThemeState theme

    readonly property string question: questions.question

    Dialog {
        id: emptyDialog
        background: Rectangle {
            radius: 18
            color: dialogs.theme.surface
            border.color: dialogs.theme.outline
        }
        AppThemePalette {
            target: emptyDialog
            theme: dialogs.theme
        }
        objectName: "deleteProjectEmptyDialog"
        anchors.centerIn: parent
        modal: true
        visible: dialogs.question === "deleteProjectEmpty"
        title: "Delete project"
        Label { text: "No custom projects are available to delete." }
        standardButtons: Dialog.Close
        onRejected: dialogs.questions.answerQuestion(null)
        onAccepted: dialogs.questions.answerQuestion(null)
    }

    Dialog {
        id: chooseDialog
        background: Rectangle {
            radius: 18
            color: dialogs.theme.surface
            border.color: dialogs.theme.outline
        }
        AppThemePalette {
            target: chooseDialog
            theme: dialogs.theme
        }
        objectName: "deleteProjectChoiceDialog"
        anchors.centerIn: parent
        width: Math.min(420, dialogs.width - 40)
        modal: true
        visible: dialogs.question === "deleteProjectChoice"
        title: "Delete project"
        Column {
            width: Math.min(420, dialogs.width - 40) - 48
            spacing: 2
            Repeater {
                model: dialogs.questions.questionOptions
                delegate: ItemDelegate {
                    required property var modelData
                    objectName: "deleteProjectOption_" + modelData.projectId
                    width: Math.min(420, dialogs.width - 40) - 48 // qmllint disable unqualified
                    text: modelData.name
                    onClicked: dialogs.questions.answerQuestion(modelData.projectId) // qmllint disable unqualified
                }
            }
        }
        standardButtons: Dialog.Cancel
        onRejected: dialogs.questions.answerQuestion("")
    }

    Dialog {
        id: confirmDialog
        background: Rectangle {
            radius: 18
            color: dialogs.theme.surface
            border.color: dialogs.theme.outline
        }
        AppThemePalette {
            target: confirmDialog
            theme: dialogs.theme
        }
        objectName: "deleteProjectConfirmDialog"
        anchors.centerIn: parent
        width: Math.min(420, dialogs.width - 40)
        modal: true
        visible: dialogs.question === "deleteProjectConfirm"
        title: "Delete \u201C" + dialogs.questions.questionSubject + "\u201D?"
        Label {
            width: Math.min(420, dialogs.width - 40) - 48
            wrapMode: Text.WordWrap
            text: "The project and all of its tasks and prompts will be deleted."
        }
        standardButtons: Dialog.Cancel | Dialog.Ok
        Component.onCompleted: standardButton(Dialog.Ok).text = "Delete"
        onAccepted: dialogs.questions.answerQuestion(true)
        onRejected: dialogs.questions.answerQuestion(false)
    }
}
