import QtQuick
import Corvane.App

// One key of a chord: bold text on a softly lit cap.
Item {
    id: cap
    property string token
    required property workspaceShortcutGuideStyle style

    implicitHeight: Math.max(24, label.implicitHeight + 8)
    implicitWidth: Math.max(token.length === 1 ? 24 : 28, Math.ceil(label.implicitWidth) + 14)

    // A soft shadow under the cap.
    Rectangle {
        x: -0.5
        y: 1.5
        width: parent.width + 1
        height: parent.height
        radius: 6.5
        color: cap.style.keycapShadowColor
    }

    Rectangle {
        anchors.fill: parent
        radius: 6
        border.width: 1
        border.color: cap.style.keycapBorderColor
        gradient: Gradient {
            GradientStop { position: 0; color: cap.style.keycapTopColor }
            GradientStop { position: 1; color: cap.style.keycapBottomColor }
        }
    }

    Text {
        id: label
        anchors.centerIn: parent
        text: cap.token
        textFormat: Text.PlainText
        color: cap.style.labelColor
        font.pixelSize: 12
        font.bold: true
    }
}
