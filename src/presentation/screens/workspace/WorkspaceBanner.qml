import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// Why sync is paused, with its action: a card at the top centre of the
// window. Only the card takes pointer input; the workspace sits below it.
Item {
    id: banner
    required property WorkspaceBannerState bannerState
    required property AppThemeState theme
    // The account-history card takes a width from the window's; the
    // paused-sync card is as wide as what it holds.
    readonly property bool accountHistory: bannerState.bannerKey === "accountHistorySyncBanner"
    readonly property real contentWidth: 16 + 20 + 12 + label.implicitWidth + 12 + action.implicitWidth + 12

    visible: bannerState.shown
    height: visible ? card.y + card.height : 0

    AppSurface {
        id: card
        objectName: banner.bannerState.bannerKey
        anchors.horizontalCenter: parent.horizontalCenter
        y: 10
        width: banner.accountHistory ? Math.max(0, Math.min(680, banner.width - 24)) : banner.contentWidth
        height: Math.max(52, label.height + 20)
        radius: 14
        color: banner.theme.surface
        hasBorder: true
        borderColor: banner.theme.outlineVariant
        shadowColor: banner.theme.shadow
        shadowBlur: 10
        shadowOffsetY: 2

        // Clicks on the card stay on it.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            onWheel: wheel => wheel.accepted = true
        }
        DrawerGlyph {
            id: icon
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            width: 20
            height: 20
            kind: banner.accountHistory ? "privacy" : "syncProblem"
            color: banner.theme.primary
        }
        Text {
            id: label
            objectName: "syncBannerText"
            x: icon.x + icon.width + 12
            anchors.verticalCenter: parent.verticalCenter
            width: banner.accountHistory ? Math.max(0, card.width - x - 12 - action.width - 12) : implicitWidth
            text: banner.bannerState.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: banner.theme.onSurface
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
            hoverEnabled: true
            implicitHeight: 34
            leftPadding: 14
            rightPadding: 14
            onClicked: banner.bannerState.triggerAction()
            contentItem: Text {
                text: action.text
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: banner.theme.primary
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            // Tonal: the primary colour on a light fill of it.
            background: Rectangle {
                radius: height / 2
                color: Qt.rgba(banner.theme.primary.r, banner.theme.primary.g, banner.theme.primary.b,
                               action.down ? 0.26 : action.hovered || action.activeFocus ? 0.2 : 0.13)
            }
        }
    }
}
