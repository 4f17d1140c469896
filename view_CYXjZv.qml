
import QtQuick
import Corvane.App
Item {
    id: root
    width: 1000
    height: 700
    required property WorkspaceMenuHost host
    required property AppThemeState theme
    required property StatusColorVisuals statusColors
    property int leftPresses: 0
    property int rightPresses: 0
    property int rightReleases: 0
    MouseArea {
        objectName: "beneath"
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onPressed: (mouse) => { if (mouse.button === Qt.RightButton) root.rightPresses++; else root.leftPresses++ }
        onReleased: (mouse) => { if (mouse.button === Qt.RightButton) root.rightReleases++ }
    }
    WorkspaceMenuLayer {
        anchors.fill: parent
        host: root.host
        theme: root.theme
        statusColors: root.statusColors
    }
}
