/*
 * Pins the finished values of the built themes. A test fetches a theme by id through
 * AppThemeCatalog::of, or walks AppThemeCatalog::all by position, and reads its themeData by const
 * reference, so no test alters what another sees and their order does not matter. The first tests
 * cover names, order and backgrounds. The later ones take single themes as samples of what the
 * builder makes from a palette: scheme roles, component shapes, text styles and the parts that the
 * dark themes share.
 */
#include "presentation/theme/app_theme.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// The top byte is alpha, so an opaque colour needs its leading FF; 0x1A007AFF is the blue 007AFF
// at 26/255.
QColor c(quint32 v) { return argb(v); }

}  // namespace

TEST(AppThemeCatalog, ParseMatchesExactLowerCaseNamesOnly)
{
    EXPECT_EQ(AppThemeCatalog::parse(QStringLiteral("neon")), AppThemeId::neon);
    EXPECT_EQ(AppThemeCatalog::parse(QStringLiteral("pineaple")), AppThemeId::pineaple);
    // Parsing neither trims nor folds case, and a failed parse gives nullopt rather than some
    // default theme. The accepted spelling is pineaple, so the dictionary spelling is refused like
    // any other unknown word.
    for (const char* text : {"Neon", "NEON", " neon", "neon ", "pineapple", "", "none"}) {
        EXPECT_EQ(AppThemeCatalog::parse(QString::fromLatin1(text)), std::nullopt) << text;
    }
}

TEST(AppThemeCatalog, ListsNineThemesInOrderAndOfFindsEach)
{
    const auto& all = AppThemeCatalog::all();
    // An ASSERT, because the loop below indexes all[0] to all[8].
    ASSERT_EQ(all.size(), 9);
    EXPECT_EQ(all.first().displayName, "Vibing");
    EXPECT_EQ(all.last().displayName, "Aurora");
    for (int i = 0; i < 9; ++i) {
        // The cast treats 0 to 8 as theme ids, so the enumerators must run without a gap. Each id
        // must then survive the trip to its name and back through parse.
        const auto id = static_cast<AppThemeId>(i);
        EXPECT_EQ(AppThemeCatalog::of(id).id, id);
        EXPECT_EQ(AppThemeCatalog::parse(appThemeIdName(id)), id);
        const AppThemeData& theme = all[i].themeData;
        // Brightness is tested by position: entries 0 to 3 are light and 4 to 8 dark, so a theme
        // inserted among the light ones shifts this limit.
        EXPECT_EQ(theme.brightness, i < 4 ? Brightness::light : Brightness::dark) << i;
        EXPECT_TRUE(theme.tokens && theme.notesCard && theme.background);
        // One wallpaper serves all nine themes, the dark ones included; the overlay colours and
        // panel opacity tested below are what vary.
        EXPECT_EQ(theme.background->imageAssetPath,
                  QStringLiteral("assets/images/theme_backgrounds/vibing_light_wallpaper.jpg"));
        EXPECT_EQ(theme.background->alignment, Qt::AlignTop | Qt::AlignLeft);
    }
    // Built once: the same objects on every access.
    EXPECT_EQ(&AppThemeCatalog::all(), &all);
}

TEST(AppThemeCatalog, PrimaryOverlayAndPanelOpacityPerTheme)
{
    struct Row {
        AppThemeId id;
        quint32 primary, top, bottom;
        double panel;
    };
    // The five dark themes share the top overlay (0x8A, about 54 % opaque) and the panel opacity
    // 0.84, and differ in the RGB of the bottom overlay. The light ones let far more of the
    // wallpaper through: vibing's top overlay is 0x1A, about 10 %.
    const Row rows[] = {
        {AppThemeId::vibing, 0xFF0B5FFF, 0x1AFFFFFF, 0x0DF0F3F8, 0.88},
        {AppThemeId::pineaple, 0xFF007AFF, 0x16FFFFFF, 0x10EDF2FF, 0.9},
        {AppThemeId::lumen, 0xFF0F6CBD, 0x14FFFFFF, 0x10F2F4F7, 0.9},
        {AppThemeId::prism, 0xFF6750A4, 0x18FFFFFF, 0x12F4EDF9, 0.89},
        {AppThemeId::poenari, 0xFFC75C79, 0x8A0D1016, 0x9930141C, 0.84},
        {AppThemeId::neon, 0xFF8BAEFF, 0x8A0D1016, 0x991C2B44, 0.84},
        {AppThemeId::aurelian, 0xFFD1A24D, 0x8A0D1016, 0x99352815, 0.84},
        {AppThemeId::amethyst, 0xFF8D7BFF, 0x8A0D1016, 0x992B2247, 0.84},
        {AppThemeId::aurora, 0xFF56D6E3, 0x8A0D1016, 0x9916363D, 0.84},
    };
    for (const Row& row : rows) {
        const AppThemeData& theme = AppThemeCatalog::of(row.id).themeData;
        EXPECT_EQ(theme.colorScheme.primary, c(row.primary)) << appThemeIdName(row.id).toStdString();
        EXPECT_EQ(theme.background->overlayTop, c(row.top));
        EXPECT_EQ(theme.background->overlayBottom, c(row.bottom));
        EXPECT_DOUBLE_EQ(theme.background->panelOpacity, row.panel);
    }
}

TEST(AppThemeBuilder, OverridesSchemeRolesFromThePaletteAndKeepsGeneratedOnes)
{
    const AppThemeData& prism = AppThemeCatalog::of(AppThemeId::prism).themeData;
    const auto& s = prism.colorScheme;
    EXPECT_EQ(s.surface, c(0xFFFFFBFE));
    EXPECT_EQ(s.surfaceContainerLowest, c(0xFFFFFBFE));
    EXPECT_EQ(s.surfaceContainerLow, c(0xFFF7F2FA));
    EXPECT_EQ(s.surfaceContainer, c(0xFFF3EDF7));
    // The palette has no separate steps above surfaceContainer, so the two higher levels repeat
    // its colour; surfaceDim likewise repeats surfaceContainerLow.
    EXPECT_EQ(s.surfaceContainerHigh, c(0xFFF3EDF7));
    EXPECT_EQ(s.surfaceContainerHighest, c(0xFFF3EDF7));
    EXPECT_EQ(s.surfaceDim, c(0xFFF7F2FA));
    EXPECT_EQ(s.outline, c(0xFFCAC4D0));
    EXPECT_EQ(s.scrim, c(0x52000000));
    EXPECT_EQ(s.surfaceTint.alpha(), 0);
    // Generated from the seed, as the seed-based scheme gives them.
    EXPECT_EQ(s.onPrimary, c(0xFFFFFFFF));
    // Prism's primary is also the seed here. Comparing through rgba() looks at 8 bits a channel,
    // while QColor's own == also compares the colour spec and the 16-bit components.
    EXPECT_EQ(s.secondary.rgba(), material::ColorScheme::fromSeed(0xFF6750A4, false).secondary.rgba());
    EXPECT_EQ(prism.scaffoldBackground, c(0xFFF7F2FA));
    EXPECT_EQ(prism.divider, c(0xFFCAC4D0));
    EXPECT_EQ(prism.hint, c(0xFF49454F));

    const AppThemeData& pineaple = AppThemeCatalog::of(AppThemeId::pineaple).themeData;
    // Both containers are the primary colour with a lower alpha: 0.10 * 255 = 25.5 rounds to 26
    // (0x1A), and 0.06 * 255 = 15.3 rounds to 15 (0x0F).
    EXPECT_EQ(pineaple.colorScheme.primaryContainer, c(0x1A007AFF));  // 10 %
    EXPECT_EQ(pineaple.colorScheme.secondaryContainer, c(0x0F007AFF));  // 6 %
    EXPECT_EQ(pineaple.components.snackBar.background, c(0xF21C1C1E));
    EXPECT_EQ(pineaple.components.snackBar.content.color, c(0xFFFFFFFF));
}

TEST(AppThemeBuilder, ComponentThemesUseTheSpecifiedShapesSidesAndSizes)
{
    const AppThemeData& vibing = AppThemeCatalog::of(AppThemeId::vibing).themeData;
    const ComponentThemes& k = vibing.components;
    // A width of 0 is still a side that is present, unlike the bottom sheet's below, where the
    // optional is empty.
    const AppBorderSide hairline{c(0xFFD9DEE5), 0.0};
    EXPECT_EQ(k.card.shape, appSurfaceShape(14, hairline));
    EXPECT_EQ(k.chip.shape.radius, 9);
    EXPECT_EQ(k.chip.selectedColor, c(0xFFEAF2FF));
    EXPECT_EQ(k.chip.label.fontSize, 10);
    EXPECT_EQ(k.chip.label.fontWeight, 600);
    // Focus shows in the side alone: it takes the primary colour and width 1, against width 0 at
    // rest.
    EXPECT_EQ(k.input.focusedBorder, appInputBorder(AppBorderSide{c(0xFF0B5FFF), 1.0}, 14));
    EXPECT_EQ(k.input.border.side.width, 0.0);
    EXPECT_EQ(k.filledButton.minimumHeight, 34);
    EXPECT_EQ(k.filledButton.foreground, vibing.colorScheme.onPrimary);
    EXPECT_EQ(k.textButton.minimumHeight, 32);
    EXPECT_EQ(k.iconButton.maximumSize, 32.0);
    EXPECT_EQ(k.iconButton.iconSize, 18);
    EXPECT_EQ(k.segmentedButton.text.fontWeight, 700);
    EXPECT_EQ(k.dialog.shape.radius, 18);
    EXPECT_FALSE(k.bottomSheet.shape.side.has_value());
    EXPECT_EQ(k.tooltip.color, c(0xF2111A2B));
    EXPECT_EQ(k.tooltip.text.color, c(0xFFFFFFFF));
}

TEST(AppThemeBuilder, TypographyChangesTheNamedStylesAndColoursEveryStyle)
{
    const AppThemeData& neon = AppThemeCatalog::of(AppThemeId::neon).themeData;
    const TextTheme& t = neon.textTheme;
    EXPECT_EQ(t.titleLarge.fontSize, 19);
    EXPECT_EQ(t.titleLarge.fontWeight, 700);
    EXPECT_DOUBLE_EQ(t.titleLarge.letterSpacing, -0.3);
    EXPECT_DOUBLE_EQ(t.titleSmall.letterSpacing, -0.05);
    EXPECT_EQ(t.bodyMedium.fontSize, 13);
    EXPECT_EQ(t.bodyMedium.fontWeight, 400);  // unchanged
    EXPECT_EQ(t.bodySmall.height, 1.35);
    EXPECT_EQ(t.labelMedium.fontSize, 10.5);
    EXPECT_DOUBLE_EQ(t.labelSmall.letterSpacing, 0.1);
    EXPECT_EQ(t.displayLarge.fontSize, 57);  // untouched style, recoloured
    EXPECT_EQ(t.displayLarge.color, c(0xFFF2F4F8));
    EXPECT_EQ(t.labelSmall.color, c(0xFFF2F4F8));
    // The two text themes are equal as a whole, colours included, so a change to one style has to
    // reach both.
    EXPECT_EQ(neon.primaryTextTheme, t);
}

TEST(AppThemeBuilder, DarkThemesDifferOnlyInTheirPackColours)
{
    // Poenari is the reference that the other four dark themes are compared with.
    const AppThemeData& poenari = AppThemeCatalog::of(AppThemeId::poenari).themeData;
    for (AppThemeId id : {AppThemeId::neon, AppThemeId::aurelian, AppThemeId::amethyst, AppThemeId::aurora}) {
        const AppThemeData& other = AppThemeCatalog::of(id).themeData;
        EXPECT_EQ(other.colorScheme.surface, poenari.colorScheme.surface);
        EXPECT_EQ(other.colorScheme.onSurface, poenari.colorScheme.onSurface);
        EXPECT_EQ(other.colorScheme.outline, poenari.colorScheme.outline);
        EXPECT_EQ(other.scaffoldBackground, poenari.scaffoldBackground);
        EXPECT_EQ(other.tokens->attachmentBorder, poenari.tokens->attachmentBorder);
        // The glows can be equal although the primaries differ, because the token holds opacity,
        // offset and blur; the colour is joined from the scheme when the shadow is resolved.
        EXPECT_EQ(other.tokens->primaryGlow, poenari.tokens->primaryGlow);
        // Dereferenced on both sides so that the contents are compared and not the pointers.
        EXPECT_EQ(*other.notesCard, *poenari.notesCard);
        EXPECT_NE(other.colorScheme.primary, poenari.colorScheme.primary);
        EXPECT_NE(other.tokens->accentGradientStart, poenari.tokens->accentGradientStart);
    }
    const AppThemeData& aurora = AppThemeCatalog::of(AppThemeId::aurora).themeData;
    EXPECT_EQ(aurora.tokens->strongSelectionSurface, c(0xFF14353B));
    EXPECT_EQ(aurora.tokens->snippetButtonActiveBorder, c(0xFF46AABA));
    // The same RGB as aurora's bottom overlay 0x9916363D, here fully opaque.
    EXPECT_EQ(aurora.components.snackBar.background, c(0xFF16363D));
    EXPECT_EQ(aurora.components.snackBar.content.color, c(0xFFA9F5FF));
    EXPECT_EQ(aurora.colorScheme.scrim, c(0xAA000000));
}
