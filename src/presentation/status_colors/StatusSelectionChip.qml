import QtQuick
import Corvane.App

// One status to pick for editing: its dot, its label and whether its colour
// is the default one; the selected chip is filled with the status's colours.
Rectangle {
    id: chip
    required property string label
    required property statusColorVisual visual
    required property bool usesDefault
    required property bool selected
    required property AppThemeState theme
    signal tapped()

    implicitWidth: row.implicitWidth + 24
    implicitHeight: row.implicitHeight + 14
    width: implicitWidth
    height: implicitHeight
    radius: 16
    color: selected ? visual.softBackground : theme.surfaceContainerLow
    border.color: selected ? visual.border : theme.outlineVariant
    border.width: selected ? 1.5 : 1
    Behavior on color { ColorAnimation { duration: 180; easing.type: Easing.OutCubic } }
    Behavior on border.color { ColorAnimation { duration: 180; easing.type: Easing.OutCubic } }

    // The selected chip's shadow, in the status's tint.
    Rectangle {
        z: -1
        anchors.fill: parent
        anchors.topMargin: 3
        anchors.bottomMargin: -3
        radius: chip.radius
        color: chip.visual.tint
        opacity: chip.selected ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 9
            height: 9
            radius: 4.5
            color: chip.visual.accent
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: chip.label
            color: chip.selected ? chip.visual.foreground : chip.theme.onSurface
            font.pixelSize: 13
            font.weight: Font.Bold
        }
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: badge.implicitWidth + 12
            height: badge.implicitHeight + 4
            radius: height / 2
            color: chip.selected ? Qt.rgba(1, 1, 1, 0.55) : chip.theme.surfaceContainer
            Text {
                id: badge
                objectName: "statusColorChipBadge"
                anchors.centerIn: parent
                text: chip.usesDefault ? "Default" : "Custom"
                color: chip.usesDefault ? chip.theme.onSurfaceVariant : chip.visual.foreground
                font.pixelSize: 10
                font.weight: Font.DemiBold
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: chip.tapped()
    }
}
