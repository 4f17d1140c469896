import QtQuick
import Corvane.App

// An attachment tile's hover buttons over its corners: remove and download.
Item {
    id: buttons
    required property AttachmentStripTile thumb

    DialogCardActionButton {
        objectName: "attachmentRemoveButton"
        theme: buttons.thumb.theme
        shown: buttons.thumb.buttonsShown
        glyph: "\u2212"
        tooltip: "Remove " + buttons.thumb.tile.fileName
        x: buttons.thumb.width + 8 - width
        y: -11
        onTapped: buttons.thumb.services.removeAttachment(buttons.thumb.tile.id)
    }
    DialogCardActionButton {
        objectName: "attachmentDownloadButton"
        theme: buttons.thumb.theme
        shown: buttons.thumb.buttonsShown
        neutral: false
        glyph: "\u2193"
        tooltip: "Download " + buttons.thumb.tile.fileName
        x: (buttons.thumb.width - width) / 2
        y: buttons.thumb.height + 11 - height
        onTapped: buttons.thumb.services.downloadAttachment(buttons.thumb.tile.id)
    }
}
