/*
 * Checks the conversion between packed ARGB and HSV in both directions, then the geometry that
 * turns pointer positions into colours and colours into marker centres. Hue runs in degrees, while
 * saturation, value and alpha run from 0 to 1. Positions outside the spectrum or the hue bar are
 * clamped, and the marker's painted centre is held inside its area in the same way.
 */
#include "presentation/status_colors/status_color_hsv.h"
#include "presentation/status_colors/status_color_marker.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

void expectHsv(const HsvColor& actual, const HsvColor& expected, const char* what)
{
    SCOPED_TRACE(what);
    // The comparison is linear, not circular: a hue of 359.999 would fail against an expected 0.
    // The trace names the failing case, as these lines are shared by all of them.
    EXPECT_NEAR(actual.hue, expected.hue, 0.01);
    EXPECT_NEAR(actual.saturation, expected.saturation, 1e-4);
    EXPECT_NEAR(actual.value, expected.value, 1e-4);
    EXPECT_NEAR(actual.alpha, expected.alpha, 1e-4);
}

}  // namespace

TEST(StatusColorHsv, FromArgbIsTheStandardConversionWithHueZeroForGreys)
{
    struct Case {
        const char* what;
        quint32 argb;
        HsvColor expected;
    };
    // For 0xFF167A45 the channels are 22, 122 and 69. Green is largest and the spread is 100, so
    // hue is 60 * (2 + (69 - 22) / 100) = 148.2 and saturation is 100 / 122. Where red is largest
    // and blue exceeds green the hue comes out negative, so 360 is added.
    const Case cases[] = {
        {"DONE's default", 0xFF167A45, {148.2, 100.0 / 122, 122.0 / 255, 1}},
        {"OPEN's default", 0xFF2563EB, {60 * (4 - 62.0 / 198), 198.0 / 235, 235.0 / 255, 1}},
        {"red", 0xFFFF0000, {0, 1, 1, 1}},
        {"red side below zero wraps", 0xFFFF0080, {360 - 60 * 128.0 / 255, 1, 1, 1}},
        {"white", 0xFFFFFFFF, {0, 0, 1, 1}},
        {"black", 0xFF000000, {0, 0, 0, 1}},
        {"grey", 0xFF808080, {0, 0, 128.0 / 255, 1}},
        {"half transparent", 0x80FF0000, {0, 1, 1, 128.0 / 255}},
    };
    for (const Case& c : cases) {
        expectHsv(HsvColor::fromArgb(c.argb), c.expected, c.what);
    }
}

TEST(StatusColorHsv, ToArgbRoundsEachChannelToEightBits)
{
    struct Case {
        HsvColor hsv;
        quint32 expected;
    };
    // Halves round up: 0.5 * 255 = 127.5 becomes 0x80, in the colour channels and in alpha alike.
    // With value 0 the result is black whatever the hue and saturation.
    const Case cases[] = {
        {{0, 0, 1, 1}, 0xFFFFFFFF},
        {{200, 0.7, 0, 1}, 0xFF000000},
        {{120, 1, 1, 1}, 0xFF00FF00},
        {{240, 1, 0.5, 1}, 0xFF000080},
        {{60, 0.5, 1, 1}, 0xFFFFFF80},
        {{30, 1, 1, 1}, 0xFFFF8000},
        {{300, 1, 1, 1}, 0xFFFF00FF},
        {{0, 1, 1, 0.5}, 0x80FF0000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.hsv.toArgb(), c.expected) << c.hsv.hue << " " << c.hsv.saturation << " " << c.hsv.value;
    }
}

TEST(StatusColorHsv, EveryStoredColourSurvivesARoundTrip)
{
    // The picker shows the stored colour recomputed: converting back must not drift.
    for (quint32 r = 0; r < 256; r += 15) {
        for (quint32 g = 0; g < 256; g += 15) {
            for (quint32 b = 0; b < 256; b += 15) {
                const quint32 argb = 0xFF000000 | (r << 16) | (g << 8) | b;
                ASSERT_EQ(HsvColor::fromArgb(argb).toArgb(), argb) << std::hex << argb;
            }
        }
    }
}

TEST(StatusColorHsv, SpectrumPointsMapToSaturationAndValueClampedToTheSquare)
{
    const HsvColor base{148.2, 0.5, 0.5, 1};
    struct Case {
        double x, y, w, h;
        double saturation, value;
    };
    // Saturation is x / width and value is 1 - y / height: (180, 90) in a 360 square gives 0.5 and
    // 0.75.
    const Case cases[] = {
        {0, 0, 360, 360, 0, 1},         // top-left: white
        {360, 360, 360, 360, 1, 0},     // bottom-right: black
        {180, 90, 360, 360, 0.5, 0.75},
        {-40, 500, 360, 360, 0, 0},     // dragged past the bottom-left
        {400, -10, 360, 360, 1, 1},     // past the top-right
        {0.5, 0.5, 0, 0, 0.5, 0.5},     // an empty square counts as one pixel
    };
    for (const Case& c : cases) {
        const HsvColor at = base.atSpectrumPoint(c.x, c.y, c.w, c.h);
        EXPECT_DOUBLE_EQ(at.saturation, c.saturation) << c.x << "," << c.y;
        EXPECT_DOUBLE_EQ(at.value, c.value) << c.x << "," << c.y;
        EXPECT_DOUBLE_EQ(at.hue, base.hue);
        EXPECT_DOUBLE_EQ(at.alpha, base.alpha);
    }
    // The inverse mapping, on an area that isn't square: 0.25 * 360 = 90 across and (1 - 0.75) *
    // 200 = 50 down.
    const QPointF marker = HsvColor{10, 0.25, 0.75, 1}.spectrumMarkerCenter(360, 200);
    EXPECT_EQ(marker, QPointF(90, 50));
}

TEST(StatusColorHsv, HueBarEndsBothGiveHueZero)
{
    const HsvColor base{148.2, 0.8, 0.4, 1};
    struct Case {
        double x, w, hue;
    };
    // Hue is the clamped x / width times 360, and a full 360 becomes 0. So 400 on a 360 bar clamps
    // to the end and also gives 0. A zero width counts as one pixel: 0.25 gives 90.
    const Case cases[] = {
        {0, 360, 0}, {360, 360, 0}, {180, 360, 180}, {90, 360, 90}, {-5, 360, 0}, {400, 360, 0}, {0.25, 0, 90},
    };
    for (const Case& c : cases) {
        const HsvColor at = base.atHuePosition(c.x, c.w);
        EXPECT_DOUBLE_EQ(at.hue, c.hue) << c.x << " of " << c.w;
        EXPECT_DOUBLE_EQ(at.saturation, base.saturation);
        EXPECT_DOUBLE_EQ(at.value, base.value);
    }
    // The marker sits at half the bar's height. The extra parentheses keep the commas in the
    // braces from splitting the macro's arguments.
    EXPECT_EQ((HsvColor{90, 1, 1, 1}.hueMarkerCenter(360, 24)), QPointF(90, 12));
}

TEST(StatusColorMarker, CentreIsKeptInsideItsArea)
{
    StatusColorMarker marker;
    marker.setRadius(12);
    marker.setAreaSize(QSizeF(360, 360));
    struct Case {
        QPointF center, painted;
    };
    // Only the centre is clamped, not the whole circle, so at an edge part of the marker lies
    // outside the area.
    for (const Case& c : {Case{{-20, 500}, {0, 360}}, Case{{100, 40}, {100, 40}}, Case{{400, -3}, {360, 0}}}) {
        marker.setCenter(c.center);
        EXPECT_EQ(marker.paintedCenter(), c.painted);
        // The item is the marker's box around that centre, shadow included.
        EXPECT_EQ(marker.position() + QPointF(marker.width() / 2, marker.height() / 2), c.painted);
        // The box leaves at least 2 beyond the radius on each side.
        EXPECT_GE(marker.width(), 2 * (12 + 2));
    }
}
