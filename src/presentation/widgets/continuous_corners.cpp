#include "presentation/widgets/continuous_corners.h"

#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace corvane {

namespace {

constexpr double kExtent = 1.52;   // how far along each edge a corner reaches, in radii
constexpr double kExponent = 4.2;  // superellipse exponent of the corner
constexpr int kSegments = 24;

// One box pass over coverage (w x h bytes, rows packed), edges extended.
// The shape is drawn in opaque black, so coverage is all a shadow needs:
// blurring the colour channels too only multiplied the work. The vertical
// pass runs along rows with a running sum per column, which keeps the
// reads sequential where walking each column jumped a whole row per step.
void boxBlur(std::vector<uchar>& pixels, std::vector<uchar>& scratch, std::vector<int>& sums, int w, int h, int r)
{
    const int d = 2 * r + 1;
    for (int y = 0; y < h; ++y) {
        const uchar* in = pixels.data() + size_t(y) * size_t(w);
        uchar* out = scratch.data() + size_t(y) * size_t(w);
        int s = 0;
        for (int i = -r; i <= r; ++i) s += in[std::clamp(i, 0, w - 1)];
        for (int x = 0; x < w; ++x) {
            out[x] = uchar(s / d);
            s += in[std::min(x + r + 1, w - 1)] - in[std::max(x - r, 0)];
        }
    }
    auto row = [&](int y) { return scratch.data() + size_t(std::clamp(y, 0, h - 1)) * size_t(w); };
    std::fill(sums.begin(), sums.begin() + w, 0);
    for (int i = -r; i <= r; ++i) {
        const uchar* in = row(i);
        for (int x = 0; x < w; ++x) sums[x] += in[x];
    }
    for (int y = 0; y < h; ++y) {
        uchar* out = pixels.data() + size_t(y) * size_t(w);
        const uchar* add = row(y + r + 1);
        const uchar* drop = row(y - r);
        for (int x = 0; x < w; ++x) {
            out[x] = uchar(sums[x] / d);
            sums[x] += add[x] - drop[x];
        }
    }
}

}  // namespace

QPainterPath continuousCornerPath(const QRectF& rect, double radius)
{
    QPainterPath path;
    if (rect.isEmpty()) {
        return path;
    }
    const double extent = std::min(radius * kExtent, std::min(rect.width(), rect.height()) / 2.0);
    if (extent <= 0.0) {
        path.addRect(rect);
        return path;
    }
    // One corner: centre (cx, cy), quadrant signs (sx, sy), walked from the
    // edge it leaves to the edge it joins.
    auto corner = [&](double cx, double cy, double sx, double sy, bool first) {
        for (int i = 0; i <= kSegments; ++i) {
            const double t = (sx * sy < 0 ? double(kSegments - i) : double(i)) / kSegments * M_PI / 2;
            const double c = std::pow(std::cos(t), 2.0 / kExponent);
            const double s = std::pow(std::sin(t), 2.0 / kExponent);
            const QPointF p(cx + sx * extent * c, cy + sy * extent * s);
            if (first && i == 0) {
                path.moveTo(p);
            } else {
                path.lineTo(p);
            }
        }
    };
    const double l = rect.left() + extent, r = rect.right() - extent;
    const double t = rect.top() + extent, b = rect.bottom() - extent;
    corner(r, t, 1, -1, true);   // top right
    corner(r, b, 1, 1, false);   // bottom right
    corner(l, b, -1, 1, false);  // bottom left
    corner(l, t, -1, -1, false); // top left
    path.closeSubpath();
    return path;
}

namespace {

// A blurred shape, as coverage. Its colour only scales it, so a theme blend,
// which repaints every shadow with a new colour on each step, reuses it
// instead of blurring again.
struct ShadowMask {
    QPainterPath path;
    double blurRadius = 0;
    double dpr = 1;
    QImage coverage;
    QPointF topLeft;
};

const ShadowMask& shadowMask(const QPainterPath& path, double blurRadius, double dpr)
{
    // Per thread (painted items draw on the render thread), a few shapes:
    // the surfaces on screen at once; the oldest goes first.
    constexpr size_t kKept = 8;
    thread_local std::vector<ShadowMask> kept;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (kept[i].blurRadius == blurRadius && kept[i].dpr == dpr && kept[i].path == path) {
            std::rotate(kept.begin(), kept.begin() + long(i), kept.begin() + long(i) + 1);
            return kept.front();
        }
    }
    const double margin = std::ceil(blurRadius * 1.5 + 1);
    const QRectF area = path.boundingRect().adjusted(-margin, -margin, margin, margin);
    QImage image(std::max(1, int(std::ceil(area.width() * dpr))), std::max(1, int(std::ceil(area.height() * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        p.translate(-area.topLeft());
        p.fillPath(path, Qt::black);
    }
    QImage coverage = image.convertToFormat(QImage::Format_Alpha8);
    // Three box passes approximate a Gaussian whose sigma is half the blur radius.
    const int r = std::max(0, int(std::lround(blurRadius * 0.5 * dpr * 0.9)));
    if (r > 0) {
        const int w = coverage.width();
        const int h = coverage.height();
        std::vector<uchar> pixels(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y) {
            std::copy_n(coverage.constScanLine(y), w, pixels.data() + size_t(y) * size_t(w));
        }
        std::vector<uchar> scratch(pixels.size());
        std::vector<int> sums(static_cast<size_t>(w));
        for (int pass = 0; pass < 3; ++pass) boxBlur(pixels, scratch, sums, w, h, r);
        for (int y = 0; y < h; ++y) {
            std::copy_n(pixels.data() + size_t(y) * size_t(w), w, coverage.scanLine(y));
        }
    }
    if (kept.size() == kKept) {
        kept.pop_back();
    }
    kept.insert(kept.begin(), ShadowMask{path, blurRadius, dpr, std::move(coverage), area.topLeft()});
    return kept.front();
}

}  // namespace

QImage softShadowImage(const QPainterPath& path, const QColor& color, double blurRadius, double devicePixelRatio,
                       QPointF* topLeft)
{
    const double dpr = std::max(1.0, devicePixelRatio);
    const ShadowMask& mask = shadowMask(path, blurRadius, dpr);
    QImage image(mask.coverage.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    {
        QPainter p(&image);
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, mask.coverage);
    }
    image.setDevicePixelRatio(dpr);
    if (topLeft) {
        *topLeft = mask.topLeft;
    }
    return image;
}

}  // namespace corvane
