import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// The reset code from the e-mail and the new password, twice.
FocusScope {
    id: form
    objectName: "passwordResetConfirmForm"
    required property SyncAccountScreenState account
    required property AppThemeState theme

    implicitHeight: column.implicitHeight
    // The first field takes the keys as the form appears.
    Component.onCompleted: codeField.input.forceActiveFocus()

    Column {
        id: column
        width: form.width
        spacing: 14

        Text {
            objectName: "passwordResetEmailLabel"
            width: parent.width
            text: form.account.resetEmail
            textFormat: Text.PlainText
            wrapMode: Text.WrapAnywhere
            color: form.theme.onSurface
            font.pixelSize: 15
            font.weight: Font.Bold
        }
        SyncAccountTextField {
            id: codeField
            objectName: "passwordResetCodeField"
            width: parent.width
            theme: form.theme
            label: "Reset code"
            glyph: "#"
            digitsOnly: true
            text: form.account.resetCode
            errorText: form.account.resetCodeError
            onEdited: value => form.account.resetCode = value
            onSubmitted: form.account.confirmResetForm()
        }
        SyncAccountTextField {
            objectName: "passwordResetNewPasswordField"
            width: parent.width
            theme: form.theme
            label: "New password"
            glyph: "\u2022"
            masked: true
            text: form.account.newPassword
            errorText: form.account.newPasswordError
            onEdited: value => form.account.newPassword = value
            onSubmitted: form.account.confirmResetForm()
        }
        SyncAccountTextField {
            objectName: "passwordResetConfirmPasswordField"
            width: parent.width
            theme: form.theme
            label: "Confirm password"
            glyph: "\u2022"
            masked: true
            text: form.account.confirmPassword
            errorText: form.account.confirmPasswordError
            onEdited: value => form.account.confirmPassword = value
            onSubmitted: form.account.confirmResetForm()
        }
        SyncAccountButton {
            objectName: "passwordResetConfirmButton"
            width: parent.width
            theme: form.theme
            text: "Reset password"
            glyph: "\u21BB"
            busy: form.account.confirmingReset
            enabled: !form.account.confirmingReset && !form.account.requestingResetCode
            onClicked: form.account.confirmResetForm()
        }
        Row {
            width: parent.width
            spacing: 10
            SyncAccountButton {
                objectName: "passwordResetRequestNewCodeButton"
                width: parent.width - back.width - parent.spacing
                theme: form.theme
                variant: "outlined"
                text: form.account.requestNewCodeButtonText
                glyph: "\u21BB"
                busy: form.account.requestingResetCode
                enabled: !form.account.confirmingReset && !form.account.requestingResetCode
                         && !form.account.resetLocked
                onClicked: form.account.requestNewResetCodeForm()
            }
            SyncAccountButton {
                id: back
                objectName: "passwordResetBackToLoginButton"
                width: 54
                theme: form.theme
                variant: "outlined"
                glyph: "\u2190"
                enabled: !form.account.confirmingReset && !form.account.requestingResetCode
                ToolTip.visible: hovered
                ToolTip.text: "Back to login"
                onClicked: form.account.backToLoginFromPasswordReset()
            }
        }
        Text {
            text: "* Also check your spam or junk folder"
            textFormat: Text.PlainText
            color: form.theme.onSurfaceVariant
            font.pixelSize: 12
        }
    }
}
