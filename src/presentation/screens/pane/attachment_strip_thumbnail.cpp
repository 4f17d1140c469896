#include "presentation/screens/pane/attachment_strip_thumbnail.h"

#include "core/utils/background_job.h"
#include "core/utils/detached_task.h"
#include "infrastructure/storage/attachment_storage_service.h"
#include "presentation/screens/pane/dialog_card_services.h"
#include "presentation/screens/pane/dialog_timeline_metrics.h"

#include <QtGui/QImageReader>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtQuick/QQuickWindow>

#include <cmath>

namespace corvane {

QImage decodeAttachmentThumbnail(const AppStorageLayout& layout, const QString& storagePath, int pixels)
{
    std::optional<QString> path;
    try {
        path = resolveLocalAttachmentPath(storagePath, layout);
    } catch (const std::exception&) {
        return {};
    }
    if (!path) {
        return {};
    }
    QImageReader reader(*path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid() && !full.isEmpty()) {
        // Cover the square: the shorter side becomes `pixels`.
        const double scale = double(pixels) / std::min(full.width(), full.height());
        if (scale < 1) {
            reader.setScaledSize(QSize(std::max(1, int(std::ceil(full.width() * scale))),
                                       std::max(1, int(std::ceil(full.height() * scale)))));
        }
    }
    return reader.read();
}

AttachmentStripThumbnail::AttachmentStripThumbnail(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

AttachmentStripThumbnail::~AttachmentStripThumbnail() = default;

void AttachmentStripThumbnail::setServices(DialogCardServices* services)
{
    if (services == services_) return;
    services_ = services;
    emit sourceChanged();
    reload();
}

void AttachmentStripThumbnail::setStoragePath(const QString& path)
{
    if (path == storagePath_) return;
    storagePath_ = path;
    emit sourceChanged();
    reload();
}

void AttachmentStripThumbnail::reload()
{
    const int generation = ++generation_;
    if (!image_.isNull()) {
        image_ = QImage();
        emit loadedChanged();
        update();
    }
    if (!services_ || !services_->storageLayout() || storagePath_.isEmpty()) {
        return;
    }
    const double dpr = window() ? window()->devicePixelRatio() : 2.0;
    const int pixels = int(std::ceil(DialogTimelineLayoutMetrics::kTileSize * std::max(dpr, 1.0)));
    auto load = [](AttachmentStripThumbnail* self, LifetimeToken alive, int generation, AppStorageLayout layout,
                   QString storagePath, int pixels) -> QCoro::Task<> {
        auto decode = [layout = std::move(layout), storagePath = std::move(storagePath), pixels] {
            return decodeAttachmentThumbnail(layout, storagePath, pixels);
        };
        QImage image = co_await runBackgroundJob(std::move(decode));
        if (!alive || generation != self->generation_ || image.isNull()) {
            co_return;
        }
        self->image_ = std::move(image);
        emit self->loadedChanged();
        self->update();
    };
    runDetached(load(this, guard_.token(), generation, *services_->storageLayout(), storagePath_, pixels),
                QStringLiteral("attachment_thumbnail"));
}

void AttachmentStripThumbnail::paint(QPainter* painter)
{
    if (image_.isNull()) return;
    // Scaled to cover the tile, centred; the tile's rounded clip is the view's.
    const QSizeF box = size();
    const QSizeF scaled = QSizeF(image_.size()).scaled(box, Qt::KeepAspectRatioByExpanding);
    const QRectF target((box.width() - scaled.width()) / 2, (box.height() - scaled.height()) / 2, scaled.width(),
                        scaled.height());
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), box), 10, 10);
    painter->setClipPath(clip);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, image_);
}

}  // namespace corvane
