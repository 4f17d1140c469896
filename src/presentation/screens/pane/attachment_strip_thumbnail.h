// The picture of an image attachment on its tile: the stored file decoded
// off the UI thread at the tile's size (scaled to cover it), never whole.
// Until the picture is there, and when the file is missing, unreadable or
// not an image, `loaded` stays false and the tile shows its extension.
#pragma once

#include "core/utils/lifetime_guard.h"

#include <QtGui/QImage>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickPaintedItem>

#include <optional>

namespace corvane {

class AppStorageLayout;
class DialogCardServices;

// The stored file decoded to cover a square of `pixels`; a null image on any failure.
QImage decodeAttachmentThumbnail(const AppStorageLayout& layout, const QString& storagePath, int pixels);

class AttachmentStripThumbnail : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("presentation/screens/pane/dialog_card_services.h")
    Q_PROPERTY(corvane::DialogCardServices* services READ services WRITE setServices NOTIFY sourceChanged)
    Q_PROPERTY(QString storagePath READ storagePath WRITE setStoragePath NOTIFY sourceChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)

public:
    explicit AttachmentStripThumbnail(QQuickItem* parent = nullptr);
    ~AttachmentStripThumbnail() override;

    DialogCardServices* services() const { return services_; }
    void setServices(DialogCardServices* services);
    const QString& storagePath() const { return storagePath_; }
    void setStoragePath(const QString& path);
    bool loaded() const { return !image_.isNull(); }
    const QImage& image() const { return image_; }

    void paint(QPainter* painter) override;

signals:
    void sourceChanged();
    void loadedChanged();

private:
    void reload();

    DialogCardServices* services_ = nullptr;
    QString storagePath_;
    QImage image_;
    int generation_ = 0;
    LifetimeGuard guard_;
};

}  // namespace corvane
