import QtQuick
import Corvane.App

// The head of a run of one priority, 26 px high, not tappable: a centred
// pill "Priority N" over a glowing line in the priority's colour.
Item {
    id: separator
    required property int priority
    required property color priorityColor
    required property real extent
    required property AppThemeState theme

    height: extent
    function mix(a, b, t) {
        return Qt.rgba(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t)
    }

    Item {
        x: 2
        width: parent.width - 4
        y: separator.extent - 6 - 26
        height: 26

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            height: 2
            radius: 1
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: "transparent" }
                GradientStop {
                    position: 0.22
                    color: Qt.alpha(separator.mix(separator.theme.outline, separator.priorityColor, 0.34), 0.46)
                }
                GradientStop { position: 0.5; color: Qt.alpha(separator.priorityColor, 0.82) }
                GradientStop {
                    position: 0.78
                    color: Qt.alpha(separator.mix(separator.theme.outline, separator.priorityColor, 0.34), 0.46)
                }
                GradientStop { position: 1; color: "transparent" }
            }
        }
        Rectangle {
            objectName: "conversationPrioritySeparatorPill"
            anchors.centerIn: parent
            width: pillText.implicitWidth + 32
            height: pillText.implicitHeight + 10
            radius: height / 2
            color: separator.mix(separator.theme.surface, separator.priorityColor, 0.08)
            border.width: 1
            border.color: separator.mix(separator.theme.outline, separator.priorityColor, 0.24)
            Text {
                id: pillText
                anchors.centerIn: parent
                text: "Priority " + separator.priority
                font.pixelSize: 11
                font.weight: Font.Bold
                font.letterSpacing: 0.3
                color: separator.mix(separator.theme.onSurface, separator.priorityColor, 0.62)
            }
        }
    }
}
