import QtQuick

// Stands where the workspace will be: shows which library is open.
Rectangle {
    id: placeholder
    objectName: "workspacePlaceholder"

    required property var scope

    color: "#F8FAFC"

    Column {
        anchors.centerIn: parent
        spacing: 8

        Text {
            objectName: "workspacePlaceholderTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Corvane"
            color: "#111827"
            font.pixelSize: 28
            font.bold: true
        }

        Text {
            objectName: "workspacePlaceholderLibrary"
            anchors.horizontalCenter: parent.horizontalCenter
            text: placeholder.scope ? placeholder.scope.libraryPath : ""
            textFormat: Text.PlainText
            color: "#6B7280"
            font.pixelSize: 13
        }
    }
}
