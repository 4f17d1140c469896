import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// A page over the workspace for the sync alerts: its title, what it was
// opened on, and a way back (the button or Escape).
FocusScope {
    id: page
    required property WorkspacePlaceholderPages pages
    required property AppThemeState theme

    objectName: pages.pageKey
    focus: true
    Component.onCompleted: forceActiveFocus()
    Keys.onEscapePressed: pages.close()

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: page.theme.tokens.settingsBackgroundTop }
            GradientStop { position: 1; color: page.theme.tokens.settingsBackgroundBottom }
        }
    }
    MouseArea { anchors.fill: parent }

    Row {
        x: 16
        y: 16
        spacing: 12
        Button {
            objectName: "placeholderPageBack"
            text: page.pages.backLabel
            onClicked: page.pages.close()
        }
        Text {
            objectName: "placeholderPageTitle"
            anchors.verticalCenter: parent.verticalCenter
            text: page.pages.title
            textFormat: Text.PlainText
            font.pixelSize: 20
            font.weight: Font.Bold
            color: page.theme.onSurface
        }
    }
    Column {
        anchors.centerIn: parent
        width: Math.min(480, page.width - 48)
        spacing: 8
        Text {
            objectName: "placeholderPageOpenedOn"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: page.pages.openedOn
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: page.theme.onSurface
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: page.pages.message
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: 13
            color: page.theme.onSurfaceVariant
        }
    }
}
