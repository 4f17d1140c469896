import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvane.App

// The legal page over the workspace: the title, the three tabs and, while
// agreement is asked for, the agreement panel pinned under them. Escape and
// the back control close it without a result.
FocusScope {
    id: page
    objectName: "legalDocumentsScreen"

    required property LegalDocumentsScreenState legal
    required property AppThemeState theme

    focus: true
    Component.onCompleted: forceActiveFocus()
    Keys.onEscapePressed: legal.close()
    Keys.onPressed: event => {
        if ((event.modifiers & Qt.ControlModifier) && (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab)) {
            page.legal.selectAdjacentTab(event.key === Qt.Key_Backtab || (event.modifiers & Qt.ShiftModifier) ? -1 : 1)
            event.accepted = true
        }
    }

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
            objectName: "legalDocumentsBack"
            anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
            text: "\u2190"
            font.pixelSize: 20
            focusPolicy: Qt.NoFocus
            palette.buttonText: page.theme.onSurface
            ToolTip.visible: hovered
            ToolTip.text: page.legal.backToolTip
            onClicked: page.legal.close()
        }
        Text {
            objectName: "legalDocumentsTitle"
            anchors { left: back.right; leftMargin: 8; verticalCenter: parent.verticalCenter }
            text: page.legal.title
            textFormat: Text.PlainText
            color: page.theme.onSurface
            font.pixelSize: 18
            font.weight: Font.DemiBold
        }
    }

    LegalDocumentTabBar {
        id: tabs
        objectName: "legalDocumentTabs"
        anchors { left: parent.left; right: parent.right; top: titleBar.bottom }
        titles: page.legal.tabTitles
        currentTab: page.legal.currentTab
        theme: page.theme
        onTabClicked: index => page.legal.selectTab(index)
    }

    StackLayout {
        id: body
        anchors {
            left: parent.left
            right: parent.right
            top: tabs.bottom
            bottom: controls.visible ? controls.top : parent.bottom
            bottomMargin: controls.visible ? 12 : 0
        }
        currentIndex: page.legal.currentTab

        LegalTextDocument {
            objectName: "legalTermsDocument"
            text: page.legal.termsText
            theme: page.theme
        }
        LegalTextDocument {
            objectName: "legalPrivacyDocument"
            text: page.legal.privacyText
            theme: page.theme
        }
        OpenSourceNoticesPane {
            objectName: "openSourceNoticesPane"
            notices: page.legal.notices
            theme: page.theme
        }
    }

    LegalAcceptanceControls {
        id: controls
        objectName: "legalAcceptanceControlsFrame"
        visible: page.legal.acceptanceMode
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 16 }
        legal: page.legal
        theme: page.theme
    }
}
