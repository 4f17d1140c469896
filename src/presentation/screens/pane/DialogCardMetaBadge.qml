import QtQuick
import Corvane.App

// A small label badge, plain or on a rounded fill; as wide and tall as its
// text plus the padding the extents count. The fill is the badge itself:
// one item fewer per badge for a card entering the timeline to make.
Rectangle {
    id: badge
    required property AppThemeState theme
    required property string label
    property color fill: "transparent"
    property color borderColor: "transparent"
    property color textColor: theme.onSurfaceVariant

    implicitWidth: text.implicitWidth + 2 * DialogCardLayout.badgePaddingH
    implicitHeight: text.implicitHeight + 2 * DialogCardLayout.badgePaddingV
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    color: badge.fill
    border.color: badge.borderColor
    border.width: badge.borderColor.a > 0 ? 1 : 0

    DialogCardText {
        id: text
        x: DialogCardLayout.badgePaddingH
        y: DialogCardLayout.badgePaddingV
        width: implicitWidth
        height: implicitHeight
        theme: badge.theme
        role: DialogCardText.Badge
        text: badge.label
        color: badge.textColor
        selectable: false
    }
}
