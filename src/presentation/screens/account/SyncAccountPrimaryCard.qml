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
    // Each form is made from its file with the account and the theme: Qt
    // 6.4's Loader cannot make a component bound to this file's ids.
    Loader {
        id: form
        objectName: "syncAccountFormLoader"
        width: parent.width
        readonly property int shown: card.account.form
        onShownChanged: show()
        Component.onCompleted: show()
        function show() {
            let file = ""
            switch (shown) {
            case SyncAccountScreenState.Unavailable: break
            case SyncAccountScreenState.Auth: file = "SyncAccountAuthForm.qml"; break
            case SyncAccountScreenState.Verification: file = "EmailVerificationForm.qml"; break
            case SyncAccountScreenState.ResetRequest: file = "PasswordResetRequestForm.qml"; break
            case SyncAccountScreenState.ResetConfirm: file = "PasswordResetConfirmForm.qml"; break
            default: file = "SyncAccountLogoutButton.qml"
            }
            if (file === "")
                setSource("")
            else
                setSource(Qt.resolvedUrl(file), { account: card.account, theme: card.theme })
        }
    }
    Binding {
        target: form.item
        property: "account"
        value: card.account
    }
    Binding {
        target: form.item
        property: "theme"
        value: card.theme
    }
}
