import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// Shown in place of the workspace while the library belongs to an account
// and nobody is signed in: one centred card that asks to sign in with the
// library's account, or to discard the local library and start empty.
AppToastHost {
    id: screen
    objectName: "libraryAccessLockedScreen"
    required property LockedLibraryScreenState locked
    toasts: screen.locked.toasts

    AppThemedBackground {
        anchors.fill: parent
        theme: screen.theme

        Flickable {
            id: flick
            anchors.fill: parent
            contentHeight: Math.max(height, card.height + 48)
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Panel {
                id: card
                theme: screen.theme
                width: Math.min(520, flick.width - 48)
                height: column.implicitHeight + 2 * insets
                x: (flick.width - width) / 2
                y: Math.max(24, (flick.height - height) / 2)
                insets: 28

                Column {
                    id: column
                    width: parent.width
                    spacing: 14

                    DrawerGlyph {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 40
                        height: 40
                        kind: "lock"
                        color: screen.theme.primary
                    }
                    Text {
                        width: parent.width
                        text: "Log in to open library"
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        font.pixelSize: 22
                        font.weight: Font.Bold
                        color: screen.theme.onSurface
                    }
                    Text {
                        width: parent.width
                        text: "Log in with the account used for this library."
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        font.pixelSize: 14
                        color: screen.theme.onSurfaceVariant
                    }
                    Rectangle {
                        objectName: "libraryAccessFacts"
                        visible: screen.locked.libraryAccountLine !== ""
                        width: parent.width
                        height: visible ? facts.implicitHeight + 24 : 0
                        radius: 12
                        color: Qt.rgba(screen.theme.primary.r, screen.theme.primary.g, screen.theme.primary.b, 0.08)
                        border.width: 1
                        border.color: Qt.rgba(screen.theme.primary.r, screen.theme.primary.g, screen.theme.primary.b, 0.2)
                        Text {
                            id: facts
                            x: 14
                            y: 12
                            width: parent.width - 28
                            text: screen.locked.libraryAccountLine
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: 14
                            color: screen.theme.onSurface
                        }
                    }
                    Item {
                        width: 1
                        height: 4
                    }
                    AppActionButton {
                        objectName: screen.locked.signOutFirst ? "libraryAccessSignOutAndSignInButton"
                                                               : "libraryAccessSignInButton"
                        width: parent.width
                        theme: screen.theme
                        style: "filled"
                        glyph: "login"
                        text: "Log in to open library"
                        busy: screen.locked.signingOut
                        enabled: !screen.locked.busy
                        onClicked: screen.locked.signIn()
                    }
                    AppActionButton {
                        objectName: "libraryAccessResetLocalLibraryButton"
                        width: parent.width
                        theme: screen.theme
                        style: "outlined"
                        glyph: "delete"
                        text: "Discard local library"
                        busy: screen.locked.resetting
                        enabled: !screen.locked.busy
                        onClicked: screen.locked.discard()
                    }
                }
            }
        }
    }

    // The screen's own account page, with the terms over it while registering.
    // Each is made from its file with its state and the theme while shown:
    // Qt 6.4's Loader cannot make a component bound to this file's ids.
    Loader {
        id: accountPage
        objectName: "lockedSyncAccountLoader"
        anchors.fill: parent
        readonly property bool shown: screen.locked.account !== null && screen.locked.account.shown
        visible: shown
        onShownChanged: show()
        Component.onCompleted: show()
        function show() {
            if (shown)
                setSource(Qt.resolvedUrl("../presentation/screens/account/SyncAccountScreen.qml"),
                          { account: screen.locked.account, theme: screen.theme })
            else
                setSource("")
        }
    }
    Loader {
        id: legalPage
        objectName: "lockedLegalDocumentsLoader"
        anchors.fill: parent
        readonly property bool shown: screen.locked.legalDocuments !== null && screen.locked.legalDocuments.shown
        visible: shown
        onShownChanged: show()
        Component.onCompleted: show()
        function show() {
            if (shown)
                setSource(Qt.resolvedUrl("../presentation/screens/legal/LegalDocumentsScreen.qml"),
                          { legal: screen.locked.legalDocuments, theme: screen.theme })
            else
                setSource("")
        }
    }
    // The states are the screen's for its life; the theme may change.
    Binding {
        target: accountPage.item
        property: "theme"
        value: screen.theme
    }
    Binding {
        target: legalPage.item
        property: "theme"
        value: screen.theme
    }

    WorkspaceDialogLayer {
        anchors.fill: parent
        host: screen.locked.dialogs
        theme: screen.theme
    }
}
