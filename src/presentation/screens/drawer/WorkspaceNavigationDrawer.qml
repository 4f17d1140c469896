import QtQuick
import Corvane.App

// The navigation drawer at the window's right edge: a scrim over the
// workspace (a tap on it closes the drawer) and a panel that slides in with
// the rows the drawer's state lists. The rows are made the first time the
// drawer opens, then kept. It lies below the menu and dialog layers, so the
// theme and wallpaper menus and the project deletion flow open above it.
// It may be made already open: that opening slides in as the later ones do.
FocusScope {
    id: drawer
    required property WorkspaceDrawerState drawerState
    required property AppThemeState theme
    // 0 closed, 1 open; the panel slides with it. Bound once made, so that
    // an opening that makes the drawer animates from closed too.
    property real progress: 0
    readonly property real panelWidth: Math.min(380, Math.max(280, width * 0.9))
    // Focus inside the drawer when it closed: the workspace takes it back.
    signal closedWithFocus()

    visible: drawerState.open || progress > 0
    Behavior on progress { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }

    function showOpened() {
        if (contentLoader.status === Loader.Null)
            contentLoader.setSource(Qt.resolvedUrl("WorkspaceDrawerContent.qml"), { drawer: drawer })
        panel.forceActiveFocus()
    }

    Component.onCompleted: {
        progress = Qt.binding(() => drawer.drawerState.open ? 1 : 0)
        if (drawerState.open)
            showOpened()
    }

    Connections {
        target: drawer.drawerState
        function onOpenChanged() {
            if (drawer.drawerState.open)
                drawer.showOpened()
            else if (panel.activeFocus)
                drawer.closedWithFocus()
        }
    }

    Rectangle {
        objectName: "navigationDrawerScrim"
        anchors.fill: parent
        color: drawer.theme.tokens.overlayScrim
        opacity: drawer.progress
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onClicked: drawer.drawerState.closeDrawer()
        }
    }

    FocusScope {
        id: panel
        objectName: "navigationDrawerPanel"
        width: drawer.panelWidth
        height: drawer.height
        x: drawer.width - width * drawer.progress
        focus: true
        // On OpenGL the panel draws through a layer while the drawer shows:
        // the window's renderer would keep the panel's batches in its pool for
        // good (see the board's layer in the workspace screen); the layer's
        // renderer and its buffers go when the drawer closes.
        layer.enabled: drawer.visible && GraphicsInfo.api !== GraphicsInfo.Software
                       && GraphicsInfo.api !== GraphicsInfo.Unknown
        Keys.onEscapePressed: drawer.drawerState.closeDrawer()

        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0; color: drawer.theme.tokens.drawerBackgroundTop }
                GradientStop { position: 1; color: drawer.theme.tokens.drawerBackgroundBottom }
            }
        }
        // Presses on the panel stay in it.
        MouseArea { anchors.fill: parent }

        Loader {
            id: contentLoader
            objectName: "drawerContentLoader"
            anchors.fill: parent
            focus: true
        }
    }
}
