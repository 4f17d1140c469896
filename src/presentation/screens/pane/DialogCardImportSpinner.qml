import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// The spinner a card shows while attachments are imported into it.
BusyIndicator {
    id: spinner
    required property DialogCard card

    objectName: "dialogAttachmentLoadingSpinner-" + spinner.card.dialogId
    width: 14
    height: 14
    padding: 0
    running: true
}
