import QtQuick
import Corvane.App

// The session's action on the main card: log out, busy while it runs.
SyncAccountButton {
    id: button
    required property SyncAccountScreenState account

    objectName: "syncAccountLogoutButton"
    text: "Log out"
    glyph: "\u21A9"
    busy: button.account.submitting
    enabled: !button.account.submitting
    onClicked: button.account.logoutFromButton()
}
