import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// The "Sync account" page over the workspace: the hero card, the main card
// with exactly one form (or the session actions), and the session, binding
// and device cards. Escape and the back control close it.
FocusScope {
    id: page
    objectName: "syncAccountScreen"

    required property SyncAccountScreenState account
    required property AppThemeState theme

    readonly property bool wide: body.width >= 920

    focus: true
    Component.onCompleted: forceActiveFocus()
    Keys.onEscapePressed: account.close()

    AppThemedBackground {
        anchors.fill: parent
        theme: page.theme
    }

    // Swallows clicks and wheel turns meant for the workspace underneath.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onPressed: page.forceActiveFocus()
        onWheel: wheel => wheel.accepted = true
    }

    Item {
        id: titleBar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 56

        ToolButton {
            id: back
            objectName: "syncAccountBack"
            anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
            text: "\u2190"
            font.pixelSize: 20
            focusPolicy: Qt.NoFocus
            palette.buttonText: page.theme.onSurface
            ToolTip.visible: hovered
            ToolTip.text: page.account.backToolTip
            onClicked: page.account.close()
        }
        Text {
            objectName: "syncAccountTitle"
            anchors { left: back.right; leftMargin: 8; verticalCenter: parent.verticalCenter }
            text: page.account.title
            textFormat: Text.PlainText
            color: page.theme.onSurface
            font.pixelSize: 18
            font.weight: Font.DemiBold
        }
    }

    Flickable {
        id: scroller
        objectName: "syncAccountBody"
        anchors { left: parent.left; right: parent.right; top: titleBar.bottom; bottom: parent.bottom }
        contentWidth: width
        contentHeight: body.height + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: body
            x: Math.max(16, (scroller.width - width) / 2)
            y: 8
            width: Math.min(980, scroller.width - 32)
            spacing: 20

            SyncAccountHeroCard {
                objectName: "syncAccountHeroCard"
                width: body.width
                theme: page.theme
                account: page.account
            }

            Flow {
                id: columns
                width: body.width
                spacing: 20
                readonly property real primaryWidth: page.wide
                    ? Math.min(560, (body.width - spacing) * 11 / 20) : Math.min(560, body.width)
                readonly property real secondaryWidth: page.wide
                    ? Math.floor(body.width - primaryWidth - spacing - 1) : Math.min(560, body.width)
                leftPadding: page.wide ? 0 : (body.width - primaryWidth) / 2

                SyncAccountPrimaryCard {
                    objectName: "syncAccountPrimaryCard"
                    width: columns.primaryWidth
                    theme: page.theme
                    account: page.account
                }
                Column {
                    objectName: "syncAccountSecondaryColumn"
                    width: columns.secondaryWidth
                    spacing: 16

                    SyncAccountInfoCard {
                        objectName: "syncAccountStatusCard"
                        width: parent.width
                        theme: page.theme
                        compact: true
                        title: "Session status"
                        glyphKind: "account"
                        SyncAccountFactList {
                            objectName: "syncAccountStatusSummary"
                            width: parent.width
                            theme: page.theme
                            facts: page.account.statusFacts
                        }
                    }
                    SyncAccountInfoCard {
                        objectName: "syncAccountBindingCard"
                        width: parent.width
                        theme: page.theme
                        compact: true
                        title: "Library binding"
                        glyphKind: "sync"
                        SyncAccountFactList {
                            objectName: "syncAccountLibraryBindingSummary"
                            width: parent.width
                            theme: page.theme
                            facts: page.account.bindingFacts
                        }
                        Text {
                            width: parent.width
                            text: page.account.bindingDetail
                            textFormat: Text.PlainText
                            wrapMode: Text.WordWrap
                            color: page.theme.onSurfaceVariant
                            font.pixelSize: 12
                        }
                        Text {
                            visible: page.account.bindingReviewNote.length > 0
                            width: parent.width
                            text: page.account.bindingReviewNote
                            textFormat: Text.PlainText
                            wrapMode: Text.WordWrap
                            color: page.theme.onSurfaceVariant
                            font.pixelSize: 12
                        }
                        SyncAccountButton {
                            objectName: "syncAccountLibraryResolutionButton"
                            visible: page.account.bindingReviewNote.length > 0
                            // Its label clamps to the button's width: without one of its own it would shrink in a loop.
                            width: parent.width
                            theme: page.theme
                            variant: "outlined"
                            text: "Review safe options"
                            glyph: "\u26A0"
                            onClicked: page.account.reviewLibraryBinding()
                        }
                    }
                    SyncAccountInfoCard {
                        objectName: "syncAccountDeviceCard"
                        width: parent.width
                        theme: page.theme
                        compact: true
                        title: "Client device"
                        glyphKind: "device"
                        Text {
                            objectName: "syncAccountDeviceId"
                            width: parent.width
                            text: page.account.deviceIdText
                            textFormat: Text.PlainText
                            wrapMode: Text.WrapAnywhere
                            color: page.theme.onSurface
                            font.pixelSize: 13
                            font.weight: Font.Bold
                        }
                    }
                }
            }
        }
    }

    LibraryBindingResolutionSheet {
        sheet: page.account.bindingSheet
        theme: page.theme
    }
}
