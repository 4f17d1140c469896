// An image decoded from an attachment's bytes, painted scaled to fit inside
// the item; `valid` is false when the bytes are not an image.
#pragma once

#include <QtGui/QImage>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickPaintedItem>

namespace corvane {

class AttachmentPreviewImageItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(AttachmentPreviewImage)
    Q_PROPERTY(QByteArray bytes READ bytes WRITE setBytes NOTIFY imageChanged)
    Q_PROPERTY(bool valid READ valid NOTIFY imageChanged)
    Q_PROPERTY(QSize imageSize READ imageSize NOTIFY imageChanged)

public:
    explicit AttachmentPreviewImageItem(QQuickItem* parent = nullptr);

    const QByteArray& bytes() const { return bytes_; }
    void setBytes(const QByteArray& bytes);
    bool valid() const { return !image_.isNull(); }
    QSize imageSize() const { return image_.size(); }

    void paint(QPainter* painter) override;

signals:
    void imageChanged();

private:
    QByteArray bytes_;
    QImage image_;
};

}  // namespace corvane
