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
        onHoveredChanged: if (hovered && removeButton.status === Loader.Null)
                              removeButton.setSource(Qt.resolvedUrl("DialogCardTagRemoveButton.qml"), { tag: tag })
    }
    // Made on the first hover and kept (it fades out): most tags are never
    // hovered, and a card entering the timeline should not build it. It is
    // made from its file: Qt 6.4's Loader cannot make a component bound to
    // this file's ids.
    Loader {
        id: removeButton
        x: tag.width + 8 - width
        y: -11
        z: 2
    }
    // False while the button is being made, so it fades in like a kept one.
    readonly property bool removeShown: hover.hovered && removeButton.status === Loader.Ready
}
