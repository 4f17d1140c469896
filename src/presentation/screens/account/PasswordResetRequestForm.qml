import QtQuick
import Corvane.App

// Asks for a reset code for the address in the e-mail field.
FocusScope {
    id: form
    objectName: "passwordResetRequestForm"
    required property SyncAccountScreenState account
    required property AppThemeState theme

    implicitHeight: column.implicitHeight
    // The first field takes the keys as the form appears.
    Component.onCompleted: emailField.input.forceActiveFocus()

    Column {
        id: column
        width: form.width
        spacing: 14

        SyncAccountTextField {
            id: emailField
            objectName: "passwordResetRequestEmailField"
            width: parent.width
            theme: form.theme
            label: "Email"
            glyph: "@"
            text: form.account.email
            errorText: form.account.emailError
            onEdited: value => form.account.email = value
            onSubmitted: form.account.submitResetRequestForm()
        }
        SyncAccountButton {
            objectName: "passwordResetRequestButton"
            width: parent.width
            theme: form.theme
            text: form.account.resetRequestButtonText
            glyph: "\u2709"
            busy: form.account.requestingResetCode
            enabled: !form.account.requestingResetCode && !form.account.resetLocked
            onClicked: form.account.submitResetRequestForm()
        }
        SyncAccountButton {
            objectName: "passwordResetRequestBackToLoginButton"
            theme: form.theme
            variant: "text"
            text: "Back to login"
            glyph: "\u2190"
            enabled: !form.account.requestingResetCode
            onClicked: form.account.backToLoginFromPasswordReset()
        }
    }
}
