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
    property var theme: null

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
            visible: screen.isImage && !image.valid
            text: screen.presenter.unavailableText
            color: "#FFFFFF"
            font.pixelSize: 15
        }

        // Qt PDF's viewer, made at run time: its module declares a type
        // twice and would fail the lint of this file.
        Item {
            id: pdfHost
            objectName: "attachmentPreviewPdfView"
            anchors.fill: parent
            visible: !screen.isImage

            property url source: screen.presenter.previewType === "pdf" ? screen.presenter.documentSource : ""
            property var viewer: null
            readonly property int pageCount: viewer ? viewer.document.pageCount : 0
            readonly property int status: viewer ? viewer.document.status : 0

            Component.onCompleted: {
                viewer = Qt.createQmlObject("import QtQuick\nimport QtQuick.Pdf\n"
                    + "PdfMultiPageView { anchors.fill: parent; document: PdfDocument {} }", pdfHost, "pdfViewer");
                viewer.document.source = source;
            }
            onSourceChanged: if (viewer) viewer.document.source = source
        }
    }

    // How far the document got (loading, ready, error) and its length.
    readonly property int pdfPageCount: pdfHost.pageCount
    readonly property int pdfStatus: pdfHost.status
}
