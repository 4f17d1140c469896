import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// One quick action of the sidebar: a 36 px button of the width it is given,
// radius 10, without a border, its tooltip naming it. Selected, it takes
// the given colours (the primary colour on the strong selection surface by
// default); otherwise the variant text colour on the base surface.
AbstractButton {
    id: button
    required property AppThemeState theme
    required property string tooltip
    property bool selected: false
    property color selectedForeground: theme.primary
    property color selectedBackground: theme.tokens.strongSelectionSurface
    readonly property color foreground: selected ? selectedForeground : theme.onSurfaceVariant

    implicitHeight: 36
    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.NoFocus

    ToolTip.visible: hovered && tooltip !== ""
    ToolTip.text: tooltip
    ToolTip.delay: 500
    Accessible.name: tooltip

    background: AppSurface {
        radius: 10
        color: button.selected ? button.selectedBackground
                               : (button.theme.surfaceContainerLow.a > 0 ? button.theme.surfaceContainerLow : button.theme.surface)
        hasBorder: false
        Rectangle {
            anchors.fill: parent
            radius: 10
            color: button.foreground
            opacity: button.pressed ? 0.12 : button.hovered ? 0.06 : 0
        }
    }
}
