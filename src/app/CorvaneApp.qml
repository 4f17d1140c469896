import QtQuick

// The application's root view: the page the start-up shell asks for.
Rectangle {
    id: root
    objectName: "CorvaneApp"

    required property var shell

    color: "#F8FAFC"
    implicitWidth: 1200
    implicitHeight: 800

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

    Component {
        id: loadingPage
        AppLoadingScreen {}
    }

    Component {
        id: errorPage
        AppBootstrapErrorScreen {
            title: root.shell.bootstrapErrorTitle
            errorText: root.shell.errorText
        }
    }

    Component {
        id: lockedPage
        LockedLibraryScreen {}
    }

    Component {
        id: workspacePage
        WorkspacePlaceholder {
            scope: root.shell.workspaceScope
        }
    }
}
