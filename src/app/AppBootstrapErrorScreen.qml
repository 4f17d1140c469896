import QtQuick

// Shown when the library cannot be opened. It offers no action: the user
// quits, fixes the cause and starts again; nothing has been changed.
Rectangle {
    id: screen
    objectName: "appBootstrapErrorScreen"

    property string title
    property string errorText

    color: "#F8FAFC"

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
            border.color: "#DC2626"
            border.width: 3

            Text {
                anchors.centerIn: parent
                text: "!"
                color: "#DC2626"
                font.bold: true
                font.pixelSize: 24
            }
        }

        Text {
            objectName: "appBootstrapErrorTitle"
            width: parent.width
            text: screen.title
            textFormat: Text.PlainText
            color: "#111827"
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
            color: "#6B7280"
            font.pixelSize: 13
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
    }
}
