import QtQuick
import Corvane.App

// A tag of the prompt; a close button over its corner removes it at once.
Item {
    id: tag
    required property AppThemeState theme
    required property string name
    signal removeRequested(string name)

    objectName: "dialogTagBadge-" + name
    width: badge.width
    height: badge.height

    DialogCardMetaBadge {
        id: badge
        theme: tag.theme
        label: tag.name
        fill: tag.theme.tokens.subtleSelectionSurface
        textColor: tag.theme.primary
    }
    HoverHandler { id: hover }
    DialogCardActionButton {
        objectName: "dialogTagRemoveButton-" + tag.name
        theme: tag.theme
        shown: hover.hovered
        glyph: "\u00D7"
        tooltip: "Remove " + tag.name
        x: tag.width + 8 - width
        y: -11
        onTapped: tag.removeRequested(tag.name)
    }
}
