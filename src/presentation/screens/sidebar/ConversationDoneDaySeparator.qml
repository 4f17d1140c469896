import QtQuick
import Corvane.App

// The head of the DONE tasks of one day, 16 px high with 6 above and below:
// a chevron, the day's label and count centred. A tap collapses or expands it.
Item {
    id: separator
    required property string dayKey
    required property string label
    required property int count
    required property bool collapsed
    required property real extent
    required property AppThemeState theme
    signal toggled(string dayKey)

    height: extent
    function mix(a, b, t) {
        return Qt.rgba(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t)
    }

    Rectangle {
        objectName: "conversation-done-day-separator-" + separator.dayKey
        x: 2
        y: 6
        width: parent.width - 4
        height: 16
        radius: 8
        color: tap.pressed ? Qt.alpha(separator.theme.onSurface, 0.06) : "transparent"
        TapHandler {
            id: tap
            acceptedButtons: Qt.LeftButton
            // Held alone, so the background beneath does not take the tap too.
            gesturePolicy: TapHandler.WithinBounds
            onTapped: separator.toggled(separator.dayKey)
        }
        MenuGlyph {
            objectName: "conversation-done-day-separator-icon-" + separator.dayKey
            anchors.verticalCenter: parent.verticalCenter
            kind: "chevron"
            size: 14
            rotation: separator.collapsed ? 0 : 90
            color: separator.mix(separator.theme.onSurfaceVariant, separator.theme.onSurface, 0.18)
        }
        Text {
            objectName: "conversationDoneDaySeparatorLabel"
            x: 14
            width: parent.width - 28
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignHCenter
            text: separator.label + " (" + separator.count + ")"
            elide: Text.ElideRight
            font.pixelSize: 10
            font.weight: Font.Medium
            color: separator.mix(separator.theme.onSurfaceVariant, separator.theme.onSurface, 0.10)
        }
    }
}
