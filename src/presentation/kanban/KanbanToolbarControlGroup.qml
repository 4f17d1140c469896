pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// A labelled single-choice segmented button: bold labels, no check mark.
KanbanToolbarLabeledControl {
    id: group
    required property string selectedValue
    // [{ value, label, key }]
    required property var segments
    signal chosen(string value)

    Row {
        spacing: 0
        Repeater {
            model: group.segments
            delegate: AbstractButton {
                id: segment
                required property var modelData
                required property int index
                readonly property bool selected: modelData.value === group.selectedValue
                objectName: modelData.key
                height: 32
                width: contentItem.implicitWidth + 24
                hoverEnabled: true
                onClicked: group.chosen(modelData.value)
                background: Rectangle {
                    radius: 10
                    color: segment.selected ? group.theme.tokens.strongSelectionSurface
                                            : segment.hovered ? Qt.alpha(group.theme.onSurface, 0.05) : group.theme.surfaceContainerLow
                    border.color: segment.selected ? group.theme.primary : group.theme.outline
                    border.width: 1
                }
                contentItem: Text {
                    text: segment.modelData.label
                    font.pixelSize: 12
                    font.bold: true
                    color: segment.selected ? group.theme.primary : group.theme.onSurfaceVariant
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }
}
