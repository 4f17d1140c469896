import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// The code sent to a new account's address, and a way to ask for another.
FocusScope {
    id: form
    objectName: "emailVerificationForm"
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
            objectName: "emailVerificationEmailLabel"
            width: parent.width
            text: form.account.pendingVerificationEmail
            textFormat: Text.PlainText
            wrapMode: Text.WrapAnywhere
            color: form.theme.onSurface
            font.pixelSize: 15
            font.weight: Font.Bold
        }
        SyncAccountTextField {
            id: codeField
            objectName: "emailVerificationCodeField"
            width: parent.width
            theme: form.theme
            label: "Verification code"
            glyph: "#"
            digitsOnly: true
            text: form.account.verificationCode
            errorText: form.account.verificationCodeError
            onEdited: value => form.account.verificationCode = value
            onSubmitted: form.account.confirmVerificationForm()
        }
        SyncAccountButton {
            objectName: "emailVerificationConfirmButton"
            width: parent.width
            theme: form.theme
            text: "Verify email"
            glyph: "\u2713"
            busy: form.account.verifying
            enabled: !form.account.verifying && !form.account.resending
            onClicked: form.account.confirmVerificationForm()
        }
        Row {
            width: parent.width
            spacing: 10
            SyncAccountButton {
                objectName: "emailVerificationResendButton"
                width: parent.width - back.width - parent.spacing
                theme: form.theme
                variant: "outlined"
                text: form.account.resendButtonText
                glyph: "\u21BB"
                busy: form.account.resending
                enabled: !form.account.verifying && !form.account.resending && !form.account.resendLocked
                onClicked: form.account.resendVerificationForm()
            }
            SyncAccountButton {
                id: back
                objectName: "emailVerificationBackToLoginButton"
                width: 54
                theme: form.theme
                variant: "outlined"
                glyph: "\u2190"
                enabled: !form.account.verifying && !form.account.resending
                ToolTip.visible: hovered
                ToolTip.text: "Back to login"
                onClicked: form.account.backToLoginFromVerification()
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
