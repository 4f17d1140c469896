import QtQuick
import Corvane.App

// Shown when the library cannot be opened. It offers no action: the user
// quits, fixes the cause and starts again; nothing has been changed.
Rectangle {
    id: screen
    objectName: "appBootstrapErrorScreen"

    required property AppThemeState theme
    property string title
    property string errorText

    color: theme.scaffoldBackground

    Column {
        anchors.centerIn: parent
        width: Math.min(420, screen.width - 48)
        spacing: 12

        Rectangle {
            objectName: "appBootstrapErrorIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 40
            height: 40
            radius: 20
            color: "transparent"
            border.color: screen.theme.error
            border.width: 3

            Text {
                anchors.centerIn: parent
                text: "!"
                color: screen.theme.error
                font.bold: true
                font.pixelSize: 24
            }
        }

        Text {
            objectName: "appBootstrapErrorTitle"
            width: parent.width
            text: screen.title
            textFormat: Text.PlainText
            color: screen.theme.onSurface
            font.bold: true
            font.pixelSize: 18
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }

        Text {
            objectName: "appBootstrapErrorDetail"
            visible: screen.errorText.length > 0
            width: parent.width
            text: screen.errorText
            // The reason comes from the file system or the database: never markup.
            textFormat: Text.PlainText
            color: screen.theme.onSurfaceVariant
            font.pixelSize: 13
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
    }
}
