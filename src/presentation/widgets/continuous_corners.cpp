#include "presentation/widgets/continuous_corners.h"

#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace corvane {

namespace {

constexpr double kExtent = 1.52;   // how far along each edge a corner reaches, in radii
constexpr double kExponent = 4.2;  // superellipse exponent of the corner
constexpr int kSegments = 24;

void boxBlur(QImage& img, int r)
{
    const int w = img.width();
    const int h = img.height();
    std::vector<QRgb> tmp(size_t(std::max(w, h)));
    auto run = [&](auto get, auto set, int n) {
        int s[4] = {0, 0, 0, 0};
        auto add = [&](QRgb c, int sign) {
            s[0] += sign * qAlpha(c);
            s[1] += sign * qRed(c);
            s[2] += sign * qGreen(c);
            s[3] += sign * qBlue(c);
        };
        for (int i = -r; i <= r; ++i) add(get(std::clamp(i, 0, n - 1)), 1);
        const int d = 2 * r + 1;
        for (int i = 0; i < n; ++i) {
            tmp[i] = qRgba(s[1] / d, s[2] / d, s[3] / d, s[0] / d);
            add(get(std::clamp(i + r + 1, 0, n - 1)), 1);
            add(get(std::clamp(i - r, 0, n - 1)), -1);
        }
        for (int i = 0; i < n; ++i) set(i, tmp[i]);
    };
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        run([&](int i) { return line[i]; }, [&](int i, QRgb c) { line[i] = c; }, w);
    }
    for (int x = 0; x < w; ++x) {
        run([&](int i) { return reinterpret_cast<const QRgb*>(img.constScanLine(i))[x]; },
            [&](int i, QRgb c) { reinterpret_cast<QRgb*>(img.scanLine(i))[x] = c; }, h);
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
    // Three box passes approximate a Gaussian whose sigma is half the blur radius.
    const int r = std::max(0, int(std::lround(blurRadius * 0.5 * dpr * 0.9)));
    if (r > 0) {
        for (int pass = 0; pass < 3; ++pass) boxBlur(image, r);
    }
    if (kept.size() == kKept) {
        kept.pop_back();
    }
    kept.insert(kept.begin(), ShadowMask{path, blurRadius, dpr, image.convertToFormat(QImage::Format_Alpha8), area.topLeft()});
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
