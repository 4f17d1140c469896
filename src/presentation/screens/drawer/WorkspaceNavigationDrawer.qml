import QtQuick
import QtQuick.Controls.Basic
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
        contentLoader.active = true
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
            active: false
            focus: true
            // qmllint disable unqualified
            sourceComponent: Flickable {
                id: content
                objectName: "drawerContent"
                clip: true
                contentWidth: width
                contentHeight: rows.implicitHeight + 32
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar { policy: content.contentHeight > content.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
                // A row taking the focus from the keyboard is scrolled into view.
                function reveal(item) {
                    const top = item.mapToItem(rows, 0, 0).y + rows.y
                    if (top < content.contentY)
                        content.contentY = Math.max(0, top - 8)
                    else if (top + item.height > content.contentY + content.height)
                        content.contentY = Math.min(content.contentHeight - content.height, top + item.height - content.height + 8)
                }

                Column {
                    id: rows
                    x: 16
                    y: 16
                    width: content.width - 32
                    Repeater {
                        model: drawer.drawerState.rows
                        delegate: WorkspaceDrawerRowView {
                            width: rows.width
                            drawerState: drawer.drawerState
                            theme: drawer.theme
                            slideOffset: panel.width * (1 - drawer.progress)
                            onRevealRequested: (item) => content.reveal(item)
                        }
                    }
                }
            }
            // qmllint enable unqualified
        }
    }
}
