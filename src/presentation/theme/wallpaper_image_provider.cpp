/*
 * Decodes bundled wallpapers for Qt Quick and wraps them in texture factories. The provider
 * decodes once at request time and passes the pixels to a factory, which gives them up to the
 * first texture and afterwards decodes again from the stored path and requested size. A mutex
 * guards the held image, and decoding happens outside it.
 */
#include "presentation/theme/wallpaper_image_provider.h"

#include "presentation/theme/app_background_catalog.h"

#include <QtCore/QMutexLocker>
#include <QtGui/QImageReader>
#include <QtQuick/QQuickWindow>

#include <algorithm>
#include <cmath>

namespace corvane {

QImage decodeWallpaperCovering(const QString& assetPath, QSize requested)
{
    // Read from the bundled resources only, whatever the stored path says.
    QImageReader reader(AppBackgroundImageCatalog::resourcePath(assetPath));
    const QSize full = reader.size();
    if (!full.isValid() || full.isEmpty()) {
        return {};
    }
    // A side of zero or less adds nothing to the scale. A 4000 x 3000 file requested at 1000 x
    // 1000 gets the larger of 0.25 and 0.333, so it is decoded at 1333 x 1000.
    if (requested.width() > 0 || requested.height() > 0) {
        // One side exact, the other at least as long (cropped by the view).
        const double scale =
            std::min(1.0, std::max(double(std::max(0, requested.width())) / full.width(),
                                   double(std::max(0, requested.height())) / full.height()));
        const QSize covering(std::max(1, int(std::lround(full.width() * scale))),
                             std::max(1, int(std::lround(full.height() * scale))));
        if (covering != full) {
            // Has to be set before read() to affect the decoding.
            reader.setScaledSize(covering);
        }
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return {};
    }
    // The format the renderer uploads without a conversion.
    return image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                   : image.convertToFormat(QImage::Format_RGB32);
}

// Members are initialised in declaration order, with image_ last, so size and byte count are read
// before the image is moved away. Both stay available after the pixels are gone.
WallpaperTextureFactory::WallpaperTextureFactory(QString assetPath, QSize requested, QImage image)
    : assetPath_(std::move(assetPath)),
      requested_(requested),
      size_(image.size()),
      byteCount_(int(image.sizeInBytes())),
      image_(std::move(image))
{
}

QSGTexture* WallpaperTextureFactory::createTexture(QQuickWindow* window) const
{
    QImage image;
    {
        QMutexLocker lock(&mutex_);
        // The swap leaves image_ null, so of several calls only one gets the held pixels.
        image.swap(image_);
    }
    if (image.isNull()) {
        image = decodeWallpaperCovering(assetPath_, requested_);
    }
    // The texture takes its own reference; it drops it once uploaded.
    return window->createTextureFromImage(image);
}

// Returns the held image without giving it up; a copy decoded here is not stored.
QImage WallpaperTextureFactory::image() const
{
    {
        QMutexLocker lock(&mutex_);
        if (!image_.isNull()) {
            return image_;
        }
    }
    return decodeWallpaperCovering(assetPath_, requested_);
}

bool WallpaperTextureFactory::holdsImage() const
{
    QMutexLocker lock(&mutex_);
    return !image_.isNull();
}

WallpaperImageProvider::WallpaperImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Texture, QQmlImageProviderBase::ForceAsynchronousImageLoading)
{
}

QQuickTextureFactory* WallpaperImageProvider::requestTexture(const QString& id, QSize* size,
                                                             const QSize& requestedSize)
{
    QImage image = decodeWallpaperCovering(id, requestedSize);
    // Written even when decoding failed, in which case the size is that of a null image, 0 x 0.
    if (size != nullptr) {
        *size = image.size();
    }
    if (image.isNull()) {
        return nullptr;
    }
    return new WallpaperTextureFactory(id, requestedSize, std::move(image));
}

}  // namespace corvane
