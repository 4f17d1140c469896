/*
 * Covers the token sets of the themes and the free functions that read them. Such a function takes
 * an AppThemeData, uses the token set it carries or a fallback if it has none, and joins the
 * stored opacities and offsets with colours from the scheme. The tests therefore use two kinds of
 * input: built themes from the catalogue, and bare AppThemeData objects that carry no token sets.
 * The last test blends two themes and checks the ends as well as the middle.
 */
#include "presentation/theme/app_theme.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

QColor c(quint32 v) { return argb(v); }

// Everything but primary keeps its default, so results that differ between two such themes can
// come only from that colour.
AppThemeData themeWithPrimary(QColor primary)
{
    AppThemeData theme;
    theme.colorScheme.primary = primary;
    return theme;
}

}  // namespace

TEST(AppThemeTokens, AccessorsFallBackToVibingSetsWithoutExtensions)
{
    const AppThemeData bare;
    EXPECT_EQ(appThemeTokens(bare), AppThemeTokens::vibing());
    EXPECT_EQ(conversationNotesCardTheme(bare), ConversationNotesCardTheme::vibing());
    const AppBackgroundTheme background = appBackgroundTheme(bare);
    // The background falls back to a neutral set and not to the one of the built vibing theme: no
    // image, a transparent overlay and opaque panels, where the catalogue's vibing has a wallpaper
    // and 0.88.
    EXPECT_FALSE(background.hasWallpaper());
    EXPECT_EQ(background.alignment, Qt::AlignCenter);
    EXPECT_EQ(background.overlayTop.alpha(), 0);
    EXPECT_EQ(background.panelOpacity, 1.0);
    // No shadow role: black.
    EXPECT_EQ(appPanelShadows(bare).front().color, c(0x11000000));
}

TEST(AppThemeTokens, ValuesPerThemeFromTheTables)
{
    const auto& lumen = *AppThemeCatalog::of(AppThemeId::lumen).themeData.tokens;
    EXPECT_EQ(lumen.snippetButtonPressedBackground, c(0xFFDDEDF9));
    EXPECT_EQ(lumen.neutralGlow, c(0x167B8590));
    const auto& pineaple = *AppThemeCatalog::of(AppThemeId::pineaple).themeData.tokens;
    // The alpha is the percentage of 255, rounded: 0.18 * 255 = 45.9 gives 46 (0x2E), and 0.28 *
    // 255 = 71.4 gives 71 (0x47).
    EXPECT_EQ(pineaple.activeFilterBorder, c(0x2E007AFF));  // 18 %
    EXPECT_EQ(pineaple.snippetButtonActiveBorder, c(0x47007AFF));  // 28 %
    EXPECT_EQ(pineaple.primaryGlow.drop.opacity, 0.055);
    const auto& vibing = AppThemeTokens::vibing();
    EXPECT_DOUBLE_EQ(vibing.primaryGlow.hover.opacity, 14 / 255.0);
    EXPECT_EQ(vibing.primaryGlow.drop.offset, QPointF(0, 9));
    const auto& prismNotes = *AppThemeCatalog::of(AppThemeId::prism).themeData.notesCard;
    EXPECT_EQ(prismNotes.railColor, c(0xFF938F99));
    EXPECT_EQ(ConversationNotesCardTheme::dark().bodyBackground, c(0xFF11161E));
}

TEST(AppThemeTokens, ShadowsAndGlowsResolveWithTheSchemeColours)
{
    const AppThemeData& vibing = AppThemeCatalog::of(AppThemeId::vibing).themeData;
    const BoxShadow panel = appPanelShadows(vibing).front();
    // The token supplies only the opacity, 17/255; the same 17 (0x11) appears on black in the
    // fallback test above.
    EXPECT_EQ(panel.color, withOpacity(c(0xFF0E1628), 17 / 255.0));
    EXPECT_EQ(panel.offset, QPointF(0, 12));
    EXPECT_EQ(panel.blurRadius, 24);
    const BoxShadow neutral = appNeutralSurfaceShadows(vibing).front();
    EXPECT_EQ(neutral.color.alpha(), 10);
    EXPECT_EQ(neutral.blurRadius, 12);
    const BoxShadow selected = appPrimarySelectedShadows(AppThemeCatalog::of(AppThemeId::neon).themeData).front();
    EXPECT_EQ(selected.color, withOpacity(c(0xFF8BAEFF), 0.18));
    EXPECT_EQ(selected.spreadRadius, 0.4);
    EXPECT_EQ(selected.offset, QPointF(0, 10));
    // The second argument runs from the resting outline at 0 to the primary colour at 1. A third
    // argument replaces primary as the colour at the far end.
    EXPECT_EQ(appInteractiveSurfaceOutlineColor(vibing, 0.0), c(0xFFD9DEE5));
    EXPECT_EQ(appInteractiveSurfaceOutlineColor(vibing, 1.0), c(0xFF0B5FFF));
    EXPECT_EQ(appInteractiveSurfaceOutlineColor(vibing, 1.0, c(0xFFFF0000)), c(0xFFFF0000));
    const AppGradientGlowTokens accent = appAccentGradientGlow(vibing);
    EXPECT_EQ(accent.gradientEnd, c(0xFF5B9DFF));
    EXPECT_EQ(appNeutralGradientGlow(vibing).glow, c(0x227C8798));
}

TEST(AppThemeTokens, SearchAttentionPicksAmberUnlessPrimaryIsNearerOrange)
{
    // Start, end and glow; in both sets the glow is the end colour with a reduced alpha.
    const AppGradientGlowTokens amber{c(0xFFF6B23A), c(0xFFEA6846), c(0x40EA6846)};
    const AppGradientGlowTokens teal{c(0xFF33C6BC), c(0xFF1687A7), c(0x3A1687A7)};
    struct Case {
        double hue;
        const AppGradientGlowTokens& expected;
    };
    // The cases fit a choice of the nearer of two hues, 28 and 184, measured around the circle.
    // Hue 106 lies 78 from both and the tie goes to amber; 300 is 88 from 28 but 116 from 184, so
    // it gets teal.
    const Case cases[] = {{106, amber}, {28, teal}, {184, amber}, {0, teal}, {300, teal}, {60, teal}};
    for (const Case& k : cases) {
        // fromHslF takes the hue as a fraction of the circle. The saturation of 0.8 keeps the
        // colour away from grey, which has no hue.
        EXPECT_EQ(appSearchAttentionGradientGlow(themeWithPrimary(QColor::fromHslF(k.hue / 360.0, 0.8, 0.5))),
                  k.expected)
            << k.hue;
    }
    // Every built theme's primary is bluish or violet, except aurelian's gold.
    EXPECT_EQ(appSearchAttentionGradientGlow(AppThemeCatalog::of(AppThemeId::vibing).themeData), amber);
    EXPECT_EQ(appSearchAttentionGradientGlow(AppThemeCatalog::of(AppThemeId::aurelian).themeData), teal);
}

TEST(AppThemeTokens, BorderSideWidthRules)
{
    EXPECT_EQ(appBorderSide(c(0xFF000000)).width, 0.0);
    EXPECT_EQ(appBorderSide(c(0xFF000000), true).width, 1.0);
    // The flag alone gives width 1; a width passed along with it wins.
    EXPECT_EQ(appBorderSide(c(0xFF000000), true, 2.5).width, 2.5);
    EXPECT_EQ(appBorderSide(c(0xFF000000), false, 0.0).width, 0.0);
}

TEST(AppThemeTokens, LerpReachesBothEndsAndBlendsBetween)
{
    const AppThemeTokens& a = *AppThemeCatalog::of(AppThemeId::vibing).themeData.tokens;
    const AppThemeTokens& b = *AppThemeCatalog::of(AppThemeId::neon).themeData.tokens;
    // Both ends must be exact, so that a finished animation leaves the target's own values with no
    // rounding error.
    EXPECT_EQ(a.lerp(b, 0.0), a);
    EXPECT_EQ(a.lerp(b, 1.0), b);
    const AppThemeTokens mid = a.lerp(b, 0.5);
    // The + 1 rounds halves up. It matters for blue only: 255 + 32 = 287, whose half 143.5 becomes
    // 144.
    EXPECT_EQ(mid.drawerBackgroundTop, QColor((0xF8 + 0x12 + 1) / 2, (0xFB + 0x17 + 1) / 2, (0xFF + 0x20 + 1) / 2));
    EXPECT_DOUBLE_EQ(mid.primaryGlow.drop.blurRadius, (20 + 30) / 2.0);
    EXPECT_EQ(mid.primaryGlow.drop.offset, QPointF(0, 11.5));

    const auto& n1 = ConversationNotesCardTheme::vibing();
    const auto& n2 = ConversationNotesCardTheme::dark();
    EXPECT_EQ(n1.lerp(n2, 0.0), n1);
    EXPECT_EQ(n1.lerp(n2, 1.0), n2);

    // The whole theme animates: a foreign or missing extension leaves the
    // receiver's values, the scheme blends.
    const AppThemeData& from = AppThemeCatalog::of(AppThemeId::vibing).themeData;
    const AppThemeData& to = AppThemeCatalog::of(AppThemeId::neon).themeData;
    const AppThemeData halfway = from.lerp(to, 0.5);
    EXPECT_EQ(halfway.colorScheme.primary, lerpColor(c(0xFF0B5FFF), c(0xFF8BAEFF), 0.5));
    // Brightness cannot blend, so it switches, and at 0.5 it is already the target's.
    EXPECT_EQ(halfway.brightness, Brightness::dark);
    EXPECT_EQ(from.lerp(to, 0.0).scaffoldBackground, from.scaffoldBackground);
}
