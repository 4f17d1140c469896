import QtQuick
import Corvane.App

// One attachment: its picture (images whose file decodes) or its extension;
// a tap opens it, the buttons shown on hover remove or download it.
Item {
    id: thumb
    required property AppThemeState theme
    required property DialogCardServices services
    // {id, fileName, extension, isImage, storagePath, mimeType}
    required property var tile

    objectName: thumb.tile.id
    width: DialogCardLayout.tileSize
    height: DialogCardLayout.tileSize

    Rectangle {
        id: face
        objectName: "attachmentExtensionTile"
        anchors.fill: parent
        radius: 10
        visible: !picture.loaded
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: thumb.theme.tokens.filePreviewGradientStart }
            GradientStop { position: 1; color: thumb.theme.tokens.filePreviewGradientEnd }
        }
        Text {
            anchors.centerIn: parent
            width: parent.width - 6
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            text: thumb.tile.extension
            textFormat: Text.PlainText
            color: thumb.theme.tokens.filePreviewLabel
            font.pixelSize: 11
            font.bold: true
            font.letterSpacing: 0.4
        }
    }
    AttachmentStripThumbnail {
        id: picture
        objectName: "attachmentThumbnail"
        anchors.fill: parent
        visible: loaded
        services: thumb.tile.isImage ? thumb.services : null
        storagePath: thumb.tile.isImage ? thumb.tile.storagePath : ""
    }
    Rectangle {
        anchors.fill: parent
        radius: 10
        color: "transparent"
        border.color: thumb.theme.tokens.attachmentBorder
        border.width: 1
    }
    MouseArea {
        id: area
        objectName: "attachmentTileArea"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: thumb.services.openAttachment(thumb.tile.id)
    }
    // The buttons reach past the tile's edges; they keep it hovered.
    HoverHandler {
        id: hover
        margin: 12
        onHoveredChanged: if (hovered && buttons.status === Loader.Null)
                              buttons.setSource(Qt.resolvedUrl("AttachmentStripTileButtons.qml"), { thumb: thumb })
    }
    PlainToolTip {
        shown: area.containsMouse
        text: "Open " + thumb.tile.fileName
    }

    // Made on the first hover and kept (they fade out): a card entering the
    // timeline builds none of them. They are made from their file: Qt 6.4's
    // Loader cannot make a component bound to this file's ids.
    Loader {
        id: buttons
        z: 2
    }
    // False while the buttons are being made, so they fade in like kept ones.
    readonly property bool buttonsShown: hover.hovered && buttons.status === Loader.Ready
}
