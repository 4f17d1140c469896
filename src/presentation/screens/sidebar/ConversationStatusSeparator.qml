import QtQuick
import Corvane.App

// The head of one status group, 22 px high (its row adds 10 above unless
// first and 6 below): dot, label, count, a fading rule and the chevron.
// A tap collapses or expands the group.
Item {
    id: separator
    required property string status
    required property string label
    required property int count
    required property bool collapsed
    required property real extent
    required property AppThemeState theme
    required property StatusColorVisuals statusColors
    signal toggled(string status)

    height: extent
    readonly property color statusColor: separator.statusColors.revision >= 0
                                         ? separator.statusColors.visual(separator.status).accent : "gray"
    function mix(a, b, t) {
        return Qt.rgba(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t)
    }

    Rectangle {
        id: area
        objectName: "conversation-status-separator-" + separator.status
        x: 2
        width: parent.width - 4
        y: separator.extent - 6 - 22
        height: 22
        radius: 8
        color: tap.pressed ? Qt.alpha(separator.statusColor, 0.10) : "transparent"
        Behavior on color { ColorAnimation { duration: 200 } }
        TapHandler {
            id: tap
            acceptedButtons: Qt.LeftButton
            // Held alone, so the background beneath does not take the tap too.
            gesturePolicy: TapHandler.WithinBounds
            onTapped: separator.toggled(separator.status)
        }

        Row {
            x: 2
            height: parent.height
            width: parent.width - 4
            spacing: 6
            ConversationStatusDot {
                anchors.verticalCenter: parent.verticalCenter
                status: separator.status
                statusColors: separator.statusColors
                size: 6
            }
            Text {
                id: labelText
                anchors.verticalCenter: parent.verticalCenter
                text: separator.label
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.weight: Font.Bold
                color: separator.mix(separator.theme.onSurface, separator.statusColor, 0.18)
            }
            Text {
                id: countText
                objectName: "conversation-status-separator-count-" + separator.status
                anchors.verticalCenter: parent.verticalCenter
                text: "(" + separator.count + ")"
                font.pixelSize: 10
                font.weight: Font.DemiBold
                color: separator.mix(separator.theme.onSurfaceVariant, separator.statusColor, 0.14)
            }
            Item { width: 2; height: 1 }
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, area.width - 4 - 6 - labelText.width - countText.width - 16 - 4 - 16 - 6 * 4)
                height: 1
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop {
                        position: 0
                        color: Qt.alpha(separator.mix(separator.theme.outline, separator.statusColor, 0.18), 0.55)
                    }
                    GradientStop {
                        position: 1
                        color: Qt.alpha(separator.mix(separator.theme.outline, separator.statusColor, 0.18), 0)
                    }
                }
            }
            MenuGlyph {
                objectName: "conversation-status-separator-icon-" + separator.status
                anchors.verticalCenter: parent.verticalCenter
                kind: "chevron"
                size: 16
                rotation: separator.collapsed ? 0 : 90
                color: separator.mix(separator.theme.onSurfaceVariant, separator.statusColor, 0.20)
            }
        }
    }
}
