import QtQuick
import Corvane.App

// A centred message on a panel: a glyph, a title, a text and, when given, a
// button below.
Rectangle {
    id: state
    required property AppThemeState theme
    // A DrawerGlyph kind.
    property string glyph
    property string title
    property string message
    property string buttonText
    signal buttonClicked()

    implicitHeight: content.implicitHeight + 48
    radius: 16
    color: theme.surfaceContainer
    border.color: theme.outlineVariant

    Column {
        id: content
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 24 }
        spacing: 10
        DrawerGlyph {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 32
            height: 32
            kind: state.glyph
            color: state.theme.primary
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: state.title
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: 16
            font.weight: Font.Bold
            color: state.theme.onSurface
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: state.message
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: 13
            color: state.theme.onSurfaceVariant
        }
        AppActionButton {
            objectName: "syncConflictsRetry"
            anchors.horizontalCenter: parent.horizontalCenter
            theme: state.theme
            style: "filled"
            glyph: "refresh"
            leftPadding: 20
            rightPadding: 20
            visible: state.buttonText.length > 0
            text: state.buttonText
            onClicked: state.buttonClicked()
        }
    }
}
