import QtQuick
import Corvane.App

// Two segments, a main action and a secondary control, on one rounded
// surface that lights up as a whole while hovered.
Item {
    id: root
    required property AppThemeState theme
    property bool expandPrimary: false
    property alias primary: primarySlot.data
    property alias secondary: secondarySlot.data
    readonly property bool hovered: hover.hovered
    signal primaryTapped()

    function blend(a, b, t) {
        return Qt.rgba(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t)
    }
    readonly property color borderColor: hovered ? blend(theme.outline, theme.primary, 0.55) : theme.outline
    readonly property color fillColor: hovered ? blend(theme.surface, theme.tokens.subtleSelectionSurface, 0.8) : theme.surface

    implicitWidth: primarySlot.childrenRect.width + 1 + secondarySlot.childrenRect.width
    implicitHeight: Math.max(primarySlot.childrenRect.height, secondarySlot.childrenRect.height, 26)

    AppSurface {
        objectName: "appSplitButtonSurface"
        anchors.fill: parent
        radius: 10
        color: root.fillColor
        hasBorder: true
        borderColor: root.borderColor
        Behavior on color { ColorAnimation { duration: 140; easing.type: Easing.OutCubic } }
        Behavior on borderColor { ColorAnimation { duration: 140; easing.type: Easing.OutCubic } }
    }
    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    Item {
        id: primarySlot
        objectName: "appSplitButtonPrimary"
        x: 0
        width: root.expandPrimary ? root.width - 1 - secondarySlot.width : childrenRect.width
        height: root.height
        TapHandler { onTapped: root.primaryTapped() }
    }
    Rectangle {
        objectName: "appSplitButtonDivider"
        x: primarySlot.width
        anchors.verticalCenter: parent.verticalCenter
        width: 1
        height: 26
        color: root.borderColor
        // Drawn like the rounded surface around it: an opaque plain rectangle
        // under a clip would be one more shader program for the first frame
        // to make, and a pixel-aligned line looks the same.
        antialiasing: true
    }
    Item {
        id: secondarySlot
        objectName: "appSplitButtonSecondary"
        x: primarySlot.width + 1
        width: childrenRect.width
        height: root.height
    }
}
