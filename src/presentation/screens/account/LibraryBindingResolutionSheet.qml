import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Corvane.App

// The bottom sheet that explains a library/account mismatch: the summary,
// the facts of the binding and the session, and the three safe actions.
// It rises while the state says it is shown; Escape or a tap outside closes
// it like "Continue locally".
Drawer {
    id: drawer
    required property LibraryBindingResolutionSheetState sheet
    required property AppThemeState theme

    parent: T.Overlay.overlay
    edge: Qt.BottomEdge
    interactive: false
    modal: true
    dim: true
    focus: true
    width: parent ? parent.width : 0
    height: parent ? Math.min(content.implicitHeight + topPadding + bottomPadding, parent.height * 0.9) : 0
    topPadding: 20
    bottomPadding: 20
    leftPadding: 0
    rightPadding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    function sync() {
        if (drawer.sheet.shown)
            drawer.open()
        else
            drawer.close()
    }
    Connections {
        target: drawer.sheet
        function onShownChanged() { drawer.sync() }
    }
    Component.onCompleted: sync()
    onClosed: drawer.sheet.close()
    onOpened: flick.forceActiveFocus()

    background: AppSurface {
        radius: 18
        color: drawer.theme.surface
        hasBorder: true
        borderColor: drawer.theme.outlineVariant
        borderWidth: 1
        shadowColor: Qt.rgba(0, 0, 0, 0.25)
        shadowBlur: 24
        shadowOffsetY: -4
    }

    // A child rather than the contentItem: the view names its parts.
    Flickable {
        id: flick
        objectName: "syncAccountLibraryResolutionSheet"
        anchors.fill: parent
        focus: true
        clip: true
        contentHeight: content.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        // The keys reach the sheet's content, not the popup's own Escape.
        Keys.onEscapePressed: drawer.sheet.close()

        Column {
            id: content
            width: Math.min(flick.width - 48, 620)
            x: (flick.width - width) / 2
            spacing: 14

            Text {
                width: parent.width
                text: drawer.sheet.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 22
                font.weight: Font.Bold
                color: drawer.theme.onSurface
            }
            Text {
                objectName: "syncAccountResolutionSummary"
                width: parent.width
                text: drawer.sheet.body
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 14
                lineHeight: 1.2
                color: drawer.theme.onSurfaceVariant
            }
            Rectangle {
                width: parent.width
                height: facts.implicitHeight + 28
                radius: 12
                color: drawer.theme.surfaceContainerLow
                border.width: 1
                border.color: drawer.theme.outlineVariant
                Text {
                    id: facts
                    objectName: "syncAccountResolutionFacts"
                    x: 14
                    y: 14
                    width: parent.width - 28
                    text: drawer.sheet.facts
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 13
                    lineHeight: 1.3
                    color: drawer.theme.onSurface
                }
            }
            Text {
                width: parent.width
                topPadding: 4
                text: "Safe actions"
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: drawer.theme.onSurface
            }
            AppActionButton {
                objectName: "syncAccountResolutionSignOutButton"
                width: parent.width
                visible: drawer.sheet.hasSession
                theme: drawer.theme
                style: "filled"
                glyph: "logout"
                text: "Sign out current account"
                busy: drawer.sheet.signingOut
                enabled: !drawer.sheet.busy
                onClicked: drawer.sheet.signOut()
            }
            AppActionButton {
                objectName: "syncAccountResolutionRecheckButton"
                width: parent.width
                theme: drawer.theme
                style: "outlined"
                glyph: "refresh"
                text: "Recheck status"
                busy: drawer.sheet.rechecking
                enabled: !drawer.sheet.busy
                onClicked: drawer.sheet.recheck()
            }
            AppActionButton {
                objectName: "syncAccountResolutionContinueButton"
                width: parent.width
                theme: drawer.theme
                style: "text"
                text: "Continue locally"
                enabled: !drawer.sheet.busy
                onClicked: drawer.sheet.close()
            }
        }
    }
}
