// The window's wallpaper as the QML image loader gets it:
// "image://corvaneWallpaper/<asset path>", decoded off the UI thread to cover
// the requested size and handed to the scene graph as a texture. Once the
// texture holds the pixels the decoded image is let go, so on OpenGL the
// window keeps one window-sized copy (the driver's), not two.
#pragma once

#include <QtCore/QMutex>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <QtQuick/QQuickImageProvider>
#include <QtQuick/QQuickTextureFactory>

namespace corvane {

// Scaled while decoding to the smallest size that covers `requested` with
// the file's shape (the view crops it); the file's own size when nothing is
// requested, and never larger than the file. A null image when the path is
// not a bundled wallpaper or does not decode.
QImage decodeWallpaperCovering(const QString& assetPath, QSize requested);

// Holds the decoded image only until the first texture is made from it. A
// texture asked for again (a window whose scene graph was released) decodes
// the file again, so nothing shown is lost.
class WallpaperTextureFactory : public QQuickTextureFactory {
public:
    WallpaperTextureFactory(QString assetPath, QSize requested, QImage image);

    QSGTexture* createTexture(QQuickWindow* window) const override;
    QSize textureSize() const override { return size_; }
    int textureByteCount() const override { return byteCount_; }
    QImage image() const override;
    // Whether the decoded pixels are still held (until the first texture).
    bool holdsImage() const;

private:
    const QString assetPath_;
    const QSize requested_;
    const QSize size_;
    const int byteCount_;
    mutable QMutex mutex_;
    mutable QImage image_;
};

class WallpaperImageProvider : public QQuickImageProvider {
public:
    static inline const QString kName = QStringLiteral("corvaneWallpaper");
    WallpaperImageProvider();
    QQuickTextureFactory* requestTexture(const QString& id, QSize* size, const QSize& requestedSize) override;
};

}  // namespace corvane
