import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// The header's sync button: a refresh icon that turns once every 950 ms on
// the render thread while any sync run is in flight, on a soft halo that
// fades in and out over 160 ms. When the last run ends the icon snaps
// upright at once. A press starts "Sync now", also during a run (the turn
// goes on without restarting).
ToolButton {
    id: button
    required property SyncNowButtonState buttonState
    required property AppThemeState theme
    readonly property bool syncing: buttonState.syncing

    objectName: "workspaceSidebarSyncNowButton"
    implicitWidth: 36
    implicitHeight: 36
    // The style's half-transparent square draws like the rounded shapes
    // around it (it is pixel-aligned, so no pixel changes): a plain blended
    // rectangle under a clip would be one more shader program for the first
    // frame to make.
    background.antialiasing: true
    ToolTip.visible: hovered
    ToolTip.text: buttonState.tooltip
    ToolTip.delay: 500
    Accessible.name: buttonState.tooltip
    onClicked: buttonState.press()

    // The icon and its turn live in the content item, so nothing outside
    // reaches into it. Its ids make the control build it at once instead of
    // late, which is what an item replacing the style's own wants anyway.
    contentItem: Item { // qmllint disable deferred-property-id
        implicitWidth: 28
        implicitHeight: 28
        Rectangle {
            objectName: "workspaceSidebarSyncNowHalo"
            anchors.centerIn: parent
            width: 26
            height: 26
            radius: 13
            color: Qt.alpha(button.theme.primary, 0.1)
            border.width: 1
            border.color: Qt.alpha(button.theme.primary, 0.28)
            opacity: button.syncing ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: button.buttonState.haloFadeDuration; easing.type: Easing.OutCubic } }
        }
        DrawerGlyph {
            id: icon
            objectName: "workspaceSidebarSyncNowIcon"
            anchors.centerIn: parent
            width: 18
            height: 18
            kind: "refresh"
            color: button.syncing ? button.theme.primary : button.theme.onSurfaceVariant
        }

        // Runs on the render thread: a busy UI thread does not stall the turn.
        RotationAnimator {
            id: turn
            objectName: "workspaceSidebarSyncNowTurn"
            target: icon
            from: 0
            to: 360
            duration: button.buttonState.turnDuration
            loops: Animation.Infinite
        }
        Connections {
            target: button
            function onSyncingChanged() {
                if (button.syncing) {
                    turn.start()
                } else {
                    turn.stop()
                    icon.rotation = 0
                }
            }
        }
        Component.onCompleted: if (button.syncing) turn.start()
    }
}
