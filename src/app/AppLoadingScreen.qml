import QtQuick
import QtQuick.Controls.Basic

// An empty page with a small spinner in its centre.
Rectangle {
    objectName: "appLoadingScreen"
    color: "#F8FAFC"

    BusyIndicator {
        objectName: "appLoadingSpinner"
        anchors.centerIn: parent
        width: 32
        height: 32
        running: true
    }
}
