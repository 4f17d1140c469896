import QtQuick
import Corvane.App

// Shown while the library is bound to an account and nobody is signed in.
Rectangle {
    id: screen
    objectName: "lockedLibraryScreen"
    required property AppThemeState theme
    color: theme.scaffoldBackground

    Text {
        anchors.centerIn: parent
        text: "This library belongs to a Corvane account. Sign in to open it."
        color: screen.theme.onSurface
        font.pixelSize: 15
    }
}
