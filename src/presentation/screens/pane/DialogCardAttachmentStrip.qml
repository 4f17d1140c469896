import QtQuick
import Corvane.App

// A card's attachments, as many as fit unless the card shows them all.
AttachmentStrip {
    id: strip
    required property DialogCard card

    objectName: "attachmentStrip-" + strip.card.dialogId
    theme: strip.card.theme
    services: strip.card.services
    attachments: strip.card.attachmentRows
    showAll: strip.card.attachmentsExpanded
    onShowMore: strip.card.expandAttachments(strip.card.dialogId)
}
