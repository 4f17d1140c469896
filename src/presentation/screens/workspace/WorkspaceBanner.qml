import QtQuick
import Corvane.App
import QtQuick.Controls.Basic

// A one-line notice above the workspace with its action.
Rectangle {
    id: banner
    required property WorkspaceBannerState bannerState
    required property AppThemeState theme

    objectName: bannerState.bannerKey
    visible: bannerState.shown
    height: 44
    color: theme.surfaceContainer
    Text {
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        anchors.right: action.left
        anchors.rightMargin: 12
        text: banner.bannerState.text
        color: banner.theme.onSurface
        elide: Text.ElideRight
        font.pixelSize: 13
    }
    Button {
        id: action
        objectName: banner.bannerState.actionKey
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        visible: banner.bannerState.actionLabel !== ""
        text: banner.bannerState.actionLabel
        onClicked: banner.bannerState.triggerAction()
    }
}
