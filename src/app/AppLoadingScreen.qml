import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// An empty page in the theme's background colour with a small spinner in its centre.
Rectangle {
    objectName: "appLoadingScreen"
    required property AppThemeState theme
    color: theme.scaffoldBackground

    BusyIndicator {
        objectName: "appLoadingSpinner"
        anchors.centerIn: parent
        width: 32
        height: 32
        running: true
    }
}
