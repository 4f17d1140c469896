import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

// The full-window preview of an image or PDF attachment. It covers the
// window while the presenter is active; Escape and the back control close it.
FocusScope {
    id: screen
    objectName: "attachmentPreviewScreen"

    required property AttachmentPreviewPresenter presenter
    // The active theme; the image backdrop falls back to its default colour.
    property AppThemeState theme: null

    readonly property bool isImage: presenter.previewType === "image"
    readonly property color backdrop: theme ? theme.token("mediaPreviewBackdrop") : "#08111D"

    visible: presenter.active
    focus: presenter.active
    onVisibleChanged: if (visible) forceActiveFocus()
    Keys.onEscapePressed: presenter.close()

    Rectangle {
        anchors.fill: parent
        color: screen.isImage ? screen.backdrop : (screen.theme ? screen.theme.surface : "#F8FAFC")
    }

    // Swallows clicks and wheel turns meant for the page underneath.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onWheel: wheel => wheel.accepted = true
    }

    Rectangle {
        id: titleBar
        objectName: "attachmentPreviewTitleBar"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 52
        color: screen.isImage ? screen.backdrop : (screen.theme ? screen.theme.surfaceContainer : "#FFFFFF")

        ToolButton {
            id: back
            objectName: "attachmentPreviewBack"
            anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
            text: "\u2190"
            font.pixelSize: 20
            palette.buttonText: title.color
            onClicked: screen.presenter.close()
        }

        Text {
            id: title
            objectName: "attachmentPreviewTitle"
            anchors { left: back.right; leftMargin: 8; right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
            textFormat: Text.PlainText
            text: screen.presenter.fileName
            elide: Text.ElideMiddle
            font.pixelSize: 16
            font.weight: Font.DemiBold
            color: screen.isImage ? "#FFFFFF" : (screen.theme ? screen.theme.onSurface : "#0F172A")
        }
    }

    Item {
        id: body
        anchors { left: parent.left; right: parent.right; top: titleBar.bottom; bottom: parent.bottom }

        Flickable {
            id: imageFlick
            objectName: "attachmentPreviewImageView"
            anchors.fill: parent
            visible: screen.isImage && image.valid
            clip: true
            contentWidth: width * zoom
            contentHeight: height * zoom
            boundsBehavior: Flickable.StopAtBounds

            // Fit at 1; pinch or Ctrl+wheel zoom up to 4 times.
            property real zoom: 1

            function zoomBy(factor) {
                zoom = Math.max(1, Math.min(4, zoom * factor));
            }

            AttachmentPreviewImage {
                id: image
                objectName: "attachmentPreviewImage"
                width: imageFlick.contentWidth
                height: imageFlick.contentHeight
                bytes: screen.isImage ? screen.presenter.bytes : new ArrayBuffer(0)
            }

            PinchHandler {
                target: null
                onActiveScaleChanged: imageFlick.zoomBy(activeScale > 1 ? 1.02 : 0.98)
            }

            WheelHandler {
                acceptedModifiers: Qt.ControlModifier
                onWheel: event => imageFlick.zoomBy(event.angleDelta.y > 0 ? 1.1 : 1 / 1.1)
            }
        }

        Text {
            objectName: "attachmentPreviewUnavailable"
            anchors.centerIn: parent
            visible: screen.isImage ? !image.valid : pdfDocument.status === AttachmentPreviewPdfDocument.Error
            text: screen.presenter.unavailableText
            color: screen.isImage ? "#FFFFFF" : (screen.theme ? screen.theme.onSurface : "#0F172A")
            font.pixelSize: 15
        }

        // The pages of a PDF, drawn by our own page items (see attachment_preview_pdf.h).
        ListView {
            id: pdfPages
            objectName: "attachmentPreviewPdfView"
            anchors.fill: parent
            visible: !screen.isImage
            clip: true
            spacing: 16
            topMargin: 16
            bottomMargin: 16
            boundsBehavior: Flickable.StopAtBounds
            model: pdfDocument
            delegate: AttachmentPreviewPdfPageView {}
        }

        AttachmentPreviewPdfDocument {
            id: pdfDocument
            source: screen.presenter.previewType === "pdf" ? screen.presenter.documentSource : ""
        }
    }

    // How far the document got (loading, ready, error) and its length.
    readonly property int pdfPageCount: pdfDocument.pageCount
    readonly property int pdfStatus: pdfDocument.status
}
