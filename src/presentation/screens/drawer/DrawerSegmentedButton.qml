pragma ComponentBehavior: Bound

import QtQuick
import Corvane.App

// A single-choice segmented button without a check mark: the selected
// segment is filled. A segment is chosen by a tap, Enter or Space; the
// selected one calls nothing.
Item {
    id: segments
    required property AppThemeState theme
    property var values: []
    property var labels: []
    property string selected
    property string keyPrefix
    signal chosen(string value)

    implicitHeight: 32
    width: parent ? parent.width : 0

    Row {
    width: segments.width
    spacing: 4
    Repeater {
        model: segments.values.length
        delegate: FocusScope {
            id: segment
            required property int index
            readonly property string value: segments.values[index]
            readonly property bool isSelected: value === segments.selected
            objectName: segments.keyPrefix + value
            width: (segments.width - 4 * (segments.values.length - 1)) / Math.max(1, segments.values.length)
            height: 32
            activeFocusOnTab: true

            function choose() {
                if (!segment.isSelected)
                    segments.chosen(segment.value)
            }

            Rectangle {
                anchors.fill: parent
                radius: 9
                color: segment.isSelected ? segments.theme.tokens.strongSelectionSurface : "transparent"
                border.width: segment.activeFocus ? 2 : 1
                border.color: segment.activeFocus ? segments.theme.primary : segments.theme.outlineVariant
            }
            Text {
                anchors.centerIn: parent
                text: segments.labels[segment.index]
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.weight: segment.isSelected ? Font.Bold : Font.Medium
                color: segment.isSelected ? segments.theme.primary : segments.theme.onSurface
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: segment.choose()
            }
            Keys.onPressed: (event) => {
                if (event.modifiers === Qt.NoModifier
                    && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space)) {
                    segment.choose()
                    event.accepted = true
                }
            }
        }
    }
}
}
