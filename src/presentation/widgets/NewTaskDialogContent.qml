import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// The new-task dialog's content: the title (focused) and the priority, one
// digit from 1 to 5 (3 when left empty). Enter anywhere confirms; the
// request takes the first confirmation of the opening only.
FocusScope {
    id: content
    required property NewTaskDialogRequest request
    required property AppThemeState theme

    implicitHeight: column.implicitHeight

    function confirm() {
        if (priorityField.text === "")
            priorityField.text = content.request.defaultPriorityText
        content.request.confirm(titleField.text, priorityField.text)
    }

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            content.confirm()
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
            spacing: 12

            Column {
                width: parent.width
                spacing: 4
                Text {
                    text: content.request.titleLabel
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: content.theme.onSurfaceVariant
                }
                TextField {
                    id: titleField
                    objectName: "newTaskTitleField"
                    width: parent.width
                    focus: true
                    selectByMouse: true
                    activeFocusOnTab: true
                    KeyNavigation.tab: priorityField
                    onAccepted: content.confirm()
                    TextFieldContextMenu { target: titleField; theme: content.theme }
                }
            }

            Column {
                width: parent.width
                spacing: 4
                Text {
                    text: content.request.priorityLabel
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: content.theme.onSurfaceVariant
                }
                TextField {
                    id: priorityField
                    objectName: "newTaskPriorityField"
                    width: parent.width
                    text: content.request.defaultPriorityText
                    maximumLength: 1
                    inputMethodHints: Qt.ImhDigitsOnly
                    validator: PriorityRangeValidator {}
                    selectByMouse: true
                    activeFocusOnTab: true
                    KeyNavigation.backtab: titleField
                    onAccepted: content.confirm()
                    onActiveFocusChanged: {
                        if (activeFocus) {
                            // After this frame, so the click or Tab that focused it does not undo it.
                            selectAllTimer.restart()
                        } else if (text === "") {
                            text = content.request.defaultPriorityText
                        }
                    }
                    Timer {
                        id: selectAllTimer
                        interval: 0
                        onTriggered: if (priorityField.activeFocus) priorityField.selectAll()
                    }
                    TextFieldContextMenu { target: priorityField; theme: content.theme }
                }
                Text {
                    text: content.request.priorityHelp
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: content.theme.onSurfaceVariant
                }
            }
        }

        DialogButtonRow {
            width: parent.width
            request: content.request
            theme: content.theme
            onPressed: (index) => index === 1 ? content.confirm() : content.request.pressButton(index)
        }
    }

    Component.onCompleted: titleField.forceActiveFocus()
}
