import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// An outlined text button of the board (Back, All projects, Clear search).
AbstractButton {
    id: outlined
    required property AppThemeState theme
    property string glyph: ""

    height: 32
    implicitWidth: contentItem.implicitWidth + 28
    hoverEnabled: true
    background: Rectangle {
        radius: 16
        color: outlined.hovered ? Qt.alpha(outlined.theme.primary, 0.08) : "transparent"
        border.width: 1
        border.color: outlined.theme.outline
    }
    contentItem: Text {
        text: (outlined.glyph !== "" ? outlined.glyph + "  " : "") + outlined.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: outlined.theme.primary
        font.pixelSize: 13
        font.bold: true
    }
}
