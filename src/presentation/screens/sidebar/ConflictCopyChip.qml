import QtQuick
import Corvane.App

// The pill that marks a conflict copy: split arrows and the copy's label.
Rectangle {
    id: chip
    required property string label
    required property AppThemeState theme

    objectName: "conversationConflictCopyChip"
    implicitWidth: 8 + arrows.width + 5 + text.implicitWidth + 8
    height: 22
    radius: 11
    color: Qt.alpha(chip.theme.primary, 0.14)
    border.width: 1
    border.color: Qt.alpha(chip.theme.primary, 0.22)

    // Drawn, not a character: the fork sign is missing from common fonts.
    SidebarGlyph {
        id: arrows
        objectName: "conversationConflictCopyGlyph"
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        width: 13
        height: 13
        kind: "split"
        color: chip.theme.onSurface
    }
    Text {
        id: text
        x: 8 + arrows.width + 5
        width: Math.max(0, chip.width - x - 8)
        anchors.verticalCenter: parent.verticalCenter
        text: chip.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: 10
        font.weight: Font.Bold
        color: chip.theme.onSurface
    }
}
