pragma ComponentBehavior: Bound

import QtQuick
import Corvane.App

// The keycaps of one chord, 4 px apart, led by a dot when it follows
// another chord.
Row {
    id: chord
    required property workspaceShortcutGuideChord modelData
    required property int index
    required property workspaceShortcutGuideStyle style

    spacing: 5

    Rectangle {
        visible: chord.index > 0
        anchors.verticalCenter: parent.verticalCenter
        width: 3
        height: 3
        radius: 1.5
        color: chord.style.mutedColor
        opacity: 0.58
    }

    Row {
        spacing: 4
        Repeater {
            model: chord.modelData.tokens
            delegate: WorkspaceShortcutGuideKeycap {
                required property string modelData
                token: modelData
                style: chord.style
            }
        }
    }
}
