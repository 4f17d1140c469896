import QtQuick
import Corvane.App

// One page of the PDF preview, as wide as the list with the page's own shape.
AttachmentPreviewPdfPage {
    id: pageView

    required property int pageNumber
    required property real pageAspect
    // The list shows the document it takes as its model, with a margin each side.
    readonly property ListView list: ListView.view as ListView
    readonly property real pageWidth: list ? Math.max(0, list.width - 32) : 0

    objectName: "attachmentPreviewPdfPage" + pageNumber
    document: list ? list.model as AttachmentPreviewPdfDocument : null
    page: pageNumber
    x: 16
    width: pageWidth
    height: Math.round(pageWidth * pageAspect)

    // The paper's edge, so a white page stands apart from a light window.
    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.width: 1
        border.color: "#CBD5E1"
    }
}
