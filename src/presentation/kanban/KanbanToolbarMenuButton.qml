import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// The face of a toolbar picker: a leading glyph, the label and an arrow.
// Active marks a choice that narrows the board.
AbstractButton {
    id: button
    required property AppThemeState theme
    required property string label
    property bool active: false
    property bool menuOpen: false
    property string leadingGlyph: ""
    // Longer labels end with an ellipsis; 0 for no limit.
    property real maxLabelWidth: 0
    // A glyph of the caller's before the label, in place of leadingGlyph.
    property Item leading: null
    property color accentForeground: "transparent"
    property color accentBackground: "transparent"
    property color accentBorder: "transparent"

    readonly property color faceForeground: !active ? theme.onSurfaceVariant
                                            : accentForeground.a > 0 ? accentForeground : theme.primary
    height: 32
    implicitWidth: contentItem.implicitWidth + 24
    hoverEnabled: true

    background: Rectangle {
        radius: 14
        color: !button.active ? button.theme.surfaceContainerLow
               : button.accentBackground.a > 0 ? button.accentBackground : button.theme.tokens.strongSelectionSurface
        border.width: 1
        border.color: !button.active ? button.theme.outline
                      : button.accentBorder.a > 0 ? button.accentBorder : Qt.alpha(button.theme.primary, 0.55)
    }
    contentItem: Item {
        implicitWidth: children[0].implicitWidth
        Row {
            anchors.centerIn: parent
            spacing: 6
            Item {
                anchors.verticalCenter: parent.verticalCenter
                visible: button.leading !== null
                width: button.leading ? button.leading.width : 0
                height: button.leading ? button.leading.height : 0
                children: button.leading ? [button.leading] : []
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                visible: button.leading === null && button.leadingGlyph !== ""
                text: button.leadingGlyph
                color: button.faceForeground
                font.pixelSize: 13
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: button.maxLabelWidth > 0 ? Math.min(implicitWidth, button.maxLabelWidth) : implicitWidth
                textFormat: Text.PlainText
                text: button.label
                elide: Text.ElideRight
                color: button.faceForeground
                font.pixelSize: 12
                font.bold: true
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.menuOpen ? "\u25B4" : "\u25BE"
                color: button.theme.onSurfaceVariant
                font.pixelSize: 12
            }
        }
    }
}
