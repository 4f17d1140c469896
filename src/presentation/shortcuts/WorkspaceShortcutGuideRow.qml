pragma ComponentBehavior: Bound

import QtQuick
import Corvane.App

// One guide row: the label and its chords. Normally the label takes the
// free width and the chords sit on the right, wrapping when they do not
// fit; centred, both share one line that shrinks when too wide.
Item {
    id: row
    required property string label
    required property var chords
    required property bool isEnabled
    property bool centered: false
    required property workspaceShortcutGuideStyle style

    opacity: isEnabled ? 1 : 0.46
    implicitWidth: labelText.implicitWidth + 12 + measure.implicitWidth
    implicitHeight: centered ? line.height * line.scale
                             : Math.max(labelText.implicitHeight, chordFlow.implicitHeight, 24)

    // The chords on one line, to know how wide they want to be.
    Row {
        id: measure
        visible: false
        spacing: 5
        Repeater {
            model: row.chords
            delegate: WorkspaceShortcutGuideChord { style: row.style }
        }
    }

    Text {
        id: labelText
        visible: !row.centered
        x: 0
        width: Math.max(0, row.width - chordFlow.width - 12)
        anchors.verticalCenter: parent.verticalCenter
        text: row.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: row.style.labelColor
        font.pixelSize: 13
    }

    Flow {
        id: chordFlow
        visible: !row.centered
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(measure.implicitWidth, row.width * 0.62)
        spacing: 5
        Repeater {
            model: row.centered ? [] : row.chords
            delegate: WorkspaceShortcutGuideChord { style: row.style }
        }
    }

    Row {
        id: line
        visible: row.centered
        anchors.centerIn: parent
        spacing: 10
        scale: row.width > 0 && implicitWidth > row.width ? row.width / implicitWidth : 1
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: row.label
            textFormat: Text.PlainText
            color: row.style.labelColor
            font.pixelSize: 13
        }
        Row {
            spacing: 5
            Repeater {
                model: row.centered ? row.chords : []
                delegate: WorkspaceShortcutGuideChord { style: row.style }
            }
        }
    }
}
