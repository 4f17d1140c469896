import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// One attachment: its picture (images whose file decodes) or its extension;
// a tap opens it, the buttons shown on hover remove or download it.
Item {
    id: tile
    required property AppThemeState theme
    required property DialogCardServices services
    // {id, fileName, extension, isImage, storagePath, mimeType}
    required property var tile

    objectName: tile.id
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
            GradientStop { position: 0; color: tile.theme.tokens.filePreviewGradientStart }
            GradientStop { position: 1; color: tile.theme.tokens.filePreviewGradientEnd }
        }
        Text {
            anchors.centerIn: parent
            width: parent.width - 6
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            text: tile.tile.extension
            textFormat: Text.PlainText
            color: tile.theme.tokens.filePreviewLabel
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
        services: tile.tile.isImage ? tile.services : null
        storagePath: tile.tile.isImage ? tile.tile.storagePath : ""
    }
    Rectangle {
        anchors.fill: parent
        radius: 10
        color: "transparent"
        border.color: tile.theme.tokens.attachmentBorder
        border.width: 1
    }
    MouseArea {
        id: area
        objectName: "attachmentTileArea"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: tile.services.openAttachment(tile.tile.id)
    }
    // The buttons reach past the tile's edges; they keep it hovered.
    HoverHandler {
        id: hover
        margin: 12
    }
    ToolTip.visible: area.containsMouse
    ToolTip.text: "Open " + tile.tile.fileName

    DialogCardActionButton {
        objectName: "attachmentRemoveButton"
        theme: tile.theme
        shown: hover.hovered
        glyph: "\u2212"
        tooltip: "Remove " + tile.tile.fileName
        x: tile.width + 8 - width
        y: -11
        onTapped: tile.services.removeAttachment(tile.tile.id)
    }
    DialogCardActionButton {
        objectName: "attachmentDownloadButton"
        theme: tile.theme
        shown: hover.hovered
        neutral: false
        glyph: "\u2193"
        tooltip: "Download " + tile.tile.fileName
        x: (tile.width - width) / 2
        y: tile.height + 11 - height
        onTapped: tile.services.downloadAttachment(tile.tile.id)
    }
}
