import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// The agreement panel of the legal page: the box with the acceptance
// sentence, and the button that closes the page as accepted, enabled only
// while the box is ticked.
Panel {
    id: controls
    required property LegalDocumentsScreenState legal

    insets: 14
    implicitHeight: column.implicitHeight + 2 * insets

    Column {
        id: column
        width: parent.width
        spacing: 12

        CheckBox {
            id: agreement
            objectName: "legalAcceptanceCheckbox"
            width: parent.width
            checked: controls.legal.agreed
            text: controls.legal.acceptanceText
            onToggled: controls.legal.setAgreed(checked)
            contentItem: Text {
                leftPadding: agreement.indicator.width + agreement.spacing
                text: agreement.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: 14
                color: controls.theme.onSurface
            }
        }

        Button {
            id: accept
            objectName: "legalAcceptContinueButton"
            width: parent.width
            height: 44
            enabled: controls.legal.agreed
            text: controls.legal.acceptButtonText
            onClicked: controls.legal.accept()
            contentItem: Item {
                opacity: accept.enabled ? 1 : 0.7
                Row {
                    anchors.centerIn: parent
                    spacing: 8
                    Text {
                        text: "\u2713"
                        font.pixelSize: 16
                        font.weight: Font.Bold
                        color: controls.theme.onPrimary
                    }
                    Text {
                        text: accept.text
                        textFormat: Text.PlainText
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                        color: controls.theme.onPrimary
                    }
                }
            }
            background: Rectangle {
                radius: 12
                color: controls.theme.primary
                opacity: accept.enabled ? (accept.down ? 0.85 : 1) : 0.38
                border.width: accept.visualFocus ? 2 : 0
                border.color: controls.theme.onSurface
            }
        }
    }
}
