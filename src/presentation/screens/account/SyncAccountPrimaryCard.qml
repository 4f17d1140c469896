import QtQuick
import Corvane.App

// The main card: exactly one of the four forms, the session actions, or the
// note that sync is not configured.
SyncAccountInfoCard {
    id: card
    required property SyncAccountScreenState account

    title: account.cardTitle
    subtitle: account.cardSubtitle
    glyph: account.cardGlyph

    Text {
        objectName: "syncAccountUnavailableNote"
        visible: card.account.form === SyncAccountScreenState.Unavailable
        width: parent.width
        text: "Configure sync push or pull URLs first. Auth uses the same backend base URLs as sync."
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        color: card.theme.onSurfaceVariant
        font.pixelSize: 13
    }
    Loader {
        objectName: "syncAccountFormLoader"
        width: parent.width
        active: card.account.form !== SyncAccountScreenState.Unavailable
        sourceComponent: {
            switch (card.account.form) {
            case SyncAccountScreenState.Auth: return authForm
            case SyncAccountScreenState.Verification: return verificationForm
            case SyncAccountScreenState.ResetRequest: return resetRequestForm
            case SyncAccountScreenState.ResetConfirm: return resetConfirmForm
            default: return sessionActions
            }
        }
    }

    Component {
        id: authForm
        SyncAccountAuthForm {
            account: card.account // qmllint disable unqualified
            theme: card.theme // qmllint disable unqualified
        }
    }
    Component {
        id: verificationForm
        EmailVerificationForm {
            account: card.account // qmllint disable unqualified
            theme: card.theme // qmllint disable unqualified
        }
    }
    Component {
        id: resetRequestForm
        PasswordResetRequestForm {
            account: card.account // qmllint disable unqualified
            theme: card.theme // qmllint disable unqualified
        }
    }
    Component {
        id: resetConfirmForm
        PasswordResetConfirmForm {
            account: card.account // qmllint disable unqualified
            theme: card.theme // qmllint disable unqualified
        }
    }
    Component {
        id: sessionActions
        SyncAccountButton {
            objectName: "syncAccountLogoutButton"
            theme: card.theme // qmllint disable unqualified
            text: "Log out"
            glyph: "\u21A9"
            busy: card.account.submitting // qmllint disable unqualified
            enabled: !card.account.submitting // qmllint disable unqualified
            onClicked: card.account.logoutFromButton() // qmllint disable unqualified
        }
    }
}
