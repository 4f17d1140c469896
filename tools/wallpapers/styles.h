// The painting styles the wallpapers are made of: sculpted satin folds,
// glowing haze, light ribbons, planes, mosaics, brushwork and landscapes.
#pragma once

#include "wallpaper_kit.h"

namespace wallpapers {

constexpr float kPi = 3.14159265f;

// Satin folds: a warped wave heightfield lit from the top left.
struct Satin {
    Ramp ramp;                // colour by lit shade, dark to light
    float angle = 0.3f;       // fold direction, radians
    float frequency = 2.2f;   // folds per 1000 px
    float warp = 0.6f;        // domain warp (in folds)
    float warpScale = 0.0007f;
    float relief = 60.f;
    float specular = 0.4f;
    float shininess = 40.f;
    Rgb specColor{1, 1, 1};
    float crest = 1.0f;       // >1 sharpens crests
    uint32_t seed = 1;
};

inline void satin(Canvas& canvas, const Satin& s, float opacity = 1.f)
{
    std::vector<float> h(size_t(kWidth) * kHeight);
    const float ca = std::cos(s.angle), sa = std::sin(s.angle);
#pragma omp parallel for schedule(dynamic, 16)
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const float u = (x * ca + y * sa) / 1000.f;
            const float v = (-x * sa + y * ca) / 1000.f;
            // Few octaves and a wide scale: broad, calm bends rather than marble.
            const float w = fbm(x * s.warpScale, y * s.warpScale, s.seed, 2) - 0.5f;
            const float phase = 2 * kPi * (s.frequency * u + s.warp * w) + 0.9f * std::sin(2 * kPi * v * 0.45f + s.seed);
            float f = 0.5f + 0.5f * std::sin(phase);
            f = std::pow(f, s.crest);
            h[size_t(y) * kWidth + x] = f;
        }
    }
    const float lx = -0.55f, ly = -0.65f, lz = 0.52f;
    const float hxv = lx, hyv = ly, hzv = lz + 1.f;
    const float hn = std::sqrt(hxv * hxv + hyv * hyv + hzv * hzv);
    canvas.shade([&](float fx, float fy, const Rgb& below) {
        const int x = int(fx), y = int(fy);
        auto at = [&](int xx, int yy) {
            return h[size_t(std::clamp(yy, 0, kHeight - 1)) * kWidth + std::clamp(xx, 0, kWidth - 1)];
        };
        const float dx = (at(x + 2, y) - at(x - 2, y)) * s.relief / 4.f;
        const float dy = (at(x, y + 2) - at(x, y - 2)) * s.relief / 4.f;
        const float nl = std::sqrt(dx * dx + dy * dy + 1);
        const float nx = -dx / nl, ny = -dy / nl, nz = 1 / nl;
        const float diffuse = nx * lx + ny * ly + nz * lz;
        const float glint = std::pow(std::max(0.f, (nx * hxv + ny * hyv + nz * hzv) / hn), s.shininess);
        const float shade = clamp01(0.55f + 0.9f * (diffuse - 0.52f) + 0.25f * (at(x, y) - 0.5f));
        Rgb c = s.ramp.at(shade);
        c = mix(c, s.specColor, clamp01(glint * s.specular));
        return mix(below, c, opacity);
    });
}

// A smooth background: a ramp along a direction, lightly warped.
inline void gradientBackground(Canvas& canvas, const Ramp& ramp, float angle, float warp = 0.06f, uint32_t seed = 3)
{
    const float ca = std::cos(angle), sa = std::sin(angle);
    const float span = std::abs(kWidth * ca) + std::abs(kHeight * sa);
    const float x0 = ca >= 0 ? 0 : kWidth, y0 = sa >= 0 ? 0 : kHeight;
    canvas.shade([&](float x, float y, const Rgb&) {
        const float t = ((x - x0) * ca + (y - y0) * sa) / span;
        return ramp.at(t + warp * (fbm(x * 0.0011f, y * 0.0011f, seed, 4) - 0.5f));
    });
}

struct Blob {
    float x, y;     // centre, as fractions of the picture
    float rx, ry;   // radii, as fractions of the width
    Rgb color;
    float strength = 1.f;
    bool screenBlend = false;
};

// Soft light pools; mist breaks their edges up like atmosphere.
inline void blobs(Canvas& canvas, const std::vector<Blob>& list, float mist = 0.3f, uint32_t seed = 11)
{
    canvas.shade([&](float x, float y, const Rgb& below) {
        Rgb c = below;
        const float m = fbm(x * 0.0016f, y * 0.0016f, seed, 5);
        for (const Blob& b : list) {
            const float dx = (x / kWidth - b.x) / b.rx;
            const float dy = (y / kWidth - b.y * kHeight / kWidth) / b.ry;
            const float d2 = dx * dx + dy * dy;
            float a = std::exp(-d2 * 1.6f) * b.strength;
            a *= 1.f - mist + mist * 2.f * m;
            a = clamp01(a);
            c = b.screenBlend ? mix(c, screen(c, b.color), a) : mix(c, b.color, a);
        }
        return c;
    });
}

// A ribbon of light along a wavy centre line.
struct Ribbon {
    float y0 = 0.5f;                 // centre line at x = 0, fraction of height
    float slope = 0.f;               // rise over the width, fraction of height
    float amp1 = 0.08f, freq1 = 1.f, phase1 = 0.f;
    float amp2 = 0.02f, freq2 = 2.6f, phase2 = 0.f;
    float width = 60.f;              // half width, px
    float twist = 0.f;               // twists across the width
    float twistPhase = 0.f;
    Ramp color;                      // along x
    float glow = 80.f;               // px of halo
    float glowStrength = 0.5f;
    float opacity = 1.f;
    bool screenBlend = true;
    float sheen = 0.6f;              // brightness of the lit edge
};

inline void ribbons(Canvas& canvas, const std::vector<Ribbon>& list)
{
    canvas.shade([&](float x, float y, const Rgb& below) {
        Rgb c = below;
        const float xf = x / kWidth;
        for (const Ribbon& r : list) {
            const float center = (r.y0 + r.slope * xf + r.amp1 * std::sin(2 * kPi * r.freq1 * xf + r.phase1)
                                  + r.amp2 * std::sin(2 * kPi * r.freq2 * xf + r.phase2))
                                 * kHeight;
            const float tw = r.twist > 0 ? std::sin(2 * kPi * r.twist * xf + r.twistPhase) : 1.f;
            const float half = r.width * (0.25f + 0.75f * std::abs(tw));
            const float d = (y - center) / half;
            const Rgb col = r.color.at(xf);
            float a = 0;
            Rgb lit = col;
            if (std::abs(d) <= 1.f) {
                // Across the band: a fold lit on one edge, shaded on the other.
                const float side = tw >= 0 ? d : -d;
                const float fold = 0.55f + 0.45f * std::cos((side + 1.f) * kPi * 0.5f);
                lit = mix(col * 0.55f, col, fold);
                lit = mix(lit, Rgb{1, 1, 1}, r.sheen * std::pow(clamp01(1.f - std::abs(side + 0.55f) * 2.2f), 2.f) * 0.6f);
                const float edge = smooth(1.f, 0.8f, std::abs(d));
                a = r.opacity * edge;
            }
            const float outside = std::max(0.f, std::abs(y - center) - half);
            const float g = r.glowStrength * std::exp(-outside / std::max(1.f, r.glow)) * r.opacity;
            if (g > 0.002f) c = r.screenBlend ? mix(c, screen(c, col), clamp01(g)) : mix(c, col, clamp01(g) * 0.5f);
            if (a > 0) c = r.screenBlend ? mix(c, screen(c, lit), a) : mix(c, lit, a);
        }
        return c;
    });
}

// Mist: a soft horizontal band with breaks.
inline void mistBand(Canvas& canvas, float yCenter, float halfHeight, const Rgb& color, float strength, uint32_t seed)
{
    canvas.shade([&](float x, float y, const Rgb& below) {
        const float d = (y / kHeight - yCenter) / halfHeight;
        const float n = fbm(x * 0.0022f, y * 0.006f, seed, 5);
        const float a = strength * std::exp(-d * d) * clamp01(0.35f + 1.1f * n);
        return mix(below, color, clamp01(a));
    });
}

// A range of mountains: ridge line, lit and shaded faces, snow, haze.
struct Mountains {
    float base = 0.6f;       // fraction of height where the ridge averages
    float height = 0.25f;    // fraction of height
    float scale = 2.0f;      // ridge features per width
    float offset = 0.f;
    Rgb lit, shadow, deep;   // faces and the colour deep below the ridge
    Rgb haze;
    float hazeAmount = 0.f;  // 0 near, 1 gone
    float valleyMist = 0.3f; // haze gathering low in the layer
    float snowLine = -1.f;   // depth below the crest that stays white (fraction of height), <0 none
    Rgb snow{0.96f, 0.97f, 1.f};
    float sunFromLeft = 1.f;
    uint32_t seed = 5;
};

inline float mountainRidge(const Mountains& m, float x)
{
    const float r = ridged(x / kWidth * m.scale + m.offset, m.seed);
    const float broad = noise(x / kWidth * m.scale * 0.5f + m.offset, 3.5f, m.seed + 1);
    return (m.base - m.height * ((r - 0.55f) * 2.4f + (broad - 0.5f) * 0.9f)) * kHeight;
}

inline void mountains(Canvas& canvas, const Mountains& m)
{
    std::vector<float> ridge(kWidth + 2);
    for (int x = -1; x <= kWidth; ++x) ridge[x + 1] = mountainRidge(m, float(x));
    canvas.shade([&](float x, float y, const Rgb& below) {
        const int xi = int(x);
        const float top = ridge[xi + 1];
        if (y < top - 1.f) return below;
        const float edgeAlpha = clamp01(y - top + 1.f);
        const float depth = (y - top) / kHeight;
        // Faces: the ridge's slope carried down, over a window that widens
        // with depth so deep faces are broad and the crest keeps its detail.
        const int span = 2 + int((y - top) * 0.9f);
        const int xa = std::clamp(xi - span, -1, kWidth), xb = std::clamp(xi + span, -1, kWidth);
        const float slope = (ridge[xb + 1] - ridge[xa + 1]) / float(std::max(1, xb - xa));
        const float gully = fbm(x * 0.004f + y * 0.002f, y * 0.006f - x * 0.001f, m.seed + 3, 5) - 0.5f;
        const float face = std::tanh((-slope * m.sunFromLeft) * 2.2f + gully * 1.1f);
        const float light = clamp01(0.5f + 0.5f * face * std::exp(-depth * 5.f));
        Rgb c = mix(m.shadow, m.lit, light);
        c = mix(c, m.deep, smooth(0.f, 0.35f, depth));
        if (m.snowLine > 0) {
            const float snowDepth = m.snowLine * (0.6f + 0.8f * fbm(x * 0.004f, 0.3f, m.seed + 9, 4));
            const float s = smooth(snowDepth, snowDepth * 0.6f, depth) * clamp01(0.55f + 0.6f * face + gully);
            c = mix(c, mix(m.snow * 0.78f, m.snow, light), clamp01(s));
        }
        const float haze = clamp01(m.hazeAmount + m.valleyMist * smooth(0.02f, 0.3f, depth));
        c = mix(c, m.haze, haze);
        return mix(below, c, edgeAlpha);
    });
}

// Conifers along a line, as one silhouette layer.
inline void forest(Canvas& canvas, const std::function<float(float)>& baseLine, float treeHeight, const Rgb& color,
                   float blur, uint32_t seed, float density = 1.f)
{
    canvas.layer([&](QPainter& p) {
        QPainterPath ground;
        ground.moveTo(0, kHeight);
        for (int x = 0; x <= kWidth; x += 8) ground.lineTo(x, baseLine(float(x)));
        ground.lineTo(kWidth, kHeight);
        ground.closeSubpath();
        p.fillPath(ground, qc(color));
        int i = 0;
        for (float x = -10; x < kWidth + 10; ++i) {
            const float hgt = treeHeight * (0.55f + 0.9f * rand01(i, 1, seed)) * (0.7f + 0.6f * noise(x * 0.01f, 0, seed));
            const float w = hgt * (0.26f + 0.08f * rand01(i, 2, seed));
            const float b = baseLine(x) + 2;
            QPainterPath tree;
            const int tiers = 5;
            tree.moveTo(x, b - hgt);
            for (int t = 1; t <= tiers; ++t) {
                const float ty = b - hgt + hgt * t / float(tiers);
                const float tw = w * t / float(tiers);
                tree.lineTo(x + tw, ty);
                tree.lineTo(x + tw * 0.45f, ty - hgt * 0.06f);
            }
            tree.lineTo(x + w * 0.4f, b + 4);
            tree.lineTo(x - w * 0.4f, b + 4);
            for (int t = tiers; t >= 1; --t) {
                const float ty = b - hgt + hgt * t / float(tiers);
                const float tw = w * t / float(tiers);
                tree.lineTo(x - tw * 0.45f, ty - hgt * 0.06f);
                tree.lineTo(x - tw, ty);
            }
            tree.closeSubpath();
            p.fillPath(tree, qc(color));
            x += (w * 0.7f + 3.f * rand01(i, 3, seed)) / density;
        }
    }, blur);
}

// A still water surface below the horizon mirroring what is above it.
inline void reflection(Canvas& canvas, float horizon, const Rgb& tint, float tintAmount, float ripple, uint32_t seed)
{
    const float hy = horizon * kHeight;
    std::vector<Rgb> copy(size_t(kWidth) * kHeight);
    canvas.shade([&](float x, float y, const Rgb& below) {
        copy[size_t(y) * kWidth + size_t(x)] = below;
        return below;
    });
    canvas.shade([&](float x, float y, const Rgb& below) {
        if (y <= hy) return below;
        const float dist = (y - hy) / kHeight;
        const float wobble = ripple * (noise(x * 0.004f, y * 0.08f, seed) - 0.5f) * (4.f + 60.f * dist);
        const int sx = std::clamp(int(x + wobble), 0, kWidth - 1);
        const int sy = std::clamp(int(2 * hy - y + ripple * 3.f * std::sin(y * 0.35f)), 0, kHeight - 1);
        Rgb c = copy[size_t(sy) * kWidth + sx];
        c = mix(c, tint, clamp01(tintAmount + dist * 0.9f));
        // Fine horizontal glints.
        const float glint = std::pow(noise(x * 0.02f, y * 0.45f, seed + 4), 8.f) * 0.35f;
        return mix(c, Rgb{1, 1, 1}, glint * ripple);
    });
}

}  // namespace wallpapers
