import QtQuick
import Corvane.App
import QtQuick.Controls.Basic

// A one-line notice above the workspace with an action.
Rectangle {
    id: banner
    required property AppThemeState theme
    property string text: ""
    property string actionLabel: ""
    signal actionTriggered()

    height: 44
    color: theme.surfaceContainer
    Text {
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        anchors.right: action.left
        text: banner.text
        color: banner.theme.onSurface
        elide: Text.ElideRight
        font.pixelSize: 13
    }
    Button {
        id: action
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        visible: banner.actionLabel !== ""
        text: banner.actionLabel
        onClicked: banner.actionTriggered()
    }
}
