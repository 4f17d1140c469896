#include "presentation/widgets/app_surface_painter.h"

#include "presentation/widgets/continuous_corners.h"

#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtGui/QPainter>
#include <QtQuick/QQuickWindow>
#include <QtQuick/QSGImageNode>
#include <QtQuick/QSGRectangleNode>
#include <QtQuick/QSGTexture>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace corvane {

namespace {

// A texture shown by every surface of one look in a window, with what the
// nodes need to know of the patch painted in it.
struct SurfaceTexture {
    std::unique_ptr<QSGTexture> texture;
    QSize imageSize;  // device pixels
    QColor middleColor;
    double rowsWidth = 0;  // the item width its rows were painted at
    // How far in from each side (left, top, right, bottom) the patch's edges
    // differ from its middle, in device pixels.
    std::array<int, 4> edgeDepth{};
};

// The surface's shared texture and the nodes that show it: the whole image,
// or a patch's corners and the outer bands of its edges as images, with the
// rest (the stretched middle pixel and the parts of the edges that repeat
// its colour) as plain rectangles: a fill costs far less than a stretched
// image in the software renderer, and an opaque one hides what lies under it.
class SurfaceNode : public QSGNode {
public:
    std::shared_ptr<const SurfaceTexture> shared;
    quint64 appearance = ~quint64(0);
    bool patch = false;
    bool rows = false;
    double dpr = 0;
    // By row and column; the middle one stays null in a patch. Drawn as rows:
    // the top row, the bottom row, the left and the right edge.
    std::array<QSGImageNode*, 9> parts{};
    std::array<QSGRectangleNode*, 3> fills{};  // the middle band, the top and the bottom band (rows: the middle only)
};

// How many pixels from `from` (stepping by `step` towards the middle pixel
// at `middle`) differ from the middle's colour: beyond them the edge is the
// middle colour stretched.
int edgeDepthOf(const QImage& patch, QPoint from, QPoint step, QPoint middle)
{
    const QRgb fill = patch.pixel(middle);
    int depth = 0;
    for (QPoint at = from; at != middle; at += step) {
        if (patch.pixel(at) != fill) {
            depth = (at - from).manhattanLength() + 1;
        }
    }
    return depth;
}

// Everything a surface's pixels are painted from. The shadow is held
// premultiplied: it is painted as that colour (QImage::fill) through its
// blurred mask, so colours of one premultiplied value paint the same pixels.
// A faint shadow fading to another hue (a card's hover) then passes through
// a few looks instead of one for every step of its hidden channels.
struct SurfaceLook {
    QRgb color, gradientStart, gradientEnd, border, shadow;
    double radius, borderWidth, blur, offsetY, inset, dpr;
    QSize size;  // of the image, in device pixels
    bool patch;
    double rowsWidth;  // the item's width when its rows are painted whole, else 0
    bool operator==(const SurfaceLook&) const = default;
};

size_t qHash(const SurfaceLook& look, size_t seed = 0)
{
    return qHashMulti(seed, look.color, look.gradientStart, look.gradientEnd, look.border, look.shadow, look.radius,
                      look.borderWidth, look.blur, look.offsetY, look.inset, look.dpr, look.size.width(),
                      look.size.height(), look.patch, look.rowsWidth);
}

// The patches painted lately, by their look: a surface whose look has no
// texture in its window any more (a menu opened again, another window) is
// usually painted already. Small surfaces painted whole are kept too: a list
// card's hover fade passes through the same few looks (colours are kept to
// eight bits a channel) again and again as the list scrolls under a resting
// pointer, and each would be painted anew. Scene graphs may render on threads
// of their own.
class PatchCache {
public:
    std::optional<QImage> find(const SurfaceLook& key)
    {
        const QMutexLocker lock(&mutex_);
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].first == key) {
                std::rotate(entries_.begin(), entries_.begin() + qsizetype(i), entries_.begin() + qsizetype(i) + 1);
                return entries_.front().second;
            }
        }
        return std::nullopt;
    }
    void insert(const SurfaceLook& key, const QImage& image)
    {
        const QMutexLocker lock(&mutex_);
        entries_.insert(entries_.begin(), {key, image});
        bytes_ += image.sizeInBytes();
        while (entries_.size() > kEntries || (bytes_ > kBytes && entries_.size() > 1)) {
            bytes_ -= entries_.back().second.sizeInBytes();
            entries_.pop_back();
        }
    }

    // The largest surface painted whole that is kept, in device pixels (a
    // list card at twice the pixel ratio).
    static constexpr qint64 kMaxWholePixels = 160 * 1024;

private:
    // A fade keeps a few dozen looks of a card; more repaints some of them.
    static constexpr size_t kEntries = 128;
    static constexpr qint64 kBytes = 8 * 1024 * 1024;
    QMutex mutex_;
    std::vector<std::pair<SurfaceLook, QImage>> entries_;
    qint64 bytes_ = 0;
};

PatchCache& patchCache()
{
    static PatchCache cache;
    return cache;
}

// The shadow outside the shape, as painted onto a transparent image.
void paintShadow(QPainter* painter, const QPainterPath& path, const QSizeF& size, const QColor& color, double blur,
                 double offsetY, double dpr)
{
    QPointF topLeft;
    const QImage shadow = softShadowImage(path.translated(0, offsetY), color, blur, dpr, &topLeft);
    // Only around the surface: a translucent panel must not show its own shadow through.
    painter->save();
    QPainterPath outside;
    outside.addRect(QRectF(QPointF(0, 0), size));
    painter->setClipPath(outside.subtracted(path));
    painter->drawImage(topLeft, shadow);
    painter->restore();
}

// The line a border of `width` is stroked along: inside the edge, so a
// hairline stays one crisp device pixel.
QPainterPath borderLine(const QRectF& rect, double radius, double width)
{
    const QRectF inner = rect.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    return continuousCornerPath(inner, std::max(0.0, radius - width / 2));
}

// What a surface paints besides its fill and border's colours, for one
// shape: its outline, its border's line and its shadow, painted once onto a
// transparent image of the surface's size. A hover or a selection animates
// the fill's colour frame by frame while the shadow stays, so each of those
// frames copies the shadow instead of clipping and blurring it again. The
// shadow is the first thing painted onto the transparent image, so the copy
// gives exactly its pixels (source-over onto transparent keeps the source);
// the border is still stroked over the fill, where its edge pixels blend.
struct SurfaceShape {
    QPainterPath path;
    QPainterPath borderLine;
    QImage shadow;  // none without a shadow
};

struct SurfaceShapeKey {
    QSize deviceSize;
    QRectF rect;
    double radius, blur, offsetY, borderWidth, dpr;
    QRgb shadow;
    bool operator==(const SurfaceShapeKey&) const = default;
};

// The shapes painted lately (the tiles of one list share theirs).
class SurfaceShapeCache {
public:
    template<typename Make>
    SurfaceShape get(const SurfaceShapeKey& key, Make&& make)
    {
        {
            const QMutexLocker lock(&mutex_);
            for (size_t i = 0; i < entries_.size(); ++i) {
                if (entries_[i].first == key) {
                    std::rotate(entries_.begin(), entries_.begin() + qsizetype(i), entries_.begin() + qsizetype(i) + 1);
                    return entries_.front().second;
                }
            }
        }
        SurfaceShape made = make();
        const QMutexLocker lock(&mutex_);
        entries_.insert(entries_.begin(), {key, made});
        bytes_ += made.shadow.sizeInBytes();
        while (entries_.size() > kEntries || (bytes_ > kBytes && entries_.size() > 1)) {
            bytes_ -= entries_.back().second.shadow.sizeInBytes();
            entries_.pop_back();
        }
        return made;
    }

    // Larger surfaces (a panel, a dialog) rarely animate their fill; their
    // shadows would hold megabytes.
    static constexpr qint64 kMaxPixels = 512 * 512;

private:
    static constexpr size_t kEntries = 16;
    static constexpr qint64 kBytes = 4 * 1024 * 1024;
    QMutex mutex_;
    std::vector<std::pair<SurfaceShapeKey, SurfaceShape>> entries_;
    qint64 bytes_ = 0;
};

SurfaceShapeCache& surfaceShapes()
{
    static SurfaceShapeCache cache;
    return cache;
}

// One window's surface textures by look: the tiles of a list share one look
// (and, painted whole, one size), so they show one texture instead of each
// uploading its own copy. A texture lives while a node shows it; the last
// node to let go deletes it, on the thread that renders the window.
class SurfaceTextureCache : public std::enable_shared_from_this<SurfaceTextureCache> {
public:
    template<typename Make>
    std::shared_ptr<const SurfaceTexture> acquire(const SurfaceLook& look, Make&& make)
    {
        {
            const QMutexLocker lock(&mutex_);
            if (const auto found = entries_.find(look); found != entries_.end()) {
                if (std::shared_ptr<const SurfaceTexture> shared = found->lock()) {
                    return shared;
                }
            }
        }
        std::unique_ptr<SurfaceTexture> made = make();
        const qint64 bytes = qint64(made->imageSize.width()) * made->imageSize.height() * 4;
        // Keeps the cache alive until its last texture is gone.
        std::shared_ptr<const SurfaceTexture> shared(
            made.release(), [cache = shared_from_this(), look, bytes](const SurfaceTexture* texture) {
                cache->release(look, bytes);
                delete texture;
            });
        const QMutexLocker lock(&mutex_);
        entries_.insert(look, shared);
        ++stats_.textures;
        stats_.bytes += bytes;
        return shared;
    }

    AppSurfacePainter::TextureStats stats() const
    {
        const QMutexLocker lock(&mutex_);
        return stats_;
    }

private:
    void release(const SurfaceLook& look, qint64 bytes)
    {
        const QMutexLocker lock(&mutex_);
        // A texture of the same look made meanwhile stays.
        if (const auto found = entries_.find(look); found != entries_.end() && found->expired()) {
            entries_.erase(found);
        }
        --stats_.textures;
        stats_.bytes -= bytes;
    }

    mutable QMutex mutex_;
    QHash<SurfaceLook, std::weak_ptr<const SurfaceTexture>> entries_;
    AppSurfacePainter::TextureStats stats_;
};

// The caches by window; a window's goes from here when the window goes (its
// textures went with its scene graph before).
class WindowCaches {
public:
    std::shared_ptr<SurfaceTextureCache> of(QQuickWindow* window)
    {
        const QMutexLocker lock(&mutex_);
        std::shared_ptr<SurfaceTextureCache>& cache = caches_[window];
        if (!cache) {
            cache = std::make_shared<SurfaceTextureCache>();
            QObject::connect(window, &QObject::destroyed, [this, window] {
                const QMutexLocker lock(&mutex_);
                caches_.remove(window);
            });
        }
        return cache;
    }
    std::shared_ptr<SurfaceTextureCache> find(const QQuickWindow* window)
    {
        const QMutexLocker lock(&mutex_);
        return caches_.value(const_cast<QQuickWindow*>(window));
    }

private:
    QMutex mutex_;
    QHash<QQuickWindow*, std::shared_ptr<SurfaceTextureCache>> caches_;
};

WindowCaches& windowCaches()
{
    // Never destroyed: a window may outlive the statics at exit.
    static auto* caches = new WindowCaches;
    return *caches;
}

// The rows' nodes: the top and the bottom row shown 1:1, the row between
// stretched down the sides as far as its edges differ from the middle, and
// the middle a plain fill.
void updateRowNodes(SurfaceNode* node, QQuickWindow* window, QSizeF size, int reachPx, double dpr)
{
    if (node->parts[0] == nullptr) {
        for (int i = 0; i < 4; ++i) {
            node->parts[i] = window->createImageNode();
            node->parts[i]->setTexture(node->shared->texture.get());
            node->parts[i]->setOwnsTexture(false);
            node->appendChildNode(node->parts[i]);
        }
        node->fills[0] = window->createRectangleNode();
        node->fills[0]->setColor(node->shared->middleColor);
        node->appendChildNode(node->fills[0]);
    }
    const QSize image = node->shared->imageSize;
    const double width = image.width() / dpr;
    const double reach = reachPx / dpr;
    const double middleHeight = std::max(0.0, size.height() - 2 * reach);
    const int left = node->shared->edgeDepth[0];
    const int right = node->shared->edgeDepth[2];
    const auto show = [&](int part, QRectF rect, QRectF from, bool stretched) {
        node->parts[part]->setRect(rect);
        node->parts[part]->setSourceRect(from);
        // A stretched pixel must not blend with its neighbours.
        node->parts[part]->setFiltering(stretched ? QSGTexture::Nearest : QSGTexture::Linear);
    };
    show(0, QRectF(0, 0, width, reach), QRectF(0, 0, image.width(), reachPx), false);
    show(1, QRectF(0, size.height() - reach, width, reach), QRectF(0, reachPx + 1, image.width(), reachPx), false);
    show(2, QRectF(0, reach, left / dpr, middleHeight), QRectF(0, reachPx, left, 1), true);
    show(3, QRectF(width - right / dpr, reach, right / dpr, middleHeight), QRectF(image.width() - right, reachPx, right, 1),
         true);
    node->fills[0]->setRect(QRectF(QPointF(left / dpr, reach), QPointF(width - right / dpr, reach + middleHeight)));
}

}  // namespace

AppSurfacePainter::AppSurfacePainter(QQuickItem* parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
    connect(this, &AppSurfacePainter::appearanceChanged, this, [this] {
        ++appearance_;
        update();
    });
}

double AppSurfacePainter::effectiveBorderWidth() const
{
    if (!borderColor_.isValid() || borderColor_.alpha() == 0) {
        return 0.0;
    }
    const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    return borderWidth_ > 0 ? borderWidth_ : 1.0 / dpr;
}

bool AppSurfacePainter::hasGradient() const
{
    // Fully transparent stops mean "no gradient" (QML cannot unset a colour).
    return gradientStart_.isValid() && gradientEnd_.isValid() && (gradientStart_.alpha() > 0 || gradientEnd_.alpha() > 0);
}

double AppSurfacePainter::cornerReach() const
{
    // A continuous corner leaves the straight edge 1.52 radii from the
    // corner; a shadow's blur spreads up to 1.5 blur radii (plus its offset).
    const double shadow = shadowColor_.isValid() && shadowColor_.alpha() > 0
                              ? shadowBlur_ * 1.5 + std::abs(shadowOffsetY_) + 1
                              : 0;
    return inset_ + std::max(0.0, radius_) * 1.52 + shadow + 2;
}

bool AppSurfacePainter::drawnAsPatch() const
{
    const double reach = cornerReach();
    return !hasGradient() && width() > 2 * reach + 2 && height() > 2 * reach + 2;
}

bool AppSurfacePainter::drawnAsRows(double devicePixelRatio) const
{
    if (!wholeRows_ || !drawnAsPatch()) {
        return false;
    }
    // A row texture as wide as a window at a high pixel ratio would hold
    // megabytes, and a hover repaints it on every frame: the patch then.
    constexpr qint64 kMaxBytes = 1024 * 1024;
    const double dpr = std::max(1.0, devicePixelRatio);
    const qint64 reachPx = qint64(std::ceil(cornerReach() * dpr));
    return qint64(std::ceil(width() * dpr)) * (2 * reachPx + 1) * 4 <= kMaxBytes;
}

void AppSurfacePainter::paintSurface(QPainter* painter, const QSizeF& size, double dpr) const
{
    const QRectF rect = QRectF(QPointF(0, 0), size).adjusted(inset_, inset_, -inset_, -inset_);
    if (rect.isEmpty()) {
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing);
    const bool shadow = shadowColor_.isValid() && shadowColor_.alpha() > 0;
    const double border = borderColor_.isValid() && borderColor_.alpha() > 0
                              ? (borderWidth_ > 0 ? borderWidth_ : 1.0 / dpr)
                              : 0.0;
    const auto fill = [&](const QPainterPath& path) {
        if (hasGradient()) {
            QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
            gradient.setColorAt(0, gradientStart_);
            gradient.setColorAt(1, gradientEnd_);
            painter->fillPath(path, gradient);
        } else {
            painter->fillPath(path, color_);
        }
    };
    const QSize deviceSize(painter->device()->width(), painter->device()->height());
    // The kept shadow lines up with the painter's pixels only as both callers paint: scaled by dpr from the origin.
    if (painter->transform() != QTransform::fromScale(dpr, dpr) ||
        qint64(deviceSize.width()) * deviceSize.height() > SurfaceShapeCache::kMaxPixels) {
        const QPainterPath path = continuousCornerPath(rect, radius_);
        if (shadow) {
            paintShadow(painter, path, size, shadowColor_, shadowBlur_, shadowOffsetY_, dpr);
        }
        fill(path);
        if (border > 0) {
            painter->strokePath(borderLine(rect, radius_, border), QPen(borderColor_, border));
        }
        return;
    }
    // The shadow's pixels depend on its colour premultiplied only (see SurfaceLook).
    const SurfaceShapeKey key{deviceSize, rect, radius_, shadowBlur_, shadowOffsetY_, border, dpr,
                              shadow ? qPremultiply(shadowColor_.rgba()) : 0u};
    const SurfaceShape shape = surfaceShapes().get(key, [&] {
        SurfaceShape made;
        made.path = continuousCornerPath(rect, radius_);
        if (border > 0) {
            made.borderLine = borderLine(rect, radius_, border);
        }
        if (shadow) {
            made.shadow = QImage(deviceSize, QImage::Format_ARGB32_Premultiplied);
            made.shadow.fill(Qt::transparent);
            QPainter layer(&made.shadow);
            layer.setRenderHint(QPainter::Antialiasing);
            layer.scale(dpr, dpr);
            paintShadow(&layer, made.path, size, shadowColor_, shadowBlur_, shadowOffsetY_, dpr);
        }
        return made;
    });
    if (!shape.shadow.isNull()) {
        painter->save();
        painter->resetTransform();
        painter->drawImage(0, 0, shape.shadow);
        painter->restore();
    }
    fill(shape.path);
    if (border > 0) {
        painter->strokePath(shape.borderLine, QPen(borderColor_, border));
    }
}

QImage AppSurfacePainter::paintedImage(double devicePixelRatio) const
{
    const double dpr = std::max(1.0, devicePixelRatio);
    QImage image(std::max(1, int(std::ceil(width() * dpr))), std::max(1, int(std::ceil(height() * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(dpr, dpr);
    paintSurface(&painter, size(), dpr);
    return image;
}

QSize AppSurfacePainter::textureImageSize(double devicePixelRatio) const
{
    const double dpr = std::max(1.0, devicePixelRatio);
    // The patch: the corners at their full reach, one device pixel between.
    const int reachPx = int(std::ceil(cornerReach() * dpr));
    const int widthPx = std::max(1, int(std::ceil(width() * dpr)));
    if (drawnAsRows(dpr)) {
        // Both rows and the one between them, whose edges stretch down the sides.
        return QSize(widthPx, 2 * reachPx + 1);
    }
    return drawnAsPatch() ? QSize(2 * reachPx + 1, 2 * reachPx + 1)
                          : QSize(widthPx, std::max(1, int(std::ceil(height() * dpr))));
}

AppSurfacePainter::TextureStats AppSurfacePainter::textureStats(const QQuickWindow* window)
{
    const std::shared_ptr<SurfaceTextureCache> cache = windowCaches().find(window);
    return cache ? cache->stats() : TextureStats{};
}

QSGNode* AppSurfacePainter::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* node = static_cast<SurfaceNode*>(old);
    if (width() <= 0 || height() <= 0 || window() == nullptr) {
        delete node;
        return nullptr;
    }
    if (node == nullptr) {
        node = new SurfaceNode;
    }
    const double dpr = std::max(1.0, window()->effectiveDevicePixelRatio());
    const bool patch = drawnAsPatch();
    const bool rows = drawnAsRows(dpr);
    // The patch: the corners at their full reach, one device pixel between.
    const int reachPx = int(std::ceil(cornerReach() * dpr));
    const QSize imageSize = textureImageSize(dpr);
    if (!node->shared || node->appearance != appearance_ || node->shared->imageSize != imageSize ||
        node->patch != patch || node->rows != rows || node->dpr != dpr ||
        (rows && node->shared->rowsWidth != width())) {
        // A surface painted whole that stays painted whole (a card's hover
        // fade, frame after frame) only shows another texture: its one image
        // node is kept, and the renderer is not handed a new subtree.
        const bool sameNodes = node->shared && !patch && !rows && !node->patch && !node->rows && node->dpr == dpr &&
                               node->parts[0] != nullptr;
        if (node->shared && !sameNodes) {
            // A fresh subtree rather than new children under the shown node:
            // Qt's software renderer places children added to a plain node
            // that is already shown without the item's transform (at the
            // window's origin).
            delete node;
            node = new SurfaceNode;
        }
        const auto rgba = [](const QColor& c) { return c.isValid() ? c.rgba() : 0u; };
        const bool gradient = hasGradient();
        // A patch depends only on the look, an image painted whole on its size too.
        const SurfaceLook look{rgba(color_),
                               gradient ? rgba(gradientStart_) : 0u,
                               gradient ? rgba(gradientEnd_) : 0u,
                               rgba(borderColor_),
                               qPremultiply(rgba(shadowColor_)),
                               radius_,
                               effectiveBorderWidth(),
                               shadowBlur_,
                               shadowOffsetY_,
                               inset_,
                               dpr,
                               imageSize,
                               patch,
                               rows ? width() : 0.0};
        std::shared_ptr<const SurfaceTexture> acquired = windowCaches().of(window())->acquire(look, [&] {
            auto made = std::make_unique<SurfaceTexture>();
            // Rows are as wide as their item: kept only while a window shows them.
            const bool kept = !rows && (patch || qint64(imageSize.width()) * imageSize.height() <=
                                                     PatchCache::kMaxWholePixels);
            std::optional<QImage> image = kept ? patchCache().find(look) : std::nullopt;
            if (!image) {
                image.emplace(imageSize, QImage::Format_ARGB32_Premultiplied);
                image->fill(Qt::transparent);
                {
                    QPainter painter(&*image);
                    painter.scale(dpr, dpr);
                    paintSurface(&painter, rows ? QSizeF(width(), imageSize.height() / dpr) : QSizeF(imageSize) / dpr,
                                 dpr);
                }
                if (kept) {
                    patchCache().insert(look, *image);
                }
            }
            made->texture.reset(window()->createTextureFromImage(*image));
            made->imageSize = imageSize;
            made->rowsWidth = look.rowsWidth;
            if (rows) {
                const QPoint middle(imageSize.width() / 2, reachPx);
                made->middleColor = image->pixelColor(middle);
                made->edgeDepth = {edgeDepthOf(*image, {0, reachPx}, {1, 0}, middle), 0,
                                   edgeDepthOf(*image, {imageSize.width() - 1, reachPx}, {-1, 0}, middle), 0};
            } else if (patch) {
                const QPoint middle(reachPx, reachPx);
                const int last = 2 * reachPx;
                made->middleColor = image->pixelColor(middle);
                made->edgeDepth = {edgeDepthOf(*image, {0, reachPx}, {1, 0}, middle),
                                   edgeDepthOf(*image, {reachPx, 0}, {0, 1}, middle),
                                   edgeDepthOf(*image, {last, reachPx}, {-1, 0}, middle),
                                   edgeDepthOf(*image, {reachPx, last}, {0, -1}, middle)};
            }
            return made;
        });
        if (sameNodes) {
            // Before the old texture may go with the last node that showed it.
            node->parts[0]->setTexture(acquired->texture.get());
        }
        node->shared = std::move(acquired);
        node->appearance = appearance_;
        node->patch = patch;
        node->rows = rows;
        node->dpr = dpr;
    }
    if (rows) {
        updateRowNodes(node, window(), size(), reachPx, dpr);
        return node;
    }
    constexpr int kMiddle = 4;
    const int partCount = patch ? 9 : 1;
    for (int i = 0; i < partCount; ++i) {
        if (patch && i == kMiddle) {
            continue;
        }
        if (node->parts[i] == nullptr) {
            node->parts[i] = window()->createImageNode();
            node->parts[i]->setTexture(node->shared->texture.get());
            node->parts[i]->setOwnsTexture(false);
            node->appendChildNode(node->parts[i]);
        }
    }
    if (!patch) {
        node->parts[0]->setRect(QRectF(0, 0, imageSize.width() / dpr, imageSize.height() / dpr));
        node->parts[0]->setSourceRect(QRectF(QPointF(0, 0), QSizeF(imageSize)));
        node->parts[0]->setFiltering(QSGTexture::Linear);
        return node;
    }
    if (node->fills[0] == nullptr) {
        for (QSGRectangleNode*& fill : node->fills) {
            fill = window()->createRectangleNode();
            fill->setColor(node->shared->middleColor);
            node->appendChildNode(fill);
        }
    }
    // Columns and rows: the corner, the stretched middle pixel, the corner;
    // of the edges between corners only their outer bands are images.
    const double reach = reachPx / dpr;
    const auto [left, top, right, bottom] = node->shared->edgeDepth;
    const std::array<double, 4> xs = {0, reach, width() - reach, width()};
    const std::array<double, 4> ys = {0, reach, height() - reach, height()};
    const std::array<double, 4> source = {0, double(reachPx), double(reachPx + 1), double(2 * reachPx + 1)};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            if (row * 3 + column == kMiddle) {
                continue;
            }
            QRectF rect(QPointF(xs[column], ys[row]), QPointF(xs[column + 1], ys[row + 1]));
            QRectF from(QPointF(source[column], source[row]), QPointF(source[column + 1], source[row + 1]));
            if (row == 1 && column == 0) {
                rect.setRight(left / dpr);
                from.setRight(left);
            } else if (row == 1 && column == 2) {
                rect.setLeft(width() - right / dpr);
                from.setLeft(source[3] - right);
            } else if (row == 0 && column == 1) {
                rect.setBottom(top / dpr);
                from.setBottom(top);
            } else if (row == 2 && column == 1) {
                rect.setTop(height() - bottom / dpr);
                from.setTop(source[3] - bottom);
            }
            QSGImageNode* part = node->parts[row * 3 + column];
            part->setRect(rect);
            part->setSourceRect(from);
            // A stretched pixel must not blend with its neighbours.
            part->setFiltering(row == 1 || column == 1 ? QSGTexture::Nearest : QSGTexture::Linear);
        }
    }
    node->fills[0]->setRect(QRectF(QPointF(left / dpr, ys[1]), QPointF(width() - right / dpr, ys[2])));
    node->fills[1]->setRect(QRectF(QPointF(xs[1], top / dpr), QPointF(xs[2], ys[1])));
    node->fills[2]->setRect(QRectF(QPointF(xs[1], ys[2]), QPointF(xs[2], height() - bottom / dpr)));
    return node;
}

}  // namespace corvane
