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

    // Each page is loaded by its file's address when it shows, so its types
    // (and every type it uses) are compiled only on a start that needs them.
    // The workspace's types start compiling in the background at once: named
    // here, they would be compiled before the window could show its first
    // frame; this way they compile while that frame draws and the library
    // opens, and the workspace page finds them ready (or waits for the rest).
    readonly property url workspaceUrl: Qt.resolvedUrl("../presentation/screens/workspace/WorkspaceScreen.qml")
    property Component workspaceTypes: null
    Component.onCompleted: {
        if (workspaceTypes === null)
            workspaceTypes = Qt.createComponent(workspaceUrl, Component.Asynchronous)
    }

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
                // A scope rebuild switches the page away first, so the values
                // handed over here stay those of the workspace shown.
                setSource(root.workspaceUrl, {
                    screenState: root.shell.workspaceScope.screenState,
                    theme: root.shell.workspaceScope.theme,
                    toasts: root.shell.workspaceScope.toasts
                })
                break
            default:
                setSource(Qt.resolvedUrl("AppLoadingScreen.qml"), { theme: root.theme })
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
}
