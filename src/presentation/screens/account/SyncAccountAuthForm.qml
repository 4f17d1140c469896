import QtQuick
import Corvane.App

// Sign in or register: the mode selector, e-mail, display name (register
// only), password, the submit button and "Forgot password?".
FocusScope {
    id: form
    objectName: "syncAccountAuthForm"
    required property SyncAccountScreenState account
    required property AppThemeState theme

    implicitHeight: column.implicitHeight
    // The first field takes the keys as the form appears.
    Component.onCompleted: emailField.input.forceActiveFocus()

    Column {
        id: column
        width: form.width
        spacing: 14

        Row {
            visible: form.account.showModeSelector
            width: parent.width
            height: visible ? 40 : 4
            spacing: 0
            SyncAccountModeSegment {
                objectName: "syncAccountModeLogin"
                width: column.width / 2
                height: 40
                theme: form.theme
                label: "Log in"
                selected: !form.account.registering
                onPicked: form.account.setRegistering(false)
            }
            SyncAccountModeSegment {
                objectName: "syncAccountModeRegister"
                width: column.width / 2
                height: 40
                theme: form.theme
                label: "Register"
                selected: form.account.registering
                onPicked: form.account.setRegistering(true)
            }
        }
        Item {
            visible: !form.account.showModeSelector
            width: 1
            height: 4
        }
        SyncAccountTextField {
            id: emailField
            objectName: "syncAccountEmailField"
            width: parent.width
            theme: form.theme
            label: "Email"
            glyph: "@"
            text: form.account.email
            errorText: form.account.emailError
            onEdited: value => form.account.email = value
            onSubmitted: form.account.submitAuthForm()
        }
        Item {
            width: parent.width
            height: form.account.registering ? displayNameField.implicitHeight : 0
            clip: true
            Behavior on height { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }
            SyncAccountTextField {
                id: displayNameField
                objectName: "syncAccountDisplayNameField"
                visible: form.account.registering
                width: parent.width
                theme: form.theme
                label: "Display name (optional)"
                glyph: "\u263A"
                text: form.account.displayName
                onEdited: value => form.account.displayName = value
                onSubmitted: form.account.submitAuthForm()
            }
        }
        SyncAccountTextField {
            objectName: "syncAccountPasswordField"
            width: parent.width
            theme: form.theme
            label: "Password"
            glyph: "\u2022"
            masked: true
            text: form.account.password
            errorText: form.account.passwordError
            onEdited: value => form.account.password = value
            onSubmitted: form.account.submitAuthForm()
        }
        SyncAccountButton {
            objectName: form.account.registering ? "syncAccountRegisterButton" : "syncAccountLoginButton"
            width: parent.width
            implicitHeight: form.account.customSubmitLabel ? 64 : 54
            theme: form.theme
            text: form.account.submitLabel
            glyph: form.account.registering ? "+" : "\u2192"
            busy: form.account.submitting
            enabled: !form.account.submitting
            onClicked: form.account.submitAuthForm()
        }
        SyncAccountButton {
            objectName: "syncAccountForgotPasswordButton"
            visible: form.account.showForgotPassword
            theme: form.theme
            variant: "text"
            text: "Forgot password?"
            glyph: "\u21BB"
            enabled: !form.account.submitting
            onClicked: form.account.openPasswordResetRequest()
        }
    }
}
