// Drawing kit of the wallpaper generator: colours, noise, blur and the
// layered canvas every wallpaper is painted on.
#pragma once

#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace wallpapers {

// Both sizes fix the length of the pixel buffer and its row stride. blurred() divides them by 2 or
// 4, which leaves no remainder here: 480 by 300 at a quarter.
constexpr int kWidth = 1920;
constexpr int kHeight = 1200;

// Channels are unclamped floats, so sums and scaled colours may leave 0..1. The range is cut when
// qc() or toImage() converts them.
struct Rgb {
    float r = 0, g = 0, b = 0;
};

inline Rgb hex(uint32_t v) { return {float((v >> 16) & 255) / 255.f, float((v >> 8) & 255) / 255.f, float(v & 255) / 255.f}; }
// t is not clamped, so a value outside 0..1 extrapolates past a or b; callers clamp their weights
// where that matters.
inline Rgb mix(const Rgb& a, const Rgb& b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
inline Rgb operator+(const Rgb& a, const Rgb& b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Rgb operator*(const Rgb& a, float s) { return {a.r * s, a.g * s, a.b * s}; }
inline Rgb mul(const Rgb& a, const Rgb& b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
// Multiplies the inverted channels and inverts back, so inputs in 0..1 never get darker: 0.5 over
// 0.5 gives 0.75.
inline Rgb screen(const Rgb& a, const Rgb& b) { return {1 - (1 - a.r) * (1 - b.r), 1 - (1 - a.g) * (1 - b.g), 1 - (1 - a.b) * (1 - b.b)}; }
inline float clamp01(float x) { return std::clamp(x, 0.f, 1.f); }
inline float smooth(float e0, float e1, float x)
{
    const float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}
inline QColor qc(const Rgb& c, float alpha = 1.f)
{
    return QColor::fromRgbF(clamp01(c.r), clamp01(c.g), clamp01(c.b), clamp01(alpha));
}

// Colour stops over 0..1.
struct Ramp {
    // Needs at least one stop, sorted by rising position: at() reads the front and back unchecked
    // and takes the first stop at or beyond t.
    std::vector<std::pair<float, Rgb>> stops;
    Rgb at(float t) const
    {
        t = clamp01(t);
        if (t <= stops.front().first) return stops.front().second;
        for (size_t i = 1; i < stops.size(); ++i) {
            if (t <= stops[i].first) {
                const float span = stops[i].first - stops[i - 1].first;
                const float k = span > 0 ? (t - stops[i - 1].first) / span : 0;
                // Eases between stops so the colour change flattens out at each one. With stops at
                // 0.2 and 0.6, t = 0.3 gives k = 0.25 and a weight of about 0.156.
                return mix(stops[i - 1].second, stops[i].second, k * k * (3 - 2 * k));
            }
        }
        return stops.back().second;
    }
};

// Keeps no state, so a pixel gets the same value whichever thread or order computes it. Negative
// indices and overflow wrap as unsigned arithmetic.
inline uint32_t hash(int x, int y, uint32_t seed)
{
    // Each input mixed on its own, so neighbouring indices do not line up.
    uint32_t h = (uint32_t(x) * 0x8da6b343u) ^ (uint32_t(y) * 0xd8163841u) ^ (seed * 0xcb1ab31fu);
    // Multiplication carries only upwards, so the shifts fold high bits back down; rand01() uses
    // the low 24.
    h = (h ^ (h >> 15)) * 0x2c1b3c6du;
    h = (h ^ (h >> 12)) * 0x297a2d39u;
    return h ^ (h >> 15);
}
// 24 bits fit a float exactly, and both 0 and 1 can occur.
inline float rand01(int x, int y, uint32_t seed) { return (hash(x, y, seed) & 0xFFFFFF) / float(0xFFFFFF); }

// Smooth value noise in 0..1.
inline float noise(float x, float y, uint32_t seed)
{
    // Floor, not truncation, keeps fx in 0..1 left of zero: -0.3 falls in cell -1 with fx = 0.7.
    const int xi = int(std::floor(x));
    const int yi = int(std::floor(y));
    const float fx = x - xi;
    const float fy = y - yi;
    // This curve has zero first and second derivatives at 0 and 1, so neighbouring cells join
    // without visible creases.
    const float u = fx * fx * fx * (fx * (fx * 6 - 15) + 10);
    const float v = fy * fy * fy * (fy * (fy * 6 - 15) + 10);
    const float a = rand01(xi, yi, seed), b = rand01(xi + 1, yi, seed);
    const float c = rand01(xi, yi + 1, seed), d = rand01(xi + 1, yi + 1, seed);
    return a + (b - a) * u + (c - a) * v + (a - b - c + d) * u * v;
}

// Dividing by the summed amplitudes keeps the result in 0..1 for any positive gain. At least one
// octave is needed, or the division is 0 by 0.
inline float fbm(float x, float y, uint32_t seed, int octaves = 5, float gain = 0.5f)
{
    float sum = 0, amp = 0.5f, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * noise(x, y, seed + i * 101);
        norm += amp;
        amp *= gain;
        // A factor slightly off 2 keeps the lattice points of successive octaves from lining up.
        x *= 2.03f;
        y *= 2.03f;
    }
    return sum / norm;
}

// Sharp-crested noise for mountain ridges (0..1, peaks at 1).
inline float ridged(float x, uint32_t seed, int octaves = 6)
{
    float sum = 0, amp = 0.5f, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        // Folds the noise at its midpoint, which makes the crease of a crest: 0.5 gives 1, while
        // 0.75 gives 0.5 and adds 0.25 once squared.
        const float n = 1.f - std::abs(noise(x, 0.5f, seed + i * 17) * 2.f - 1.f);
        sum += amp * n * n;
        norm += amp;
        amp *= 0.5f;
        x *= 2.1f;
    }
    return sum / norm;
}

// A float RGB picture with per-pixel passes and painter-drawn layers.
class Canvas {
public:
    Canvas() : px_(size_t(kWidth) * kHeight) {}

    // Rows may run in parallel, so fn must not write state shared between pixels. The pass works
    // in place and hands fn only its own pixel; an effect that reads neighbours needs a copy taken
    // in an earlier pass.
    void shade(const std::function<Rgb(float x, float y, const Rgb& below)>& fn)
    {
#pragma omp parallel for schedule(dynamic, 16)
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                Rgb& p = px_[size_t(y) * kWidth + x];
                p = fn(float(x), float(y), p);
            }
        }
    }

    // Paints with QPainter on a transparent layer, optionally blurs it, and
    // lays it over the picture (normal or screen blending).
    void layer(const std::function<void(QPainter&)>& paint, float blurRadius = 0, bool screenBlend = false,
               float opacity = 1.f)
    {
        QImage img(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the image is blurred, replaced or read.
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            paint(p);
        }
        if (blurRadius > 0) img = blurred(img, blurRadius);
        composite(img, screenBlend, opacity);
    }

    void composite(const QImage& img, bool screenBlend, float opacity)
    {
#pragma omp parallel for
        for (int y = 0; y < kHeight; ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            for (int x = 0; x < kWidth; ++x) {
                const QRgb s = line[x];
                const float a = qAlpha(s) / 255.f * opacity;
                if (a <= 0) continue;
                // Premultiplied source.
                const float inv = qAlpha(s) > 0 ? 1.f / (qAlpha(s) / 255.f) : 0;
                // Dividing by alpha restores the straight colour, because mix() applies alpha
                // again through a. Red 64 at alpha 128 becomes 0.5; without this, soft edges would
                // darken.
                const Rgb c{qRed(s) / 255.f * inv, qGreen(s) / 255.f * inv, qBlue(s) / 255.f * inv};
                Rgb& d = px_[size_t(y) * kWidth + x];
                d = screenBlend ? mix(d, screen(d, c), a) : mix(d, c, a);
            }
        }
    }

    static QImage blurred(const QImage& src, float radius)
    {
        // Blur at a reduced size for wide radii: same look, a fraction of the work.
        const int factor = radius > 24 ? 4 : (radius > 8 ? 2 : 1);
        QImage small = factor > 1 ? src.scaled(kWidth / factor, kHeight / factor, Qt::IgnoreAspectRatio,
                                               Qt::SmoothTransformation)
                                  : src;
        // boxBlur() reads pixels as 32-bit QRgb, and averaging premultiplied values weights each
        // colour by its coverage.
        small = small.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Three box passes come close to a Gaussian. The radius is converted to reduced pixels: 80
        // gives factor 4 and r = 12. The minimum of 1 keeps small radii blurring.
        const int r = std::max(1, int(std::lround(radius / factor / 1.7f)));
        for (int pass = 0; pass < 3; ++pass) boxBlur(small, r);
        return factor > 1 ? small.scaled(kWidth, kHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation) : small;
    }

    // Light film grain (also keeps smooth gradients free of banding) and
    // the conversion to 8-bit.
    QImage toImage(float grain, uint32_t seed) const
    {
        QImage img(kWidth, kHeight, QImage::Format_RGB32);
        for (int y = 0; y < kHeight; ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < kWidth; ++x) {
                const Rgb& p = px_[size_t(y) * kWidth + x];
                // Two uniform values minus 1 give noise centred on 0 that favours small offsets.
                // One n serves all three channels, so the grain shifts brightness, not hue.
                const float n = (rand01(x, y, seed) + rand01(x, y, seed + 7) - 1.f) * grain;
                auto to8 = [n](float v) { return std::clamp(int(std::lround((v + n) * 255.f)), 0, 255); };
                line[x] = qRgb(to8(p.r), to8(p.g), to8(p.b));
            }
        }
        return img;
    }

private:
    // Blurs rows, then columns, with a running sum, so the cost per pixel does not grow with r.
    static void boxBlur(QImage& img, int r)
    {
        const int w = img.width(), h = img.height();
        std::vector<int> acc(size_t(std::max(w, h)) * 4);
        std::vector<QRgb> tmp(size_t(std::max(w, h)));
        auto run = [&](auto get, auto set, int n) {
            int s[4] = {0, 0, 0, 0};
            auto add = [&](QRgb c, int sign) {
                s[0] += sign * qAlpha(c); s[1] += sign * qRed(c); s[2] += sign * qGreen(c); s[3] += sign * qBlue(c);
            };
            // Fills the window for pixel 0; positions beyond the ends repeat the edge pixel.
            for (int i = -r; i <= r; ++i) add(get(std::clamp(i, 0, n - 1)), 1);
            const int d = 2 * r + 1;
            for (int i = 0; i < n; ++i) {
                // Here s holds the sum of the 2r + 1 pixels around i. Results wait in tmp because
                // later steps still subtract original pixels behind i.
                tmp[i] = qRgba(s[1] / d, s[2] / d, s[3] / d, s[0] / d);
                // Slides the window by one: with r = 2 at i = 5, pixel 8 enters and pixel 3
                // leaves.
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
            run([&](int i) { return reinterpret_cast<QRgb*>(img.scanLine(i))[x]; },
                [&](int i, QRgb c) { reinterpret_cast<QRgb*>(img.scanLine(i))[x] = c; }, h);
        }
        (void)acc;
    }

    std::vector<Rgb> px_;
};

}  // namespace wallpapers
