import QtQuick
import Corvane.App

// The sync button's icon: the refresh glyph on its halo, turning while a
// sync run is in flight (see SyncNowIconButton).
Item {
    id: syncIcon
    required property SyncNowButtonState buttonState
    required property AppThemeState theme
    readonly property bool syncing: buttonState.syncing

    implicitWidth: 28
    implicitHeight: 28

    Rectangle {
        objectName: "workspaceSidebarSyncNowHalo"
        anchors.centerIn: parent
        width: 26
        height: 26
        radius: 13
        color: Qt.alpha(syncIcon.theme.primary, 0.1)
        border.width: 1
        border.color: Qt.alpha(syncIcon.theme.primary, 0.28)
        opacity: syncIcon.syncing ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: syncIcon.buttonState.haloFadeDuration; easing.type: Easing.OutCubic } }
    }
    DrawerGlyph {
        id: icon
        objectName: "workspaceSidebarSyncNowIcon"
        anchors.centerIn: parent
        width: 18
        height: 18
        kind: "refresh"
        color: syncIcon.syncing ? syncIcon.theme.primary : syncIcon.theme.onSurfaceVariant
    }

    // Runs on the render thread: a busy UI thread does not stall the turn.
    RotationAnimator {
        id: turn
        objectName: "workspaceSidebarSyncNowTurn"
        target: icon
        from: 0
        to: 360
        duration: syncIcon.buttonState.turnDuration
        loops: Animation.Infinite
    }
    onSyncingChanged: {
        if (syncing) {
            turn.start()
        } else {
            turn.stop()
            icon.rotation = 0
        }
    }
    Component.onCompleted: if (syncing) turn.start()
}
