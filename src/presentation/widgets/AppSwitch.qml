import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// A switch drawn from the theme: its label in onSurface, the track filled with
// the primary colour when on and outlined in onSurfaceVariant when off, so
// that both states read against the surface in every theme.
Switch {
    id: control
    required property AppThemeState theme

    spacing: 12
    indicator: Rectangle {
        objectName: "appSwitchTrack"
        implicitWidth: 40
        implicitHeight: 22
        x: control.mirrored ? control.leftPadding : control.width - width - control.rightPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        color: control.checked ? control.theme.primary : "transparent"
        border.width: control.visualFocus ? 3 : (control.checked ? 0 : 2)
        border.color: control.visualFocus ? control.theme.onSurface : control.theme.onSurfaceVariant
        opacity: control.enabled ? 1 : 0.55

        Rectangle {
            objectName: "appSwitchHandle"
            width: control.down ? 16 : 14
            height: width
            radius: width / 2
            x: control.checked ? parent.width - width - 4 : 4
            anchors.verticalCenter: parent.verticalCenter
            color: control.checked ? control.theme.onPrimary : control.theme.onSurfaceVariant
            Behavior on x { NumberAnimation { duration: 120; easing.type: Easing.OutCubic } }
        }
    }
    contentItem: Text {
        leftPadding: control.mirrored ? control.indicator.width + control.spacing : 0
        rightPadding: control.mirrored ? 0 : control.indicator.width + control.spacing
        text: control.text
        font: control.font
        color: control.enabled ? control.theme.onSurface : control.theme.onSurfaceVariant
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }
}
