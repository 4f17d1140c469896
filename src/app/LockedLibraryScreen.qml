import QtQuick

// Shown while the library is bound to an account and nobody is signed in.
Rectangle {
    objectName: "lockedLibraryScreen"
    color: "#F8FAFC"

    Text {
        anchors.centerIn: parent
        text: "This library belongs to a Corvane account. Sign in to open it."
        color: "#111827"
        font.pixelSize: 15
    }
}
