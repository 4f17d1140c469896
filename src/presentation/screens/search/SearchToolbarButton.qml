import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// A small icon button of the search controls. Selected, it takes the strong
// selection surface with a primary border and foreground (given colours
// win); disabled, it takes no press and shows at 45 % opacity.
AbstractButton {
    id: button
    required property AppThemeState theme
    required property string tooltip
    property bool selected: false
    property bool compact: false
    // A text label ("Cc", "W", ".*") instead of a glyph.
    property string label: ""
    property string glyph: ""
    property real glyphSize: compact ? 15 : 18
    property color backgroundColor: selected ? theme.tokens.strongSelectionSurface : "transparent"
    property color foregroundColor: selected ? theme.primary : theme.onSurface
    property color borderColor: selected ? theme.primary : "transparent"
    signal activated()

    implicitWidth: compact ? 28 : 34
    implicitHeight: compact ? 28 : 34
    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    opacity: enabled ? 1 : 0.45
    onClicked: activated()

    ToolTip.visible: hovered && tooltip !== ""
    ToolTip.text: tooltip
    ToolTip.delay: 500
    Accessible.name: tooltip

    background: Rectangle {
        radius: button.compact ? 14 : 17
        color: button.backgroundColor
        border.width: button.borderColor.a > 0 ? 1 : 0
        border.color: button.borderColor
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: button.foregroundColor
            opacity: button.pressed ? 0.14 : button.hovered ? 0.07 : 0
        }
    }
    contentItem: Item {
        Text {
            visible: button.label !== ""
            anchors.centerIn: parent
            text: button.label
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: Font.Bold
            color: button.foregroundColor
        }
        SearchGlyph {
            visible: button.glyph !== ""
            anchors.centerIn: parent
            width: button.glyphSize
            height: button.glyphSize
            kind: button.glyph
            color: button.foregroundColor
        }
    }
}
