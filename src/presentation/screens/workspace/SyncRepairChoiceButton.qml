import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// One choice of the library resolution dialog: a full-width button, the
// title in bold above its description; the emphasised one is filled.
AbstractButton {
    id: choice
    required property AppThemeState theme
    required property string title
    required property string description
    required property bool filled

    signal chosen()

    implicitHeight: Math.max(68, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 16
    rightPadding: 16
    topPadding: 12
    bottomPadding: 12
    hoverEnabled: true
    onClicked: choice.chosen()

    background: Rectangle {
        radius: 12
        color: choice.filled ? choice.theme.primary
                             : (choice.hovered ? Qt.rgba(choice.theme.primary.r, choice.theme.primary.g,
                                                         choice.theme.primary.b, 0.06) : "transparent")
        border.width: choice.filled ? 0 : 1
        border.color: choice.theme.outline
    }
    contentItem: Column {
        spacing: 3
        Text {
            width: parent.width
            text: choice.title
            textFormat: Text.PlainText
            font.pixelSize: 14
            font.bold: true
            elide: Text.ElideRight
            color: choice.filled ? choice.theme.onPrimary : choice.theme.primary
        }
        Text {
            width: parent.width
            text: choice.description
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            lineHeight: 1.25
            color: choice.filled ? choice.theme.onPrimary : choice.theme.onSurfaceVariant
            opacity: choice.filled ? 0.82 : 1
        }
    }
}
