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
                readonly property bool selected: modelData.value === group.selectedValue // qmllint disable unqualified
                objectName: modelData.key
                height: 32
                width: contentItem.implicitWidth + 24
                hoverEnabled: true
                onClicked: group.chosen(modelData.value) // qmllint disable unqualified
                background: Rectangle {
                    radius: 10
                    color: segment.selected ? group.theme.tokens.strongSelectionSurface // qmllint disable unqualified
                                            : segment.hovered ? Qt.alpha(group.theme.onSurface, 0.05) : group.theme.surfaceContainerLow // qmllint disable unqualified
                    border.color: segment.selected ? group.theme.primary : group.theme.outline // qmllint disable unqualified
                    border.width: 1
                }
                contentItem: Text {
                    text: segment.modelData.label
                    font.pixelSize: 12
                    font.bold: true
                    color: segment.selected ? group.theme.primary : group.theme.onSurfaceVariant // qmllint disable unqualified
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }
}
