// A continuous-corner surface: soft shadow, fill (flat or a top-left to
// bottom-right gradient) and a border whose width 0 is the one-physical-pixel
// hairline. The surface sits `inset` inside the item so the shadow has room
// to spread.
//
// It is drawn by the scene graph from a small texture: the corners painted
// once and the straight edges stretched (a nine-patch), so a window-sized
// panel costs a few kilobytes instead of a window-sized image cleared and
// painted on every resize. The middle, and the inner parts of the edges that
// only repeat its colour, are plain fills: Qt's software renderer draws a
// stretched image far slower than a fill. A gradient, or an item too small
// for the patch, is painted whole into its texture. The surfaces of one look
// (and, painted whole, one size) in a window show one shared texture.
// With `wholeRows`, the top and bottom rows (corners and edge between) are
// painted whole at the item's width instead: five nodes instead of eleven,
// for surfaces of one width shown many times at once (a list's cards).
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtQuick/QQuickItem>

namespace corvane {

class AppSurfacePainter : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color MEMBER color_ NOTIFY appearanceChanged)
    Q_PROPERTY(QColor gradientStart MEMBER gradientStart_ NOTIFY appearanceChanged)
    Q_PROPERTY(QColor gradientEnd MEMBER gradientEnd_ NOTIFY appearanceChanged)
    Q_PROPERTY(double radius MEMBER radius_ NOTIFY appearanceChanged)
    Q_PROPERTY(QColor borderColor MEMBER borderColor_ NOTIFY appearanceChanged)
    Q_PROPERTY(double borderWidth MEMBER borderWidth_ NOTIFY appearanceChanged)
    Q_PROPERTY(QColor shadowColor MEMBER shadowColor_ NOTIFY appearanceChanged)
    Q_PROPERTY(double shadowBlur MEMBER shadowBlur_ NOTIFY appearanceChanged)
    Q_PROPERTY(double shadowOffsetY MEMBER shadowOffsetY_ NOTIFY appearanceChanged)
    Q_PROPERTY(double inset MEMBER inset_ NOTIFY appearanceChanged)
    Q_PROPERTY(bool wholeRows MEMBER wholeRows_ NOTIFY appearanceChanged)
    // The drawn border width in logical pixels (a hairline is 1 / device pixel ratio).
    Q_PROPERTY(double effectiveBorderWidth READ effectiveBorderWidth NOTIFY appearanceChanged)

public:
    explicit AppSurfacePainter(QQuickItem* parent = nullptr);
    double effectiveBorderWidth() const;

    // The whole item painted at its size (what the scene graph shows).
    QImage paintedImage(double devicePixelRatio) const;
    // Whether the scene graph draws it as a stretched patch at its size.
    bool drawnAsPatch() const;
    // Whether the patch's top and bottom rows are drawn whole, at the item's width.
    bool drawnAsRows(double devicePixelRatio) const;
    // The image its texture holds, in device pixels: the patch, its rows at
    // the item's width, or the whole item.
    QSize textureImageSize(double devicePixelRatio) const;

    // The surface textures a window's scene graph holds: one per look in use.
    struct TextureStats {
        int textures = 0;
        qint64 bytes = 0;  // of their images
    };
    // Read between frames (the scene graph may render on its own thread).
    static TextureStats textureStats(const QQuickWindow* window);

signals:
    void appearanceChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;

private:
    void paintSurface(QPainter* painter, const QSizeF& size, double dpr) const;
    bool hasGradient() const;
    // How far the corners' shape (and their shadow) reaches in from the item's edges.
    double cornerReach() const;

    QColor color_ = Qt::white;
    QColor gradientStart_, gradientEnd_;
    double radius_ = 10;
    QColor borderColor_;  // invalid: no border
    double borderWidth_ = 0;
    QColor shadowColor_;  // invalid: no shadow
    double shadowBlur_ = 0;
    double shadowOffsetY_ = 0;
    double inset_ = 0;
    bool wholeRows_ = false;
    quint64 appearance_ = 0;  // counts changes, so the node knows when to repaint
};

}  // namespace corvane
