pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// The "Sync alerts" page over the workspace: a title bar, then a spinner,
// the error with "Retry", the empty message, or one card per alert. Escape
// and the back control close it.
FocusScope {
    id: page
    objectName: "sync-conflicts-screen"

    required property SyncConflictsScreenState alertsPage
    required property AppThemeState theme

    focus: true
    Component.onCompleted: forceActiveFocus()
    Keys.onEscapePressed: alertsPage.close()

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: page.theme.tokens.settingsBackgroundTop }
            GradientStop { position: 1; color: page.theme.tokens.settingsBackgroundBottom }
        }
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
            objectName: "syncConflictsBack"
            anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
            text: "\u2190"
            font.pixelSize: 20
            focusPolicy: Qt.NoFocus
            palette.buttonText: page.theme.onSurface
            ToolTip.visible: hovered
            ToolTip.text: page.alertsPage.backToolTip
            onClicked: page.alertsPage.close()
        }
        Text {
            objectName: "syncConflictsTitle"
            anchors { left: back.right; leftMargin: 8; verticalCenter: parent.verticalCenter }
            text: page.alertsPage.title
            textFormat: Text.PlainText
            color: page.theme.onSurface
            font.pixelSize: 18
            font.weight: Font.DemiBold
        }
    }

    Item {
        id: body
        anchors { left: parent.left; right: parent.right; top: titleBar.bottom; bottom: parent.bottom }

        BusyIndicator {
            objectName: "syncConflictsLoading"
            anchors.centerIn: parent
            width: 32
            height: 32
            running: visible
            visible: page.alertsPage.loading
        }

        SyncConflictsMessageState {
            objectName: "syncConflictsErrorState"
            anchors.centerIn: parent
            width: Math.min(420, body.width - 32)
            visible: page.alertsPage.failed
            theme: page.theme
            glyph: "alert"
            title: page.alertsPage.errorTitle
            message: page.alertsPage.errorText
            buttonText: page.alertsPage.retryLabel
            onButtonClicked: page.alertsPage.retry()
        }

        SyncConflictsMessageState {
            objectName: "syncConflictsEmptyState"
            anchors.centerIn: parent
            width: Math.min(420, body.width - 32)
            visible: page.alertsPage.empty
            theme: page.theme
            glyph: "check"
            title: page.alertsPage.emptyTitle
            message: page.alertsPage.emptyMessage
        }

        ListView {
            id: list
            objectName: "syncConflictsList"
            anchors { fill: parent; leftMargin: 16; rightMargin: 16; bottomMargin: 16 }
            visible: page.alertsPage.listed
            clip: true
            spacing: 12
            boundsBehavior: Flickable.StopAtBounds
            model: page.alertsPage.alerts
            ScrollBar.vertical: ScrollBar {}
            delegate: SyncConflictCard {
                width: list.width
                theme: page.theme
                withheldHint: page.alertsPage.withheldHint
                openLabel: page.alertsPage.openLabel
                acknowledgeLabel: page.alertsPage.acknowledgeLabel
                onOpenRequested: id => page.alertsPage.openAffectedItem(id)
                onAcknowledgeRequested: id => page.alertsPage.acknowledge(id)
            }
        }
    }
}
