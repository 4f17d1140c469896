import QtQuick

// The application's root view. Start-up fills it as the subsystems arrive.
Rectangle {
    id: root
    objectName: "CorvaneApp"
    color: "#111827"
    implicitWidth: 1200
    implicitHeight: 800

    Text {
        objectName: "appTitle"
        anchors.centerIn: parent
        text: "Corvane"
        color: "#F9FAFB"
        font.pixelSize: 28
    }
}
