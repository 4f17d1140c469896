import QtQuick
import Corvane.App

// The application's root view: the page the start-up shell asks for.
Rectangle {
    id: root
    objectName: "CorvaneApp"

    required property CorvaneAppShell shell
    readonly property AppThemeState theme: shell.appScope.theme

    // The stored theme is read before the first frame: the window, this page
    // and every control take its colours from the start (no light flash
    // before a dark theme).
    color: theme.scaffoldBackground
    implicitWidth: 1200
    implicitHeight: 800

    AppThemePalette {
        target: root.Window.window
        theme: root.theme
    }
    AppThemePalette {
        target: root
        theme: root.theme
    }

    // The loading screen and the workspace are named here; the error and
    // locked pages are loaded by their file's address when they show, so
    // their types (and every type they use) are compiled only on a start
    // that needs them.
    Loader {
        id: page
        objectName: "appPage"
        anchors.fill: parent
        readonly property string name: root.shell.page
        onNameChanged: show()
        Component.onCompleted: show()

        function show() {
            switch (name) {
            case "error":
                setSource(Qt.resolvedUrl("AppBootstrapErrorScreen.qml"), {
                    theme: root.theme,
                    title: root.shell.bootstrapErrorTitle,
                    errorText: root.shell.errorText
                })
                break
            case "locked":
                setSource(Qt.resolvedUrl("LockedLibraryScreen.qml"), {
                    theme: root.theme,
                    locked: root.shell.lockedScreen
                })
                break
            case "workspace":
                sourceComponent = workspacePage
                break
            default:
                sourceComponent = loadingPage
                break
            }
        }
    }
    // What may change while the same page stays up.
    Binding {
        target: page.item
        when: page.name === "error"
        property: "errorText"
        value: root.shell.errorText
    }
    Binding {
        target: page.item
        when: page.name === "locked"
        property: "locked"
        value: root.shell.lockedScreen
    }

    // The pages read the root's shell; Qt 6.4 cannot declare components bound
    // to their surroundings, so qmllint is told these reads are intended.
    Component {
        id: loadingPage
        AppLoadingScreen {
            theme: root.theme // qmllint disable unqualified
        }
    }

    Component {
        id: workspacePage
        WorkspaceScreen {
            screenState: root.shell.workspaceScope.screenState // qmllint disable unqualified
            theme: root.shell.workspaceScope.theme // qmllint disable unqualified
            toasts: root.shell.workspaceScope.toasts // qmllint disable unqualified
        }
    }
}
