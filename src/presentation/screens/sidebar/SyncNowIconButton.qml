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
    // reaches into it.
    contentItem: SyncNowIcon {
        buttonState: button.buttonState
        theme: button.theme
    }
}
