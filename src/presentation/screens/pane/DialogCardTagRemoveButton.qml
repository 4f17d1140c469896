import QtQuick
import Corvane.App

// The close button over a tag's corner.
DialogCardActionButton {
    id: button
    required property DialogCardTagBadge tag

    objectName: "dialogTagRemoveButton-" + button.tag.name
    theme: button.tag.theme
    shown: button.tag.removeShown
    glyph: "\u00D7"
    tooltip: "Remove " + button.tag.name
    onTapped: button.tag.removeRequested(button.tag.name)
}
