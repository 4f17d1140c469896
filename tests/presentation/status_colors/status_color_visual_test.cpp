/*
 * Checks how a single accent colour is turned into the set of colours a status is drawn with, and
 * how badges depend on the theme as well. A resolver built without a palette uses the defaults,
 * and one built from a custom palette shows where the user's colour counts. Expected values are
 * rebuilt with the same blending helpers or given as plain lightness numbers.
 */
#include "presentation/status_colors/status_color_visual.h"

#include "presentation/theme/app_theme.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// Compares hue in degrees and lightness from 0 to 1. A grey has no hue in QColor and reports -1,
// so it fails here against a real hue.
void expectHsl(const QColor& color, double hue, double lightness, double tolerance = 0.005)
{
    const QColor hsl = color.toHsl();
    EXPECT_NEAR(hsl.hslHueF() * 360, hue, 1.0);
    EXPECT_NEAR(hsl.lightnessF(), lightness, tolerance);
}

}  // namespace

TEST(StatusColorVisual, OpenDefaultDerivesItsColours)
{
    const StatusColorVisual v = StatusColorResolver().resolve(QStringLiteral("OPEN"));
    const QColor open = argb(0xFF2563EB);
    EXPECT_EQ(v.accent, open);
    EXPECT_EQ(v.tint, withOpacity(open, 0.18));
    const double hue = open.toHsl().hslHueF() * 360;
    expectHsl(v.softBackground, hue, 0.95);
    expectHsl(v.foreground, hue, 0.30);  // lightness 0.53 is above 0.46
    // The border is the tint laid over a light grey, not the translucent tint itself.
    EXPECT_EQ(v.border, alphaBlend(withOpacity(open, 0.18), argb(0xFFE5E7EB)));
}

TEST(StatusColorVisual, ForegroundLightnessRules)
{
    struct Case {
        double lightness;
        double expected;
    };
    // Above 0.46 the lightness drops to 0.30; otherwise it is kept between 0.24 and 0.40. So 0.10
    // rises to 0.24, 0.35 stays, 0.44 falls to 0.40 and 0.47 jumps down to 0.30.
    for (const Case k : {Case{0.8, 0.30}, Case{0.47, 0.30}, Case{0.10, 0.24}, Case{0.35, 0.35}, Case{0.44, 0.40}}) {
        // Hue 0.6 of a turn is the 216 degrees expected below.
        const QColor c = QColor::fromHslF(0.6, 0.5, k.lightness);
        expectHsl(StatusColorVisual::fromAccentHex(c.rgba()).foreground, 216, k.expected);
    }
    // A unknown status: OPEN's colour through the palette.
    EXPECT_EQ(StatusColorResolver().resolve(QStringLiteral("IN_REVIEW")).accent, argb(0xFF2563EB));
}

// The same custom DONE colour is resolved against a light and a dark theme: the light badge
// ignores it, the dark one is built from it.
TEST(StatusBadgeVisual, LightKeepsDefaultsAndDarkFollowsTheUserColour)
{
    const StatusColorPalette custom =
        StatusColorPalette::defaults().copyWithStatus(QStringLiteral("DONE"), 0xFFAA00FF);
    const StatusColorResolver resolver(custom);
    const AppThemeData& light = AppThemeCatalog::of(AppThemeId::vibing).themeData;
    const AppThemeData& dark = AppThemeCatalog::of(AppThemeId::neon).themeData;

    const StatusBadgeVisual lightBadge = resolver.resolveBadge(light, QStringLiteral("DONE"));
    const StatusBadgeVisual defaultLightBadge = StatusColorResolver().resolveBadge(light, QStringLiteral("DONE"));
    EXPECT_EQ(lightBadge.background, argb(0xFFE8F7EE));
    EXPECT_EQ(lightBadge.foreground, defaultLightBadge.foreground);
    EXPECT_EQ(lightBadge.border, withOpacity(lightBadge.foreground, 0.2));
    // A status without a badge colour of its own gets a common background, while EXECUTING has its
    // own.
    EXPECT_EQ(resolver.resolveBadge(light, QStringLiteral("SOMETHING")).background, argb(0xFFEAF1FF));
    EXPECT_EQ(resolver.resolveBadge(light, QStringLiteral("EXECUTING")).background, argb(0xFFFFF8DB));

    const StatusBadgeVisual darkBadge = resolver.resolveBadge(dark, QStringLiteral("DONE"));
    const QColor user = argb(0xFFAA00FF);
    // The text colour goes 72 percent of the way from a near white to the user's colour.
    EXPECT_EQ(darkBadge.foreground, lerpColor(argb(0xFFF2F4F8), user, 0.72));
    EXPECT_EQ(darkBadge.background, alphaBlend(withOpacity(user, 0.18), argb(0xFF202733)));
    EXPECT_EQ(darkBadge.border, withOpacity(darkBadge.foreground, 0.22));
}
