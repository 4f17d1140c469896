// Paints the application's wallpapers (1920 x 1200 JPEG) into a folder:
//   generate_wallpapers <output folder> [name ...]
// Every picture is drawn from code: palettes and forms follow each
// wallpaper's title and description.
#include "styles.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtGui/QGuiApplication>

#include <cstdio>
#include <map>
#include <string>

using namespace wallpapers;

namespace {

// Converts every packed colour through hex() once and keeps the order given. Nothing here sorts
// the stops, so list positions in ascending order as the callers do. A ramp may end before 1:
// several skies stop near 0.55 because sea or land is painted over the rest.
Ramp ramp(std::initializer_list<std::pair<float, uint32_t>> stops)
{
    Ramp r;
    for (const auto& [t, c] : stops) r.stops.push_back({t, hex(c)});
    return r;
}

using Painter = std::function<float(Canvas&)>;  // returns the grain amount

// ---- abstracts -----------------------------------------------------------

float softWaves(Canvas& c)
{
    // The painters share this shape: backdrop first, forms over it, and finally a returned grain
    // amount. They never apply the grain themselves; main passes the returned value to
    // Canvas::toImage once painting is done.
    gradientBackground(c, ramp({{0, 0xF7F9FC}, {1, 0xE9EDF3}}), 0.6f);
    Satin s;
    s.ramp = ramp({{0, 0xB3BDCC}, {0.3f, 0xD3DAE4}, {0.65f, 0xEFF2F7}, {1, 0xFFFFFF}});
    s.angle = -0.35f; s.frequency = 1.7f; s.warp = 0.45f; s.relief = 120; s.specular = 0.45f; s.crest = 1.8f; s.seed = 21;
    satin(c, s);
    blobs(c, {{0.15f, 0.1f, 0.5f, 0.35f, hex(0xFFFFFF), 0.45f}, {0.9f, 0.95f, 0.5f, 0.3f, hex(0xDCE6F5), 0.35f}}, 0.2f);
    return 0.010f;
}

float coralFlow(Canvas& c)
{
    gradientBackground(c, ramp({{0, 0xBFD9F2}, {0.45f, 0xF6D3CB}, {1, 0xF08A78}}), 0.55f, 0.08f);
    Satin s;
    s.ramp = ramp({{0, 0xD9604F}, {0.3f, 0xEE7F6A}, {0.6f, 0xF7A690}, {0.85f, 0xFCD0C0}, {1, 0xFFF1EA}});
    s.angle = 0.55f; s.frequency = 1.3f; s.warp = 0.55f; s.relief = 110; s.specular = 0.4f; s.crest = 1.6f; s.seed = 31;
    satin(c, s, 0.82f);
    blobs(c, {{0.05f, 0.0f, 0.55f, 0.4f, hex(0xCFE7FF), 0.75f}, {0.25f, 0.05f, 0.3f, 0.2f, hex(0xFFFFFF), 0.35f},
              {0.95f, 1.0f, 0.45f, 0.3f, hex(0xE8604C), 0.35f}}, 0.25f);
    return 0.010f;
}

float blueWaves(Canvas& c)
{
    gradientBackground(c, ramp({{0, 0xBDEBEA}, {0.45f, 0x4FA3B8}, {1, 0x0B1E3F}}), kPi / 2, 0.05f);
    std::vector<Ribbon> bands;
    const uint32_t colors[] = {0xA9E4E0, 0x7CCBD0, 0x4A9EB5, 0x2D6E98, 0x1A4478, 0x10284F};
    // Six bands step down the picture with y0 going from 0.30 to 0.90 in steps of 0.12, while
    // width grows from 70 to 130. The loop bound must match the six entries in colors, which it
    // indexes directly. Shifting phase1 by 0.9 per band keeps the crests from lining up.
    for (int i = 0; i < 6; ++i) {
        Ribbon r;
        r.y0 = 0.30f + i * 0.12f; r.slope = -0.04f; r.amp1 = 0.025f; r.freq1 = 0.7f; r.phase1 = i * 0.9f;
        r.amp2 = 0.008f; r.freq2 = 2.1f; r.phase2 = i; r.width = 70 + i * 12;
        r.color = ramp({{0, colors[i]}, {1, colors[i]}});
        r.glow = 90; r.glowStrength = 0.25f; r.screenBlend = false; r.sheen = 0.25f; r.opacity = 0.85f;
        bands.push_back(r);
    }
    ribbons(c, bands);
    blobs(c, {{0.5f, 0.12f, 0.6f, 0.18f, hex(0xE9FFFC), 0.4f}}, 0.2f);
    return 0.012f;
}

float solarTide(Canvas& c)
{
    gradientBackground(c, ramp({{0, 0x0E2A6B}, {0.6f, 0x1F58B8}, {1, 0x6FA3E8}}), 0.9f);
    Satin s;
    // The ramp stays blue up to 0.62 and is gold by 0.82, so gold shows only where satin reads the
    // upper end of the ramp. Moving either stop changes how much of the picture turns gold.
    s.ramp = ramp({{0, 0x0A1E55}, {0.35f, 0x1E4DA8}, {0.62f, 0x5B92E0}, {0.82f, 0xF3C460}, {1, 0xFFF0C2}});
    s.angle = 0.2f; s.frequency = 1.0f; s.warp = 0.6f; s.relief = 90; s.specular = 0.6f; s.specColor = hex(0xFFE7A8);
    s.crest = 1.6f; s.seed = 41;
    satin(c, s, 0.9f);
    blobs(c, {{0.78f, 0.28f, 0.3f, 0.25f, hex(0xFFC75A), 0.55f, true}, {0.2f, 0.85f, 0.4f, 0.3f, hex(0x0A1A4A), 0.4f}}, 0.3f);
    return 0.012f;
}

float violetNocturne(Canvas& c)
{
    gradientBackground(c, ramp({{0, 0x120C1E}, {1, 0x07050C}}), 1.1f, 0.04f);
    blobs(c, {{0.7f, 0.4f, 0.5f, 0.35f, hex(0x2A1248), 0.6f}}, 0.3f);
    std::vector<Ribbon> list;
    const float y0s[] = {0.32f, 0.52f, 0.68f};
    // Each further ribbon is thinner and fainter, which makes the first one dominant: widths are
    // 34, 27 and 20, opacities 0.95, 0.75 and 0.55, glow strengths 0.45, 0.35 and 0.25. A fourth
    // ribbon would need another entry in y0s and would drop to opacity 0.35.
    for (int i = 0; i < 3; ++i) {
        Ribbon r;
        r.y0 = y0s[i]; r.slope = -0.18f; r.amp1 = 0.09f; r.freq1 = 0.8f; r.phase1 = i * 1.7f; r.amp2 = 0.02f;
        r.width = 34 - i * 7; r.twist = 1.2f; r.twistPhase = i;
        r.color = ramp({{0, 0x5B2BB8}, {0.5f, 0x9A5CF2}, {1, 0xD19BFF}});
        r.glow = 110; r.glowStrength = 0.45f - i * 0.1f; r.sheen = 0.7f; r.opacity = 0.95f - i * 0.2f;
        list.push_back(r);
    }
    ribbons(c, list);
    return 0.018f;
}

float jadeHaze(Canvas& c)
{
    gradientBackground(c, ramp({{0, 0x0F2E2A}, {0.5f, 0x1E5A4E}, {1, 0x0B231F}}), 1.0f, 0.1f);
    blobs(c, {{0.4f, 0.45f, 0.55f, 0.4f, hex(0x6FD3A8), 0.75f, true}, {0.62f, 0.55f, 0.3f, 0.25f, hex(0xC9F5DC), 0.5f, true},
              {0.15f, 0.8f, 0.4f, 0.3f, hex(0x2C8C73), 0.5f}, {0.9f, 0.15f, 0.35f, 0.3f, hex(0x3FAF8E), 0.45f, true}},
          0.55f, 61);
    return 0.016f;
}

float emberFlux(Canvas& c)
{
    Satin s;
    // No backdrop is painted here, so the picture rests entirely on what satin draws from this
    // ramp. The first stops are nearly black and the bright oranges sit above 0.75, which confines
    // the glow to the top quarter of the ramp.
    s.ramp = ramp({{0, 0x141111}, {0.3f, 0x2A1C1A}, {0.55f, 0x7A1712}, {0.75f, 0xD8301A}, {0.9f, 0xFF7A2E}, {1, 0xFFC36B}});
    s.angle = 0.75f; s.frequency = 1.8f; s.warp = 0.7f; s.relief = 80; s.specular = 0.5f; s.specColor = hex(0xFFB15A);
    s.crest = 2.2f; s.seed = 71;
    satin(c, s);
    return 0.014f;
}

float blushGeometry(Canvas& c)
{
    gradientBackground(c, ramp({{0, 0xFBEDEC}, {1, 0xF0D3D3}}), 0.8f, 0.02f);
    struct Plane { QPolygonF poly; uint32_t a, b; };
    // Corners are absolute pixels on the 1920 x 1200 canvas, not fractions as in the blob lists.
    // Planes that touch a border run 50 to 60 pixels past it, so their outline never shows along
    // the picture's edge. The vector order is the stacking order.
    const std::vector<Plane> planes = {
        {QPolygonF({QPointF(980, -50), QPointF(1980, -50), QPointF(1980, 760), QPointF(1280, 1260)}), 0xF6DEDC, 0xE8C2C2},
        {QPolygonF({QPointF(-50, 420), QPointF(760, 170), QPointF(1120, 1260), QPointF(-50, 1260)}), 0xF9E6E4, 0xEBC9C8},
        {QPolygonF({QPointF(600, 720), QPointF(1420, 520), QPointF(1700, 1260), QPointF(760, 1260)}), 0xF2D2D1, 0xDFB1B3},
        {QPolygonF({QPointF(1320, 180), QPointF(1660, 90), QPointF(1780, 560), QPointF(1440, 640)}), 0xFCEFEE, 0xEFD2D1},
    };
    for (const Plane& p : planes) {
        // The shadow goes down before its plane, as a copy moved 18 pixels right and 26 down.
        // Doing both steps per plane lets a plane cast its shadow on those already painted;
        // drawing all the shadows first would hide them under later planes.
        c.layer([&](QPainter& g) {
            g.setPen(Qt::NoPen);
            g.setBrush(QColor(120, 60, 70, 60));
            g.drawPolygon(p.poly.translated(18, 26));
        }, 40);
        c.layer([&](QPainter& g) {
            // The gradient runs across the bounding box, so each plane goes through its own full
            // range from a to b whatever its size or position.
            const QRectF r = p.poly.boundingRect();
            QLinearGradient grad(r.topLeft(), r.bottomRight());
            grad.setColorAt(0, qc(hex(p.a)));
            grad.setColorAt(1, qc(hex(p.b)));
            g.setPen(QPen(QColor(255, 255, 255, 120), 1.5));
            g.setBrush(grad);
            g.drawPolygon(p.poly);
        });
    }
    c.layer([](QPainter& g) {
        QRadialGradient sun(QPointF(760, 330), 230);
        sun.setColorAt(0, QColor(255, 250, 248, 230));
        // The disc stays almost opaque up to 97% of its radius and fades to nothing in the last
        // 3%, about 7 of 230 pixels. That gives a soft rim without blurring the disc. The gradient
        // radius and the ellipse radius must stay equal for the fade to end exactly at the edge.
        sun.setColorAt(0.97, QColor(252, 232, 230, 200));
        sun.setColorAt(1, QColor(252, 232, 230, 0));
        g.setPen(Qt::NoPen);
        g.setBrush(sun);
        g.drawEllipse(QPointF(760, 330), 230, 230);
    });
    return 0.008f;
}

float cobaltMist(Canvas& c)
{
    gradientBackground(c, ramp({{0, 0xF6F8FF}, {0.35f, 0xC9D6F7}, {0.7f, 0x4F72D9}, {1, 0x1C3DAE}}), kPi / 2 + 0.15f, 0.12f, 81);
    // Each noise-driven step in this painter gets its own trailing number, 81 to 83, so that the
    // steps do not share one pattern.
    blobs(c, {{0.5f, 0.15f, 0.8f, 0.25f, hex(0xFFFFFF), 0.8f}, {0.2f, 0.9f, 0.4f, 0.2f, hex(0x2348C4), 0.4f}}, 0.45f, 82);
    mistBand(c, 0.55f, 0.08f, hex(0xE2EAFF), 0.45f, 83);
    return 0.012f;
}

float orchidVeil(Canvas& c)
{
    gradientBackground(c, ramp({{0, 0xE7DDF6}, {1, 0xD6C8F0}}), 0.7f, 0.05f);
    blobs(c, {{0.5f, 0.5f, 0.55f, 0.42f, hex(0xF3EEFB), 0.8f}, {0.0f, 0.0f, 0.4f, 0.3f, hex(0xF7B8D9), 0.75f},
              {1.0f, 1.0f, 0.45f, 0.35f, hex(0xF4A9CF), 0.75f}, {1.0f, 0.0f, 0.3f, 0.25f, hex(0xE9C3EE), 0.6f},
              {0.0f, 1.0f, 0.3f, 0.25f, hex(0xEBB7E0), 0.6f}},
          0.35f, 91);
    return 0.012f;
}

float candyNebula(Canvas& c)
{
    gradientBackground(c, ramp({{0, 0x1B1240}, {1, 0x2A0E36}}), 0.4f);
    blobs(c, {{0.3f, 0.4f, 0.45f, 0.35f, hex(0xFF6FB5), 0.85f, true}, {0.7f, 0.6f, 0.45f, 0.35f, hex(0x5A8DFF), 0.85f, true},
              {0.5f, 0.5f, 0.2f, 0.18f, hex(0xF4C6FF), 0.6f, true}, {0.85f, 0.15f, 0.25f, 0.2f, hex(0x9F6BFF), 0.5f, true}},
          0.5f, 101);
    return 0.045f;  // the grain is part of the look
}

float twilightPop(Canvas& c)
{
    gradientBackground(c, ramp({{0, 0x1A2350}, {1, 0x0D1230}}), kPi / 2);
    std::vector<Ribbon> list;
    // Four ribbons climb from y0 0.78 to 0.54 while narrowing from 26 to 17. The phase1 shift of
    // 0.5 is small, so neighbours follow nearly the same curve and read as one bundle.
    for (int i = 0; i < 4; ++i) {
        Ribbon r;
        r.y0 = 0.78f - i * 0.08f; r.slope = -0.45f; r.amp1 = 0.06f; r.freq1 = 0.6f; r.phase1 = i * 0.5f;
        r.width = 26 - i * 3; r.twist = 0.9f; r.twistPhase = i * 0.8f;
        r.color = ramp({{0, 0xFF5F6D}, {0.5f, 0xFF8A65}, {1, 0xFFC371}});
        r.glow = 70; r.glowStrength = 0.45f; r.sheen = 0.8f;
        list.push_back(r);
    }
    ribbons(c, list);
    return 0.014f;
}

float midnightIris(Canvas& c)
{
    gradientBackground(c, ramp({{0, 0x0B0A1F}, {1, 0x05040F}}), 0.8f);
    blobs(c, {{0.3f, 0.35f, 0.5f, 0.35f, hex(0x2B1F7A), 0.8f, true}, {0.68f, 0.6f, 0.45f, 0.3f, hex(0x5A2E9E), 0.7f, true},
              {0.5f, 0.48f, 0.2f, 0.12f, hex(0x8F79E8), 0.35f, true}},
          0.55f, 111);
    return 0.016f;
}

float velvetStreaks(Canvas& c)
{
    Satin s;
    s.ramp = ramp({{0, 0x050307}, {0.35f, 0x1E0E22}, {0.65f, 0x5A2A5E}, {0.88f, 0x9C5A94}, {1, 0xE2B6D8}});
    s.angle = -0.9f; s.frequency = 2.4f; s.warp = 0.6f; s.relief = 110; s.specular = 0.75f; s.shininess = 70;
    s.specColor = hex(0xF7D9F0); s.crest = 1.8f; s.seed = 121;
    satin(c, s);
    return 0.012f;
}

float roseCloud(Canvas& c)
{
    gradientBackground(c, ramp({{0, 0xFFE9DC}, {0.5f, 0xFBD3D2}, {1, 0xF4C3CF}}), 0.6f, 0.1f);
    blobs(c, {{0.25f, 0.3f, 0.45f, 0.35f, hex(0xFFF4EC), 0.8f}, {0.75f, 0.7f, 0.4f, 0.3f, hex(0xF7B6BE), 0.55f},
              {0.85f, 0.2f, 0.3f, 0.25f, hex(0xFFD2B8), 0.55f}},
          0.4f, 131);
    return 0.010f;
}

float silverDrift(Canvas& c)
{
    Satin s;
    s.ramp = ramp({{0, 0x050608}, {0.45f, 0x111418}, {0.7f, 0x3C434D}, {0.88f, 0x9AA6B5}, {1, 0xE9F1FA}});
    s.angle = 0.35f; s.frequency = 1.7f; s.warp = 1.1f; s.warpScale = 0.0009f; s.relief = 70; s.specular = 0.9f;
    s.shininess = 90; s.specColor = hex(0xEAF4FF); s.crest = 3.0f; s.seed = 141;
    satin(c, s);
    blobs(c, {{0.1f, 0.9f, 0.45f, 0.35f, hex(0x030405), 0.75f}, {0.95f, 0.05f, 0.4f, 0.3f, hex(0x030405), 0.7f}}, 0.35f);
    return 0.014f;
}

float scarletFlow(Canvas& c)
{
    gradientBackground(c, ramp({{0, 0xFFEDEA}, {1, 0xF9D4D0}}), 0.5f);
    std::vector<Ribbon> list;
    // Widths fall from 80 through 62 to 44 as y0 moves from 0.95 up to 0.63. With width reduced by
    // 18 per ribbon, the count cannot go past five without the width turning negative.
    for (int i = 0; i < 3; ++i) {
        Ribbon r;
        r.y0 = 0.95f - i * 0.16f; r.slope = -0.55f; r.amp1 = 0.14f; r.freq1 = 0.45f; r.phase1 = 1.0f + i * 0.4f;
        r.width = 80 - i * 18; r.twist = 0.5f; r.twistPhase = i;
        r.color = ramp({{0, 0xC8102E}, {0.6f, 0xE8283C}, {1, 0xFF5A5F}});
        r.glow = 120; r.glowStrength = 0.35f; r.screenBlend = false; r.sheen = 0.55f;
        list.push_back(r);
    }
    ribbons(c, list);
    return 0.010f;
}

float neonRipple(Canvas& c)
{
    gradientBackground(c, ramp({{0, 0x1A1FA8}, {1, 0x0A0D5A}}), 0.9f);
    blobs(c, {{0.5f, 0.5f, 0.55f, 0.4f, hex(0x3446FF), 0.6f, true}}, 0.3f);
    std::vector<Ribbon> list;
    // Seven thin lines are spread from y0 0.18 to 0.84. Opacity peaks at 0.95 on the middle line,
    // i = 3, and loses 0.12 for each step away, so the outermost lines end at 0.59. Changing the
    // count means moving the 3 to the new middle.
    for (int i = 0; i < 7; ++i) {
        Ribbon r;
        r.y0 = 0.18f + i * 0.11f; r.amp1 = 0.05f; r.freq1 = 1.1f; r.phase1 = i * 0.55f; r.amp2 = 0.015f;
        r.width = 9; r.color = ramp({{0, 0xFF3FD0}, {0.5f, 0xFF7AE6}, {1, 0xC64BFF}});
        r.glow = 45; r.glowStrength = 0.55f; r.sheen = 0.9f; r.opacity = 0.95f - std::abs(i - 3) * 0.12f;
        list.push_back(r);
    }
    ribbons(c, list);
    return 0.014f;
}

float canyonGlow(Canvas& c)
{
    gradientBackground(c, ramp({{0, 0x4A2C22}, {1, 0x23140F}}), 1.0f, 0.1f);
    blobs(c, {{0.35f, 0.4f, 0.55f, 0.3f, hex(0xE9866A), 0.75f, true}, {0.75f, 0.3f, 0.3f, 0.2f, hex(0xF2A27C), 0.45f, true},
              {0.2f, 0.85f, 0.4f, 0.3f, hex(0x2B1812), 0.5f}},
          0.55f, 151);
    return 0.016f;
}

float amberDepth(Canvas& c)
{
    gradientBackground(c, ramp({{0, 0x0D1836}, {1, 0x060B1E}}), 0.9f);
    blobs(c, {{0.5f, 0.5f, 0.5f, 0.4f, hex(0x1A2B5E), 0.7f, true}, {0.0f, 0.1f, 0.35f, 0.3f, hex(0xF2A33A), 0.75f, true},
              {1.0f, 0.95f, 0.4f, 0.3f, hex(0xE88A2A), 0.7f, true}, {1.0f, 0.0f, 0.2f, 0.2f, hex(0xB86A2A), 0.4f, true}},
          0.4f, 161);
    return 0.014f;
}

float inkedEmber(Canvas& c)
{
    gradientBackground(c, ramp({{0, 0x1E1410}, {1, 0x0C0806}}), kPi / 2 + 0.3f);
    blobs(c, {{0.7f, 0.75f, 0.35f, 0.22f, hex(0xC2461E), 0.6f, true}, {0.75f, 0.8f, 0.14f, 0.1f, hex(0xFF8A3D), 0.45f, true},
              {0.2f, 0.3f, 0.4f, 0.3f, hex(0x3A2418), 0.5f}},
          0.45f, 171);
    return 0.016f;
}

float coralFoam(Canvas& c)
{
    gradientBackground(c, ramp({{0, 0xFBD9CF}, {0.5f, 0xF7C4B5}, {1, 0xD9EAF5}}), 0.4f, 0.08f);
    std::vector<Ribbon> foam;
    // Bands get wider toward the bottom, from 40 to 70, as y0 goes from 0.55 to 0.91. The warm
    // blob is added after the ribbons so that it tints them along with the backdrop.
    for (int i = 0; i < 4; ++i) {
        Ribbon r;
        r.y0 = 0.55f + i * 0.12f; r.slope = -0.1f; r.amp1 = 0.05f; r.freq1 = 0.9f; r.phase1 = i * 1.3f; r.amp2 = 0.02f; r.freq2 = 3.5f;
        r.width = 40 + 10 * i; r.color = ramp({{0, 0xE9F4FB}, {1, 0xCFE6F4}});
        r.glow = 80; r.glowStrength = 0.45f; r.screenBlend = false; r.sheen = 0.4f; r.opacity = 0.7f;
        foam.push_back(r);
    }
    ribbons(c, foam);
    blobs(c, {{0.2f, 0.15f, 0.5f, 0.3f, hex(0xFFE3D8), 0.5f}}, 0.4f);
    return 0.012f;
}

float copperCurrent(Canvas& c)
{
    Satin s;
    // The first three stops are dark blues and copper starts only at 0.8, so most of the ramp
    // stays dark and the metal appears as narrow streaks.
    s.ramp = ramp({{0, 0x05080E}, {0.4f, 0x0B1424}, {0.62f, 0x1C2B40}, {0.8f, 0xA55A2A}, {0.93f, 0xE08A4A}, {1, 0xFFD0A0}});
    s.angle = 0.1f; s.frequency = 2.8f; s.warp = 0.9f; s.relief = 95; s.specular = 0.55f; s.specColor = hex(0xFFC890);
    s.crest = 2.6f; s.seed = 181;
    satin(c, s);
    return 0.013f;
}

float goldenVeil(Canvas& c)
{
    Satin s;
    s.ramp = ramp({{0, 0x0C0D0F}, {0.4f, 0x1D1C1A}, {0.62f, 0x4A3B22}, {0.82f, 0xC0953F}, {1, 0xFFE3A0}});
    s.angle = -0.5f; s.frequency = 4.2f; s.warp = 1.2f; s.warpScale = 0.001f; s.relief = 60; s.specular = 0.9f;
    s.shininess = 60; s.specColor = hex(0xFFF0C0); s.crest = 2.0f; s.seed = 191;
    satin(c, s);
    blobs(c, {{0.8f, 0.8f, 0.5f, 0.4f, hex(0x0A0B0C), 0.55f}}, 0.3f);
    return 0.016f;
}

float toffeeMist(Canvas& c)
{
    gradientBackground(c, ramp({{0, 0xD9782E}, {0.45f, 0xEDA567}, {1, 0xFBEBD4}}), 1.1f, 0.1f);
    blobs(c, {{0.15f, 0.15f, 0.45f, 0.35f, hex(0xC9651F), 0.6f}, {0.85f, 0.85f, 0.5f, 0.35f, hex(0xFFF6E8), 0.75f}}, 0.45f, 201);
    return 0.012f;
}

// Paints count curved strokes in a single layer. Each stroke walks through a noise field to build
// one path and then repeats that path as many offset bristles. The second argument of rand01 and
// hash tells a stroke's traits apart: 0 and 1 place it, 2 sets its width, 3 its colour, 4 its
// length, and values from 10 and from 40 vary its bristles. The palette must not be empty, because
// its size is used as a modulus.
void brushStrokes(Canvas& c, int count, const std::vector<uint32_t>& palette, float minW, float maxW, float angle,
                  float curl, uint32_t seed, float alpha = 0.85f)
{
    c.layer([&](QPainter& p) {
        for (int i = 0; i < count; ++i) {
            // Starting points reach 200 pixels beyond the sides and 100 beyond the top and bottom,
            // so strokes also enter from outside and the borders are covered as densely as the
            // middle.
            float x = rand01(i, 0, seed) * (kWidth + 400) - 200;
            float y = rand01(i, 1, seed) * (kHeight + 200) - 100;
            const float w = minW + (maxW - minW) * rand01(i, 2, seed);
            const Rgb col = hex(palette[hash(i, 3, seed) % palette.size()]);
            const int steps = 20 + int(40 * rand01(i, 4, seed));
            QPainterPath path(QPointF(x, y));
            for (int k = 0; k < steps; ++k) {
                // The heading is recomputed at each 14 pixel step from the current position, so
                // strokes that pass near each other bend alike. Noise of 0.5 keeps the base angle;
                // noise of 0.75 with curl 0.5 turns it by 0.5 * 0.25 * 2 pi, about 0.79 radians or
                // 45 degrees.
                const float a = angle + curl * (noise(x * 0.0015f, y * 0.0015f, seed + 1) - 0.5f) * 2 * kPi;
                x += std::cos(a) * 14;
                y += std::sin(a) * 14;
                path.lineTo(x, y);
            }
            // Bristles: many thin passes of one stroke.
            const int bristles = int(w / 2.5f) + 3;
            for (int b = 0; b < bristles; ++b) {
                // Spreads the bristles evenly from -w/2 to +w/2. For w = 30 they sit about 2.1
                // pixels apart while each pen is 30 / 15 * 2.2 = 4.4 pixels wide, so neighbours
                // overlap and leave no gaps.
                const float off = (b / float(bristles - 1) - 0.5f) * w;
                const float shadeK = 0.85f + 0.3f * rand01(i, 10 + b, seed);
                QPen pen(qc(col * shadeK, alpha * (0.35f + 0.5f * rand01(i, 40 + b, seed))), w / bristles * 2.2f);
                pen.setCapStyle(Qt::RoundCap);
                pen.setJoinStyle(Qt::RoundJoin);
                p.setPen(pen);
                // The shift is perpendicular to the base angle, not to the local direction of the
                // path. A stroke therefore looks narrower where it curls away from its base angle,
                // much as a flat brush does.
                p.drawPath(path.translated(-off * std::sin(angle), off * std::cos(angle)));
            }
        }
    }, 1.2f);
}

// Multiplies what is already painted by a fine weave plus slow blotches, so it has to run after
// everything else that should carry the texture. The sine product repeats about every 3.3 pixels.
// With amount 0.05, a weave peak of 0.5 and neutral fbm give a factor of 1.025. It also returns
// the grain amount, which lets a painter end with this call.
float canvasTexture(Canvas& c, float amount, uint32_t seed)
{
    c.shade([&](float x, float y, const Rgb& below) {
        const float weave = 0.5f * (std::sin(x * 1.9f) * std::sin(y * 1.9f)) + (fbm(x * 0.05f, y * 0.05f, seed, 3) - 0.5f);
        return below * (1.f + amount * weave);
    });
    return 0.01f;
}

float brushfireCanvas(Canvas& c)
{
    gradientBackground(c, ramp({{0, 0xF2A03D}, {0.5f, 0xE8672A}, {1, 0xC9401F}}), 0.8f, 0.2f);
    // Three passes go from broad to fine: wide warm strokes cover the backdrop, a few blue ones
    // cross them at the opposite angle, and thin pale strokes with lower alpha finish as
    // highlights. Each pass uses its own seed; a shared seed would start its strokes at the same
    // points as another pass.
    brushStrokes(c, 70, {0xF7B04A, 0xF58A2E, 0xE4572E, 0xFFC76B}, 30, 90, 0.3f, 0.5f, 211);
    brushStrokes(c, 14, {0x1F4FC4, 0x173C9E, 0x2C63E0}, 40, 110, -0.6f, 0.35f, 212, 0.9f);
    brushStrokes(c, 30, {0xFFD58A, 0xFBE3B0}, 8, 24, 0.2f, 0.6f, 213, 0.6f);
    return canvasTexture(c, 0.05f, 214);
}

float mosaicEmber(Canvas& c)
{
    gradientBackground(c, ramp({{0, 0xF4E6CC}, {1, 0xE9D6B4}}), 0.7f);
    const uint32_t palette[] = {0xD99A2B, 0xE8772E, 0xC5542A, 0x2F5E9E, 0x4C7FC0, 0xE9C46A, 0xB7782F, 0xF2B950, 0x274B7A};
    c.layer([&](QPainter& p) {
        // Cuts a rectangle in two until a stop rule applies, then paints it as one tile. It is a
        // std::function because a lambda cannot call itself by its own auto name. Starting at
        // depth 6 gives at most 64 tiles. The random stop applies only below depth 3, that is
        // after at least four cuts, so no large area is left as a single tile by chance.
        std::function<void(QRectF, int, uint32_t)> split = [&](QRectF r, int depth, uint32_t s) {
            if (depth == 0 || (depth < 3 && rand01(depth, int(s), 7) < 0.25f) || r.width() < 120 || r.height() < 100) {
                // Insetting every tile by 7 pixels leaves 14 pixel joints where the backdrop shows
                // through. Only sides of at least 120 by 100 are cut, and a part gets at least 0.3
                // of its parent, so the smallest tile of 36 by 30 still keeps 22 by 16 after the
                // inset.
                const QRectF inner = r.adjusted(7, 7, -7, -7);
                // The 9 is the number of palette entries and must change with them.
                const Rgb col = hex(palette[hash(int(r.x()), int(r.y()), s) % 9]);
                QLinearGradient g(inner.topLeft(), inner.bottomRight());
                g.setColorAt(0, qc(mix(col, Rgb{1, 0.97f, 0.9f}, 0.18f)));
                g.setColorAt(1, qc(col * 0.88f));
                p.setPen(Qt::NoPen);
                p.setBrush(g);
                p.drawRoundedRect(inner, 3, 3);
                return;
            }
            // Three times out of four the cut divides the longer side, which keeps tiles from
            // turning into slivers while still allowing some irregular ones.
            const bool vertical = r.width() > r.height() ? rand01(depth, int(s), 3) < 0.75f : rand01(depth, int(s), 3) < 0.25f;
            const float k = 0.3f + 0.4f * rand01(depth, int(s), 5);
            if (vertical) {
                // The parts get seeds s * 3 + 1 and s * 3 + 2, so two siblings never repeat each
                // other's choices: 221 leads to 664 and 665. Both parts use the same k, so
                // together they fill the parent exactly.
                split(QRectF(r.x(), r.y(), r.width() * k, r.height()), depth - 1, s * 3 + 1);
                split(QRectF(r.x() + r.width() * k, r.y(), r.width() * (1 - k), r.height()), depth - 1, s * 3 + 2);
            } else {
                split(QRectF(r.x(), r.y(), r.width(), r.height() * k), depth - 1, s * 3 + 1);
                split(QRectF(r.x(), r.y() + r.height() * k, r.width(), r.height() * (1 - k)), depth - 1, s * 3 + 2);
            }
        };
        // The root is 10 pixels larger than the canvas on every side. After the 7 pixel inset the
        // outer tiles still reach 3 pixels past the border, so no joint frames the picture.
        split(QRectF(-10, -10, kWidth + 20, kHeight + 20), 6, 221);
    });
    blobs(c, {{0.1f, 0.05f, 0.6f, 0.4f, hex(0xFFF3D6), 0.35f}}, 0.2f);
    return canvasTexture(c, 0.06f, 222);
}

float harvestLines(Canvas& c)
{
    gradientBackground(c, ramp({{0, 0xC99A4E}, {0.5f, 0x9C6A35}, {1, 0x5E3C1F}}), kPi / 2, 0.08f);
    // Angles near zero and a small curl keep the strokes almost horizontal, which forms the rows.
    // The second pass is thinner and more transparent and sits on top as highlights.
    brushStrokes(c, 90, {0xD9A75A, 0xB9823F, 0x8C5A2B, 0xE8C07A, 0x6E4424}, 20, 60, 0.05f, 0.18f, 231, 0.8f);
    brushStrokes(c, 40, {0xF1D39A, 0xE5B970}, 6, 16, 0.0f, 0.15f, 232, 0.55f);
    blobs(c, {{0.3f, 0.2f, 0.6f, 0.35f, hex(0xF6CF86), 0.3f, true}}, 0.3f);
    return canvasTexture(c, 0.045f, 233);
}

// ---- nature --------------------------------------------------------------

void sky(Canvas& c, const Ramp& r, float sunX, float sunY, const Rgb& sun, float sunSize, float sunStrength)
{
    // Ignores the colour below and fills the whole canvas, so it must be the first step of a
    // scene. The ramp is read by height with a noise shift of 0.03 * (fbm - 0.5), just enough to
    // break up straight colour bands.
    c.shade([&](float x, float y, const Rgb&) {
        Rgb col = r.at(y / kHeight + 0.03f * (fbm(x * 0.001f, y * 0.003f, 7, 4) - 0.5f));
        // Both distances are measured in canvas widths, which keeps the glow round on a canvas
        // that is not square. A sunY of 0.3 means 0.3 * 1200 / 1920 = 0.1875 widths from the top.
        const float dx = (x / kWidth - sunX), dy = (y / kWidth - sunY * kHeight / kWidth);
        const float d = std::sqrt(dx * dx + dy * dy);
        // The glow has full sunStrength at its centre and drops to about 37% of that at a distance
        // of sunSize. A sunSize of 0.25 puts that point 480 pixels out.
        col = mix(col, screen(col, sun), clamp01(sunStrength * std::exp(-d / sunSize)));
        return col;
    });
}

// Blends noise-shaped clouds over the picture around the band from yTop to yBottom, both given as
// fractions of the height. The two must differ, since their difference is a divisor. Larger cover
// lowers the noise threshold: with 0.45 clouds begin at noise 0.55 and reach full density at 0.80.
void clouds(Canvas& c, float yTop, float yBottom, const Rgb& lit, const Rgb& shade, float cover, uint32_t seed)
{
    c.shade([&](float x, float y, const Rgb& below) {
        const float t = (y / kHeight - yTop) / (yBottom - yTop);
        // A bell curve centred on the band, not a cut. At yTop and yBottom it is still exp(-1.21),
        // about 0.30, so thin cloud continues beyond both limits and fades out.
        const float band = std::exp(-std::pow((t - 0.5f) * 2.2f, 2.f));
        const float n = fbm(x * 0.0018f, y * 0.0045f, seed, 6);
        const float a = smooth(1.f - cover, 1.f - cover + 0.25f, n) * band;
        // Samples the same noise 0.02 further down, which is about 4 pixels, and darkens the cloud
        // where that value is high. The (0.5 - t) term brightens the upper half and dims the
        // lower, as if light came from above.
        const float shadeK = fbm(x * 0.0018f, y * 0.0045f + 0.02f, seed, 6);
        return mix(below, mix(shade, lit, clamp01(1.3f - shadeK * 1.2f + (0.5f - t) * 0.6f)), clamp01(a));
    });
}

float mistyRiver(Canvas& c)
{
    // The scene is built from back to front, and each later call covers or veils the earlier ones.
    // Mist placed between two layers pushes the one behind it into the distance, so moving a call
    // changes which layers look far away.
    sky(c, ramp({{0, 0xC3CFD0}, {0.5f, 0xE2E6E0}, {1, 0xDADFD8}}), 0.6f, 0.3f, hex(0xFFF7E6), 0.25f, 0.35f);
    Mountains far{0.36f, 0.2f, 1.6f, 0.2f, hex(0x9AA7A4), hex(0x75837F), hex(0x84928E), hex(0xD5DCD8), 0.4f, 0.5f};
    far.seed = 301;
    mountains(c, far);
    mistBand(c, 0.40f, 0.07f, hex(0xE6EAE6), 0.75f, 302);
    // Far wooded slopes meeting in the valley.
    forest(c, [](float x) { const float u = x / kWidth - 0.52f; return (0.47f + 0.35f * u * u) * kHeight - 20 * noise(x * 0.004f, 0, 303); },
           42, hex(0x60726C), 2.0f, 304, 0.9f);
    mistBand(c, 0.5f, 0.05f, hex(0xE1E6E1), 0.6f, 305);
    // The valley floor and the river winding toward the viewer.
    c.layer([](QPainter& p) {
        // The upper edge of the floor is a shallow arch that reaches 0.5375 of the height in the
        // middle. The river begins at 0.545, just inside it, so the water does not poke out above
        // the ground.
        QPainterPath floor;
        floor.moveTo(0, kHeight * 0.56);
        floor.cubicTo(kWidth * 0.3, kHeight * 0.53, kWidth * 0.7, kHeight * 0.53, kWidth, kHeight * 0.56);
        floor.lineTo(kWidth, kHeight);
        floor.lineTo(0, kHeight);
        floor.closeSubpath();
        QLinearGradient fg(0, kHeight * 0.53, 0, kHeight);
        fg.setColorAt(0, QColor(0x7D, 0x8E, 0x86));
        fg.setColorAt(1, QColor(0x3A, 0x4C, 0x44));
        p.fillPath(floor, fg);
        QPainterPath river;
        // One closed outline: down the left bank, across the bottom, and back up the right bank.
        // The width grows from 0.02 of the canvas at the far end to 0.26 at the bottom, which
        // gives the perspective. The lower edge lies at 1.02 so that it falls outside the picture.
        river.moveTo(kWidth * 0.49, kHeight * 0.545);
        river.cubicTo(kWidth * 0.58, kHeight * 0.6, kWidth * 0.40, kHeight * 0.68, kWidth * 0.47, kHeight * 0.78);
        river.cubicTo(kWidth * 0.54, kHeight * 0.88, kWidth * 0.50, kHeight * 0.96, kWidth * 0.44, kHeight * 1.02);
        river.lineTo(kWidth * 0.70, kHeight * 1.02);
        river.cubicTo(kWidth * 0.66, kHeight * 0.92, kWidth * 0.62, kHeight * 0.84, kWidth * 0.53, kHeight * 0.76);
        river.cubicTo(kWidth * 0.47, kHeight * 0.68, kWidth * 0.56, kHeight * 0.6, kWidth * 0.51, kHeight * 0.545);
        river.closeSubpath();
        QLinearGradient g(0, kHeight * 0.545, 0, kHeight);
        g.setColorAt(0, QColor(0xEE, 0xF1, 0xEC));
        g.setColorAt(1, QColor(0xB4, 0xC5, 0xC0));
        p.fillPath(river, g);
    }, 1.5f);
    mistBand(c, 0.6f, 0.06f, hex(0xDCE2DE), 0.45f, 308);
    // Deep forest framing both sides.
    forest(c, [](float x) { const float u = x / kWidth; return (0.40f + 2.2f * u * u) * kHeight; }, 170, hex(0x1C2C27), 0.6f, 307, 0.9f);
    // Here u is measured from the right edge. The ground line starts at 0.36 of the height at that
    // edge and has dropped to 1.01, just below the picture, by the middle. The centre therefore
    // stays open for the river.
    forest(c, [](float x) { const float u = 1.f - x / kWidth; return (0.36f + 2.6f * u * u) * kHeight; }, 190, hex(0x17241F), 0.5f, 309, 0.9f);
    mistBand(c, 0.98f, 0.1f, hex(0xC9D2CD), 0.25f, 310);
    return 0.012f;
}

// Paints water from the horizon to the bottom and leaves everything above untouched, so the sky
// has to be there first. The horizon must be less than 1, because the remaining height is a
// divisor.
void sea(Canvas& c, float horizon, const Ramp& water, const Rgb& glint, float glintX, uint32_t seed)
{
    c.shade([&](float x, float y, const Rgb& below) {
        if (y < horizon * kHeight) return below;
        const float t = (y - horizon * kHeight) / ((1 - horizon) * kHeight);
        Rgb col = water.at(t);
        // Dividing the coordinates by a value that grows with t shrinks the waves toward the
        // horizon. Horizontally the factor is 0.006 / 0.1 = 0.06 at the horizon and about 0.0055
        // at the bottom. The added 0.1 also prevents a division by zero at t = 0.
        const float wave = noise(x * 0.006f / (0.1f + t), y * 0.09f / (0.1f + t * 0.8f), seed);
        col = col * (0.94f + 0.1f * wave);
        const float dx = std::abs(x / kWidth - glintX);
        // The light path widens toward the viewer as its divisor grows from 0.002 to 0.022. Cubing
        // the wave keeps mainly the crests bright: a wave of 0.5 contributes only 0.125, so the
        // path breaks into glints.
        const float path = std::exp(-dx * dx / (0.002f + 0.02f * t)) * std::pow(wave, 3.f);
        return mix(col, glint, clamp01(path * 0.8f));
    });
}

float pastelShore(Canvas& c)
{
    sky(c, ramp({{0, 0x9EA8D1}, {0.35f, 0xD8B6C9}, {0.55f, 0xF7CDB4}}), 0.42f, 0.55f, hex(0xFFE0B8), 0.12f, 0.7f);
    clouds(c, 0.12f, 0.4f, hex(0xF9D9CF), hex(0xB6A7C6), 0.45f, 311);
    // The horizon of 0.56 sits just under the last sky stop at 0.55, so the water begins where the
    // sky ramp has finished.
    sea(c, 0.56f, ramp({{0, 0xE9C1B7}, {0.4f, 0xB8A8C4}, {1, 0x7E86A8}}), hex(0xFFE6C9), 0.42f, 312);
    // Surf: thin foam lines running up the sand.
    c.shade([](float x, float y, const Rgb& below) {
        const float shore = (0.8f + 0.04f * std::sin(x / kWidth * 5.f) + 0.02f * noise(x * 0.01f, 2, 313)) * kHeight;
        // The early return leaves a 40 pixel margin above the waterline. It has to stay larger
        // than 27, because the second foam line is centred 22 pixels above the shore and reaches 5
        // pixels to either side.
        if (y < shore - 40) return below;
        const float t = (y - shore) / kHeight;
        Rgb sand = mix(hex(0xE8C8B8), hex(0xC9A79F), clamp01(t * 2.5f));
        const float wet = smooth(0.f, -0.01f, t);
        // The main foam peaks on the waterline and is gone 10 pixels away. Squaring sharpens it:
        // at 5 pixels the strength is 0.25 before noise, not 0.5.
        const float foam = std::pow(clamp01(1.f - std::abs(y - shore) / 10.f), 2.f) * (0.6f + 0.4f * noise(x * 0.02f, 3, 314));
        const float foam2 = std::pow(clamp01(1.f - std::abs(y - shore + 22) / 5.f), 2.f) * noise(x * 0.015f, 4, 315);
        // Above the waterline the sea stays as painted, and below it the sand replaces it. Foam is
        // mixed in afterwards so that it lies over both.
        Rgb c2 = y < shore ? below : mix(sand, hex(0xB7A6BE), 0.25f * smooth(0.05f, 0.f, t));
        c2 = mix(c2, hex(0xFFF5EE), clamp01(foam + foam2 * 0.7f));
        return mix(below, c2, 1.f - wet * 0.f);
    });
    return 0.012f;
}

// Fills every outline with a light-to-dark gradient after roughening its edges. Outlines are pixel
// coordinates and are closed automatically, so the first point need not be repeated at the end.
// Later outlines cover earlier ones.
void rocks(Canvas& c, std::vector<QPolygonF> outlines, const Rgb& lit, const Rgb& dark, uint32_t seed)
{
    c.layer([&](QPainter& p) {
        for (size_t i = 0; i < outlines.size(); ++i) {
            QPainterPath path;
            const QPolygonF& o = outlines[i];
            // Roughen the outline.
            QPolygonF rough;
            for (int k = 0; k < o.size(); ++k) {
                // The modulo joins the last corner back to the first. Each edge yields 12 points
                // at t = 0 to 11/12 and leaves out its end, since the next edge starts there;
                // including it would double every corner.
                const QPointF a = o[k], b = o[(k + 1) % o.size()];
                for (int s = 0; s < 12; ++s) {
                    const float t = s / 12.f;
                    const QPointF q = a + (b - a) * t;
                    // The offset depends on position, so nearby points move together and the edge
                    // looks worn instead of jagged. Noise of 0.75 moves a point 6 pixels across
                    // and 3.6 down. Adding i gives each rock its own pattern.
                    const float n = (noise(q.x() * 0.02f, q.y() * 0.02f, seed + i) - 0.5f) * 24;
                    rough << q + QPointF(n, n * 0.6f);
                }
            }
            path.addPolygon(rough);
            const QRectF r = rough.boundingRect();
            QLinearGradient g(r.topLeft(), QPointF(r.right(), r.bottom()));
            g.setColorAt(0, qc(lit));
            g.setColorAt(0.45f, qc(mix(lit, dark, 0.6f)));
            g.setColorAt(1, qc(dark));
            p.fillPath(path, g);
        }
    }, 1.f);
}

float rockyCoast(Canvas& c)
{
    sky(c, ramp({{0, 0xB9C8EA}, {0.3f, 0xE6D2E6}, {0.5f, 0xF9E0D2}}), 0.7f, 0.45f, hex(0xFFF0DD), 0.2f, 0.5f);
    clouds(c, 0.08f, 0.32f, hex(0xFFF2EE), hex(0xC9C2DC), 0.4f, 321);
    sea(c, 0.5f, ramp({{0, 0x8FB3D9}, {0.5f, 0x4F86B8}, {1, 0x2E5F92}}), hex(0xFFF3E6), 0.7f, 322);
    rocks(c, {QPolygonF({QPointF(-40, 520), QPointF(260, 470), QPointF(520, 610), QPointF(760, 700), QPointF(900, 1260), QPointF(-40, 1260)}),
              QPolygonF({QPointF(1380, 760), QPointF(1560, 690), QPointF(1740, 720), QPointF(1980, 640), QPointF(1980, 1260), QPointF(1300, 1260)}),
              QPolygonF({QPointF(1050, 900), QPointF(1150, 860), QPointF(1240, 910), QPointF(1220, 990), QPointF(1060, 1000)})},
          hex(0x8A7B82), hex(0x2F2A36), 324);
    // Foam where the sea meets the rocks.
    c.layer([](QPainter& p) {
        // These strokes are placed by hand at the waterline of the second and third rock. If those
        // outlines move, the strokes have to move with them.
        p.setPen(QPen(QColor(255, 255, 255, 150), 6));
        p.drawLine(QPointF(1300, 775), QPointF(1400, 765));
        p.setPen(QPen(QColor(255, 255, 255, 110), 4));
        p.drawLine(QPointF(1040, 995), QPointF(1240, 990));
    }, 5.f);
    return 0.012f;
}

float autumnPeaks(Canvas& c)
{
    sky(c, ramp({{0, 0xA9B6C9}, {0.5f, 0xE3D6C6}, {1, 0xF0DCC0}}), 0.3f, 0.25f, hex(0xFFE2B0), 0.2f, 0.5f);
    // Three ranges are painted from far to near, with clouds and mist between them so that each
    // veil covers only what lies behind it. The colours grow darker and browner with each range,
    // which carries the sense of depth.
    Mountains far{0.38f, 0.26f, 1.8f, 0.3f, hex(0xC4B3A0), hex(0x8E8078), hex(0xA8998C), hex(0xD9D2C8), 0.35f, 0.4f};
    far.snowLine = 0.05f; far.seed = 331;
    mountains(c, far);
    clouds(c, 0.32f, 0.5f, hex(0xF6EEE4), hex(0xC8BEB4), 0.5f, 332);
    Mountains mid{0.56f, 0.24f, 2.2f, 1.7f, hex(0xD79A4E), hex(0x7C5A3E), hex(0x8A6240), hex(0xD2C2B0), 0.1f, 0.35f};
    mid.seed = 333;
    mountains(c, mid);
    mistBand(c, 0.64f, 0.05f, hex(0xE6DCCF), 0.5f, 334);
    Mountains near{0.8f, 0.2f, 2.6f, 3.1f, hex(0xC07A34), hex(0x5A3A24), hex(0x3E2A1C), hex(0xCBB59A), 0.0f, 0.1f};
    near.seed = 335;
    mountains(c, near);
    return 0.012f;
}

// Paints dune ridges from far to near, each one covering the lower part of those before it. It
// needs at least two layers, because layers - 1 is a divisor. The value k runs from 0 for the
// farthest ridge to 1 for the nearest and drives position, height, wave count, haze and contrast.
void dunes(Canvas& c, int layers, float top, float bottom, const Rgb& lit, const Rgb& shade, const Rgb& haze,
           uint32_t seed)
{
    for (int i = 0; i < layers; ++i) {
        const float k = i / float(layers - 1);
        // Squaring k crowds the far ridges together near the top, as perspective does. With five
        // layers, top 0.55 and bottom 0.92, the bases are 0.58 for the first, about 0.66 for the
        // middle one and about 0.91 for the last.
        const float base = top + (bottom - top) * k * k * 0.9f + 0.03f;
        const float amp = (0.025f + 0.09f * k) * kHeight;
        const float freq = 2.5f - 1.6f * k;
        const float ph = rand01(i, 0, seed) * 10;
        auto crest = [&](float x) {
            const float u = x / kWidth * freq + ph;
            return base * kHeight - amp * (std::sin(u * 2 * kPi) * 0.6f + (noise(u * 1.7f, float(i), seed) - 0.5f) * 1.2f);
        };
        // The crest is computed once per column instead of once per pixel. Entry x + 1 belongs to
        // column x, and one extra column on each side lets the slope below read both neighbours
        // even at the picture's borders.
        std::vector<float> line(kWidth + 2);
        for (int x = -1; x <= kWidth; ++x) line[x + 1] = crest(float(x));
        const float hazeK = 0.65f * (1.f - k);
        c.shade([&](float x, float y, const Rgb& below) {
            const int xi = int(x);
            const float top2 = line[xi + 1];
            if (y < top2 - 1) return below;
            const float slope = (line[xi + 2] - line[xi]) * 0.5f;
            const float depth = (y - top2) / kHeight;
            // Lit windward face left of each crest, sharp shadow to the right.
            const float face = std::tanh(-slope * 3.f);
            // The contrast between the faces fades toward an even 0.5 with depth below the crest.
            // The decay rate falls from 8 to 3 with k, so near dunes keep their shadows much
            // further down than far ones.
            float light = clamp01(0.5f + 0.5f * face * std::exp(-depth * (8.f - 5.f * k)));
            const float ripple = std::sin((x * 0.05f + y * 0.3f + 8 * noise(x * 0.004f, y * 0.01f, seed + i)) * (1.f + k));
            light = clamp01(light + 0.05f * ripple * k);
            Rgb col = mix(shade, lit, light);
            col = mix(col, haze, hazeK);
            // Coverage rises from 0 to 1 over the pixel above the crest, which smooths the ridge
            // line. Half a pixel above it the dune colour is mixed in at 0.5.
            return mix(below, col, clamp01(y - top2 + 1));
        });
    }
}

float desertGradient(Canvas& c)
{
    sky(c, ramp({{0, 0x4C78B8}, {0.3f, 0x9DB6D6}, {0.5f, 0xF3C98C}, {0.6f, 0xF5A860}}), 0.5f, 0.55f, hex(0xFFD59A), 0.15f, 0.6f);
    dunes(c, 5, 0.55f, 0.92f, hex(0xF2B86E), hex(0x9A5A3A), hex(0xE8B08A), 341);
    return 0.012f;
}

float twilightLake(Canvas& c)
{
    sky(c, ramp({{0, 0x1B2A4E}, {0.3f, 0x3D5A8A}, {0.55f, 0x9DB4D6}}), 0.5f, 0.5f, hex(0xC9D8F0), 0.2f, 0.4f);
    Mountains far{0.42f, 0.26f, 1.5f, 0.6f, hex(0x6F84A8), hex(0x3B4C70), hex(0x4A5B80), hex(0x8EA2C4), 0.2f, 0.25f};
    far.snowLine = 0.06f; far.snow = hex(0xDDE7F7); far.seed = 351;
    mountains(c, far);
    Mountains near{0.52f, 0.14f, 2.4f, 2.2f, hex(0x3A4A68), hex(0x1E2940), hex(0x1A2238), hex(0x5A6E92), 0.05f, 0.15f};
    near.base = 0.53f; near.seed = 352;
    mountains(c, near);
    // The tree line stays near 0.575 of the height, slightly above the 0.585 passed to reflection
    // and to the mist, so the shore and the water edge meet. Change the three values together.
    forest(c, [](float x) { return 0.575f * kHeight - 14 * noise(x * 0.004f, 2, 353); }, 34, hex(0x141C2E), 0.7f, 354);
    reflection(c, 0.585f, hex(0x1C2C4C), 0.25f, 0.6f, 355);
    mistBand(c, 0.585f, 0.02f, hex(0x9DB0D0), 0.3f, 356);
    return 0.012f;
}

float meadowBloom(Canvas& c)
{
    sky(c, ramp({{0, 0x6FA8E0}, {0.4f, 0xBFDDF5}, {0.55f, 0xE8F3FA}}), 0.75f, 0.2f, hex(0xFFFBEA), 0.2f, 0.5f);
    Mountains ridge{0.42f, 0.24f, 1.7f, 4.2f, hex(0xA9B8CA), hex(0x5E6F86), hex(0x6B7D93), hex(0xBFD2E6), 0.12f, 0.25f};
    ridge.snowLine = 0.045f; ridge.seed = 361;
    mountains(c, ridge);
    // Rolling meadow.
    c.shade([](float x, float y, const Rgb& below) {
        // The meadow's upper edge is a gentle wave between about 0.55 and 0.62 of the height.
        // Dividing by kHeight - line below makes t reach 1 at the bottom in every column, whatever
        // the edge does there.
        const float line = (0.58f + 0.04f * std::sin(x / kWidth * 3.f + 1.f)) * kHeight;
        if (y < line) return below;
        const float t = (y - line) / (kHeight - line);
        Rgb grass = mix(hex(0x9CC46A), hex(0x4E8A3A), clamp01(t * 1.2f));
        grass = grass * (0.92f + 0.16f * fbm(x * 0.01f, y * 0.02f, 362, 4));
        return mix(below, mix(hex(0xB8D39A), grass, smooth(0.f, 0.12f, t)), clamp01(y - line));
    });
    // Flowers: denser and larger toward the viewer.
    c.layer([](QPainter& p) {
        const uint32_t colors[] = {0xFFFFFF, 0xF6D54A, 0xE85D8A, 0xB98AE8, 0xF29B4B, 0xFFF2A8};
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 9000; ++i) {
            // The exponent 0.7 pushes values toward 1, so more flowers land near the viewer: a
            // random 0.5 becomes about 0.62.
            const float t = std::pow(rand01(i, 0, 363), 0.7f);
            const float y = kHeight * (0.6f + 0.4f * t);
            const float x = rand01(i, 1, 363) * kWidth;
            // The radius grows with the square of t, from 0.8 pixels at the far edge to between
            // 4.7 and 9.9 at the bottom.
            const float r = 0.8f + 6.5f * t * t * (0.6f + 0.8f * rand01(i, 2, 363));
            // The 6 is the number of entries in colors and has to follow any change to that list.
            const Rgb col = hex(colors[hash(i, 3, 363) % 6]);
            p.setBrush(qc(col, 0.85f));
            p.drawEllipse(QPointF(x, y), r * 1.2f, r);
            p.setBrush(qc(hex(0xF7E27A), 0.9f));
            // Only flowers with a radius above 3 get a yellow centre; on smaller ones it would be
            // about a pixel wide and just muddy the colour.
            if (r > 3) p.drawEllipse(QPointF(x, y), r * 0.35f, r * 0.3f);
        }
    }, 0.6f);
    return 0.012f;
}

float blueHourPeaks(Canvas& c)
{
    sky(c, ramp({{0, 0x6F7FB0}, {0.35f, 0xB7BFDD}, {0.6f, 0xE6DDEB}}), 0.3f, 0.5f, hex(0xF6E6EE), 0.25f, 0.4f);
    Mountains peaks{0.46f, 0.42f, 1.3f, 2.9f, hex(0xF3F5FB), hex(0x8E97BC), hex(0x8890B6), hex(0xC4C8E0), 0.1f, 0.0f};
    peaks.snowLine = 0.18f; peaks.snow = hex(0xF8F8FF); peaks.seed = 371;
    mountains(c, peaks);
    clouds(c, 0.45f, 0.95f, hex(0xF4EEF6), hex(0xB8BCD8), 0.75f, 372);
    c.shade([](float x, float y, const Rgb& below) {
        // A second bank of cloud covers the foot of the peaks. It starts at 0.62 of the height and
        // t reaches 1 at the bottom. Adding t * 0.5 to the noise closes the gaps on the way down,
        // so the bank turns from loose wisps into a solid layer.
        const float t = clamp01((y / kHeight - 0.62f) / 0.38f);
        const float n = fbm(x * 0.0016f, y * 0.004f, 373, 6);
        return mix(below, mix(hex(0xE3DEEC), hex(0xC9C8E0), n), clamp01(t * 1.4f) * smooth(0.3f, 0.6f, n + t * 0.5f));
    });
    return 0.012f;
}

float oceanHorizon(Canvas& c)
{
    sky(c, ramp({{0, 0xA79CCB}, {0.35f, 0xCDBFE0}, {0.52f, 0xEAD8EA}}), 0.5f, 0.53f, hex(0xFFF0F2), 0.18f, 0.5f);
    sea(c, 0.54f, ramp({{0, 0xD2C3E2}, {0.4f, 0xA89BCB}, {1, 0x7B70A8}}), hex(0xF7E9F5), 0.5f, 381);
    c.layer([](QPainter& p) {
        p.setPen(QPen(QColor(255, 244, 250, 170), 2));
        // Draws a soft bright line exactly on the horizon passed to sea above. The two 0.54 values
        // must stay equal, or the line separates from the water's edge.
        p.drawLine(QPointF(0, 0.54 * kHeight), QPointF(kWidth, 0.54 * kHeight));
    }, 2.f);
    return 0.012f;
}

float goldenDunes(Canvas& c)
{
    sky(c, ramp({{0, 0x5D8FC9}, {0.35f, 0x9EC0E0}, {0.5f, 0xDCE5E6}}), 0.8f, 0.3f, hex(0xFFF4D6), 0.2f, 0.4f);
    // Six layers start higher than in desertGradient, at 0.45, and the haze is a greyish tone
    // close to the lower sky, so the farthest ridges fade into it.
    dunes(c, 6, 0.45f, 0.95f, hex(0xF5C46A), hex(0x8F5526), hex(0xC9C4B4), 391);
    return 0.012f;
}

// The file name serves both as the output name and as the key that main compares with the command
// line. It is a bare pointer, so it must refer to text that lives as long as the program, as
// string literals do.
struct Entry {
    const char* file;
    Painter paint;
};

// The list is built on the first call and then reused; main paints in this order. A new painter
// stays unused until it has an entry here.
const std::vector<Entry>& entries()
{
    static const std::vector<Entry> list = {
        {"vibing_light_wallpaper.jpg", softWaves}, {"coral_flow_wallpaper.jpg", coralFlow},
        {"blue_waves_wallpaper.jpg", blueWaves}, {"solar_tide_wallpaper.jpg", solarTide},
        {"violet_nocturne_wallpaper.jpg", violetNocturne}, {"jade_haze_wallpaper.jpg", jadeHaze},
        {"ember_flux_wallpaper.jpg", emberFlux}, {"blush_geometry_wallpaper.jpg", blushGeometry},
        {"cobalt_mist_wallpaper.jpg", cobaltMist}, {"orchid_veil_wallpaper.jpg", orchidVeil},
        {"candy_nebula_wallpaper.jpg", candyNebula}, {"twilight_pop_wallpaper.jpg", twilightPop},
        {"midnight_iris_wallpaper.jpg", midnightIris}, {"velvet_streaks_wallpaper.jpg", velvetStreaks},
        {"rose_cloud_wallpaper.jpg", roseCloud}, {"silver_drift_wallpaper.jpg", silverDrift},
        {"scarlet_flow_wallpaper.jpg", scarletFlow}, {"neon_ripple_wallpaper.jpg", neonRipple},
        {"canyon_glow_wallpaper.jpg", canyonGlow}, {"amber_depth_wallpaper.jpg", amberDepth},
        {"inked_ember_wallpaper.jpg", inkedEmber}, {"coral_foam_wallpaper.jpg", coralFoam},
        {"copper_current_wallpaper.jpg", copperCurrent}, {"golden_veil_wallpaper.jpg", goldenVeil},
        {"toffee_mist_wallpaper.jpg", toffeeMist}, {"brushfire_canvas_wallpaper.jpg", brushfireCanvas},
        {"mosaic_ember_wallpaper.jpg", mosaicEmber}, {"harvest_lines_wallpaper.jpg", harvestLines},
        {"misty_river_wallpaper.jpg", mistyRiver}, {"pastel_shore_wallpaper.jpg", pastelShore},
        {"rocky_coast_wallpaper.jpg", rockyCoast}, {"autumn_peaks_wallpaper.jpg", autumnPeaks},
        {"desert_gradient_wallpaper.jpg", desertGradient}, {"twilight_lake_wallpaper.jpg", twilightLake},
        {"meadow_bloom_wallpaper.jpg", meadowBloom}, {"blue_hour_peaks_wallpaper.jpg", blueHourPeaks},
        {"ocean_horizon_wallpaper.jpg", oceanHorizon}, {"golden_dunes_wallpaper.jpg", goldenDunes},
    };
    return list;
}

}  // namespace

int main(int argc, char** argv)
{
    // Qt removes the options it recognises, such as -platform, from argc and argv here. The checks
    // below therefore count only the folder and the file names.
    QGuiApplication app(argc, argv);  // fonts and painter backends
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output folder> [file name ...]\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(out.absolutePath());
    // With just a folder given this range is empty, which means every wallpaper is painted. The
    // argc check above guarantees that argv + 2 does not lie past the end.
    std::vector<std::string> only(argv + 2, argv + argc);
    for (const Entry& e : entries()) {
        // Names must match the whole file name: coral_flow_wallpaper.jpg selects a picture,
        // coral_flow does not.
        if (!only.empty() && std::find(only.begin(), only.end(), e.file) == only.end()) continue;
        QElapsedTimer timer;
        timer.start();
        // Each picture gets a new canvas, so nothing carries over from one painter to the next.
        Canvas canvas;
        const float grain = e.paint(canvas);
        const QImage image = canvas.toImage(grain, 977);
        const QString path = out.filePath(QString::fromLatin1(e.file));
        // The first failed write stops the run with status 1, and pictures already saved remain.
        if (!image.save(path, "JPG", 86)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
            return 1;
        }
        // The size is read back from the saved file in whole kilobytes, rounded down. The time
        // covers painting, conversion and JPEG encoding.
        std::printf("%-36s %5lld KB  %lld ms\n", e.file, QFileInfo(path).size() / 1024, timer.elapsed());
        // Output to a pipe or log is buffered, so without the flush the progress lines would
        // appear in batches instead of after each picture.
        std::fflush(stdout);
    }
    return 0;
}
