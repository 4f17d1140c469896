import QtQuick
import Corvane.App

// A tag of the prompt; a close button over its corner removes it at once.
DialogCardMetaBadge {
    id: tag
    required property string name
    signal removeRequested(string name)

    objectName: "dialogTagBadge-" + name
    label: name
    fill: tag.theme.tokens.subtleSelectionSurface
    textColor: tag.theme.primary

    HoverHandler {
        id: hover
        onHoveredChanged: if (hovered) removeButton.active = true
    }
    // Made on the first hover and kept (it fades out): most tags are never
    // hovered, and a card entering the timeline should not build it.
    Loader {
        id: removeButton
        active: false
        x: tag.width + 8 - width
        y: -11
        z: 2
        // qmllint disable unqualified
        sourceComponent: DialogCardActionButton {
            objectName: "dialogTagRemoveButton-" + tag.name
            theme: tag.theme
            // False while it is being made, so it fades in like a kept one.
            shown: hover.hovered && removeButton.status === Loader.Ready
            glyph: "\u00D7"
            tooltip: "Remove " + tag.name
            onTapped: tag.removeRequested(tag.name)
        }
    }
}
