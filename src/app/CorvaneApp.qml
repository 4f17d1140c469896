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

    Loader {
        objectName: "appPage"
        anchors.fill: parent
        sourceComponent: {
            switch (root.shell.page) {
            case "error":
                return errorPage;
            case "locked":
                return lockedPage;
            case "workspace":
                return workspacePage;
            default:
                return loadingPage;
            }
        }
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
        id: errorPage
        AppBootstrapErrorScreen {
            theme: root.theme // qmllint disable unqualified
            title: root.shell.bootstrapErrorTitle // qmllint disable unqualified
            errorText: root.shell.errorText // qmllint disable unqualified
        }
    }

    Component {
        id: lockedPage
        LockedLibraryScreen {
            theme: root.theme // qmllint disable unqualified
            locked: root.shell.lockedScreen // qmllint disable unqualified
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
