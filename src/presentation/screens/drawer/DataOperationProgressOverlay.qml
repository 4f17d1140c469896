import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// Covers the screen while a long data operation runs: takes every pointer
// event and shows the message with a spinner at the top centre, where the
// sync banners stand (the workspace fades them out meanwhile).
Item {
    id: overlay
    required property AppThemeState theme
    property string message: ""
    property real progress: -1

    opacity: message !== "" ? 1 : 0
    visible: opacity > 0
    Behavior on opacity { NumberAnimation { duration: 120; easing.type: Easing.OutCubic } }

    MouseArea {
        anchors.fill: parent
        enabled: overlay.message !== ""
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onWheel: wheel => wheel.accepted = true
    }
    Rectangle {
        anchors.fill: parent
        color: overlay.theme.shadow
        opacity: 0.18
    }
    AppSurface {
        objectName: "backupProgressCard"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 10
        width: row.implicitWidth + 32
        height: row.implicitHeight + 24
        radius: 14
        color: overlay.theme.surface
        borderColor: overlay.theme.outlineVariant
        hasBorder: true
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 12
            BusyIndicator {
                objectName: "backupProgressSpinner"
                anchors.verticalCenter: parent.verticalCenter
                width: 18
                height: 18
                padding: 0
                palette.dark: overlay.theme.primary
                running: overlay.message !== ""
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                Text {
                    objectName: "dataOperationMessage"
                    textFormat: Text.PlainText
                    text: overlay.message
                    color: overlay.theme.onSurface
                    font.pixelSize: 14
                }
                ProgressBar {
                    objectName: "dataOperationProgress"
                    width: 180
                    visible: overlay.progress >= 0
                    value: Math.max(0, overlay.progress)
                }
            }
        }
    }
}
