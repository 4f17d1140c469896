import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// "Change status colors": a full-window page over the workspace with the
// palette's hero card and the editor. Escape and the back control close it.
FocusScope {
    id: page
    objectName: "status-color-settings-screen"

    required property StatusColorSettingsState settings
    required property AppThemeState theme

    focus: true
    Component.onCompleted: forceActiveFocus()
    Keys.onEscapePressed: settings.close()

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
        objectName: "statusColorTitleBar"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 56

        ToolButton {
            id: back
            objectName: "statusColorBack"
            anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
            text: "\u2190"
            font.pixelSize: 20
            focusPolicy: Qt.NoFocus
            palette.buttonText: page.theme.onSurface
            onClicked: page.settings.close()
        }
        Text {
            objectName: "statusColorTitle"
            anchors { left: back.right; leftMargin: 8; verticalCenter: parent.verticalCenter }
            text: "Change status colors"
            color: page.theme.onSurface
            font.pixelSize: 18
            font.weight: Font.DemiBold
        }
    }

    Flickable {
        id: scroller
        objectName: "statusColorScroller"
        anchors { left: parent.left; right: parent.right; top: titleBar.bottom; bottom: parent.bottom }
        contentWidth: width
        contentHeight: list.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: list
            x: 16
            y: 8
            width: scroller.width - 32
            spacing: 18

            StatusColorHeroCard {
                width: list.width
                settings: page.settings
                theme: page.theme
            }
            Text {
                objectName: "statusColorHint"
                width: list.width
                text: "Pick whatever colors already match how you think about your workflow. Changes apply immediately across lists, chips, separators, and the kanban board."
                wrapMode: Text.Wrap
                color: page.theme.onSurfaceVariant
                font.pixelSize: 13
            }
            StatusColorWorkbench {
                width: list.width
                settings: page.settings
                theme: page.theme
            }
        }
    }
}
