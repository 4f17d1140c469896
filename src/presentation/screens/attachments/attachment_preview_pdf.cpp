/*
 * Loads a PDF into a list model with one row per page and paints single pages as scene graph
 * images. A new source replaces the engine document and emits loaded, which makes the page item
 * draw again. A change of document, page, size, window or pixel ratio takes the same route:
 * invalidate() asks for a polish, updatePolish() renders into image_, and updatePaintNode() turns
 * that into a texture. The imageChanged_ flag links the last two, so a repaint without a new
 * render keeps its texture.
 */
#include "presentation/screens/attachments/attachment_preview_pdf.h"

#include <QtGui/QPainter>
#include <QtPdf/QPdfDocument>
#include <QtQuick/QQuickWindow>
#include <QtQuick/QSGImageNode>
#include <QtQuick/QSGTexture>

#include <cmath>

namespace corvane {

AttachmentPreviewPdfDocument::AttachmentPreviewPdfDocument(QObject* parent) : QAbstractListModel(parent) {}

AttachmentPreviewPdfDocument::~AttachmentPreviewPdfDocument() = default;

void AttachmentPreviewPdfDocument::setSource(const QUrl& source)
{
    if (source == source_) {
        return;
    }
    // The document is swapped inside the model reset, so views drop their old rows before
    // pageCount() can give another number.
    beginResetModel();
    source_ = source;
    document_.reset();
    status_ = Status::Null;
    if (!source.isEmpty()) {
        document_ = std::make_unique<QPdfDocument>();
        // Loading a local file is synchronous; anything else is not a preview source.
        const QPdfDocument::Error error = source.isLocalFile()
                                              ? document_->load(source.toLocalFile())
                                              : QPdfDocument::Error::FileNotFound;
        status_ = error == QPdfDocument::Error::None ? Status::Ready : Status::Error;
        if (status_ == Status::Error) {
            // A failed load keeps no document, so pageCount() gives 0 and render() a null image
            // without either having to test status_.
            document_.reset();
        }
    }
    endResetModel();
    emit sourceChanged();
    emit loaded();
}

int AttachmentPreviewPdfDocument::pageCount() const
{
    return document_ ? document_->pageCount() : 0;
}

int AttachmentPreviewPdfDocument::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : pageCount();
}

QVariant AttachmentPreviewPdfDocument::data(const QModelIndex& index, int role) const
{
    if (!document_ || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    switch (role) {
    case PageNumberRole:
        return index.row();
    case PageAspectRole: {
        const QSizeF points = document_->pagePointSize(index.row());
        // Height over width: a page of 600 by 840 points gives 1.4. A page without a width counts
        // as square, which avoids a division by zero.
        return points.width() > 0 ? points.height() / points.width() : 1.0;
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> AttachmentPreviewPdfDocument::roleNames() const
{
    return {{PageNumberRole, "pageNumber"}, {PageAspectRole, "pageAspect"}};
}

QImage AttachmentPreviewPdfDocument::render(int page, QSize size) const
{
    // A size is empty when either side is zero or less, as for an item that has not been laid out
    // yet.
    if (!document_ || page < 0 || page >= document_->pageCount() || size.isEmpty()) {
        return {};
    }
    QImage drawn = document_->render(page, size);
    if (drawn.isNull()) {
        return {};
    }
    // The engine leaves the ground transparent; a page is white paper.
    QImage paper(drawn.size(), QImage::Format_RGB32);
    paper.fill(Qt::white);
    QPainter painter(&paper);
    painter.drawImage(0, 0, drawn);
    return paper;
}

AttachmentPreviewPdfPage::AttachmentPreviewPdfPage(QQuickItem* parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void AttachmentPreviewPdfPage::setDocument(AttachmentPreviewPdfDocument* document)
{
    if (document == document_) {
        return;
    }
    if (document_) {
        disconnect(document_, nullptr, this, nullptr);
    }
    document_ = document;
    if (document_) {
        connect(document_, &AttachmentPreviewPdfDocument::loaded, this, &AttachmentPreviewPdfPage::invalidate);
    }
    emit documentChanged();
    invalidate();
}

void AttachmentPreviewPdfPage::setPage(int page)
{
    if (page == page_) {
        return;
    }
    page_ = page;
    emit pageChanged();
    invalidate();
}

void AttachmentPreviewPdfPage::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        invalidate();
    }
}

void AttachmentPreviewPdfPage::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange) {
        invalidate();
    }
}

void AttachmentPreviewPdfPage::invalidate()
{
    polish();
}

// Runs on the UI thread before the frame is synchronised: the one place
// that calls into the PDF engine.
void AttachmentPreviewPdfPage::updatePolish()
{
    const qreal ratio = window() != nullptr ? window()->effectiveDevicePixelRatio() : 1.0;
    // Rounded up to whole device pixels so the image is not smaller than the item: 100.5 wide at a
    // ratio of 1.5 is 150.75, drawn as 151.
    const QSize pixels(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
    const bool wasRendered = rendered();
    image_ = document_ ? document_->render(page_, pixels) : QImage();
    if (!image_.isNull()) {
        image_.setDevicePixelRatio(ratio);
    }
    imageChanged_ = true;
    update();
    // Drawing again at another size leaves rendered() true, so the signal marks only gaining or
    // losing an image.
    if (wasRendered != rendered()) {
        emit renderedChanged();
    }
}

// Runs while the UI thread is blocked, so reading the image is safe.
QSGNode* AttachmentPreviewPdfPage::updatePaintNode(QSGNode* node, UpdatePaintNodeData* /*data*/)
{
    if (image_.isNull() || window() == nullptr) {
        delete node;
        return nullptr;
    }
    auto* imageNode = static_cast<QSGImageNode*>(node);
    if (imageNode == nullptr) {
        imageNode = window()->createImageNode();
        // The node deletes its texture when another one is set or when it is destroyed, so nothing
        // else here has to free it.
        imageNode->setOwnsTexture(true);
        // A new node has no texture yet, so it needs one even when image_ has not changed.
        imageChanged_ = true;
    }
    if (imageChanged_) {
        imageNode->setTexture(window()->createTextureFromImage(image_));
        imageChanged_ = false;
    }
    imageNode->setRect(boundingRect());
    imageNode->setFiltering(QSGTexture::Linear);
    return imageNode;
}

}  // namespace corvane
