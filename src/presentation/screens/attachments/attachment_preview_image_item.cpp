/*
 * Decodes the bytes once when they change and keeps the image, so that repaints and resizes only
 * scale it.
 */
#include "presentation/screens/attachments/attachment_preview_image_item.h"

#include <QtGui/QPainter>

namespace corvane {

AttachmentPreviewImageItem::AttachmentPreviewImageItem(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void AttachmentPreviewImageItem::setBytes(const QByteArray& bytes)
{
    if (bytes == bytes_) {
        return;
    }
    bytes_ = bytes;
    // Bytes that cannot be decoded also give a null image, which paint() skips.
    image_ = bytes.isEmpty() ? QImage() : QImage::fromData(bytes);
    emit imageChanged();
    update();
}

void AttachmentPreviewImageItem::paint(QPainter* painter)
{
    if (image_.isNull() || width() <= 0 || height() <= 0) {
        return;
    }
    // A 400x200 image in a 100x100 item becomes 100x50, drawn at y = 25.
    QSizeF fitted = QSizeF(image_.size()).scaled(size(), Qt::KeepAspectRatio);
    const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                        fitted.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, image_);
}

}  // namespace corvane
