/*
 * Assembles the application's themes: a palette, a set of tokens, a notes card and a background go
 * into buildTheme(), which merges them into one AppThemeData. Light themes bring a palette of
 * their own through lightPalette(), while dark themes share the neutrals of DarkThemeFoundation
 * and differ by their accent pack. AppThemeCatalog::all() runs the builders on first use and keeps
 * the results, so of() is a plain index. The name tables, the builder list and AppThemeId have to
 * stay in the same order, as the id's number is what links them.
 */
#include "presentation/theme/app_theme.h"

#include <array>

namespace corvane {

namespace {

// The keys that parse() accepts and appThemeIdName() returns. Changing a spelling here makes
// parse() reject text that holds the old one.
const char* const kThemeNames[] = {"vibing", "pineaple", "lumen", "prism", "poenari",
                                   "neon", "aurelian", "amethyst", "aurora"};
const char* const kDisplayNames[] = {"Vibing", "Pineaple", "Lumen", "Prism", "Poenari",
                                     "Neon", "Aurelian", "Amethyst", "Aurora"};

const QColor kWhite = argb(0xFFFFFFFF);
const QColor kBlack = argb(0xFF000000);

// Every theme names the light wallpaper; the user's choice replaces it
// before the theme reaches the screen.
AppBackgroundTheme background(quint32 top, quint32 bottom, double panelOpacity)
{
    AppBackgroundTheme b;
    // The same file as the softWaves row of the wallpaper table. Having a path at all matters:
    // without one the overlay and panelOpacity would be ignored.
    b.imageAssetPath = QStringLiteral("assets/images/theme_backgrounds/vibing_light_wallpaper.jpg");
    b.alignment = Qt::AlignTop | Qt::AlignLeft;
    b.overlayTop = argb(top);
    b.overlayBottom = argb(bottom);
    b.panelOpacity = panelOpacity;
    return b;
}

AppBackgroundTheme darkBackground(const DarkThemeAccentPack& pack)
{
    // The 0 does not reach the result: the next line sets the bottom colour from the pack.
    AppBackgroundTheme b = background(0x8A0D1016, 0, 0.84);
    // 0x99 / 255 is 0.6, so the accent shade tints the lower edge while the wallpaper still shows.
    b.overlayBottom = withOpacity(pack.activeFilterBackground, 0x99 / 255.0);
    return b;
}

// Maps 15 colours to fields purely by position. std::array rejects a sixteenth value, but a
// shorter list still compiles and leaves the last entries at 0, so count the values when editing a
// pack.
DarkThemeAccentPack pack(std::array<quint32, 15> c)
{
    DarkThemeAccentPack p;
    // This order gives each value in the packs below its meaning: index 0 is primary, index 3 the
    // active filter's foreground, index 14 the glow.
    QColor* fields[] = {&p.primary, &p.primaryContainer, &p.secondaryContainer, &p.activeFilterForeground,
                        &p.activeFilterBackground, &p.activeFilterBorder, &p.snippetButtonBackground,
                        &p.snippetButtonHoverBackground, &p.snippetButtonPressedBackground,
                        &p.snippetButtonForeground, &p.snippetButtonBorder, &p.snippetButtonActiveBorder,
                        &p.accentGradientStart, &p.accentGradientEnd, &p.accentGlow};
    for (int i = 0; i < 15; ++i) {
        *fields[i] = argb(c[i]);
    }
    return p;
}

// Fills a light palette by position from 13 values: surfaces, outlines, primary, text, the inverse
// pair, shadow and scrim. The containers are passed as QColor, which lets Pineaple derive them
// from its primary instead of giving a hex value.
AppVisualPalette lightPalette(std::array<quint32, 13> c, QColor primaryContainer, QColor secondaryContainer,
                              NotificationBarPalette bar)
{
    AppVisualPalette p;
    p.brightness = Brightness::light;
    p.scaffoldBackground = argb(c[0]);
    p.surface = argb(c[1]);
    p.surfaceContainer = argb(c[2]);
    p.surfaceContainerLow = argb(c[3]);
    p.outline = argb(c[4]);
    p.outlineVariant = argb(c[5]);
    p.primary = argb(c[6]);
    p.primaryContainer = primaryContainer;
    p.secondaryContainer = secondaryContainer;
    p.onSurface = argb(c[7]);
    p.onSurfaceVariant = argb(c[8]);
    p.inverseSurface = argb(c[9]);
    p.onInverseSurface = argb(c[10]);
    p.shadow = argb(c[11]);
    p.scrim = argb(c[12]);
    // The four light palettes pass the inverse pair c[9] and c[10] again as the bar, so edit both
    // places together to keep the bar and the tooltips alike.
    p.notificationBar = bar;
    return p;
}

// Takes the style by value, so the text theme it came from is untouched. An invalid colour, the
// default, keeps the style's own colour.
TextStyle weighted(TextStyle style, int weight, QColor color = QColor())
{
    style.fontWeight = weight;
    if (color.isValid()) {
        style.color = color;
    }
    return style;
}

TextStyle colored(TextStyle style, const QColor& color)
{
    style.color = color;
    return style;
}

}  // namespace

QString appThemeIdName(AppThemeId id)
{
    return QString::fromLatin1(kThemeNames[static_cast<int>(id)]);
}

const QList<CorvaneThemeDefinition>& AppThemeCatalog::all()
{
    static const QList<CorvaneThemeDefinition> list = [] {
        using Builder = AppThemeData (*)();
        // Position is the id here: the loop pairs builders[i] with display name i and AppThemeId
        // i, so a builder out of place would put one theme's colours under another's name.
        const Builder builders[] = {AppTheme::buildVibing,   AppTheme::buildPineaple, AppTheme::buildLumen,
                                    AppTheme::buildPrism,    AppTheme::buildPoenari,  AppTheme::buildNeon,
                                    AppTheme::buildAurelian, AppTheme::buildAmethyst, AppTheme::buildAurora};
        QList<CorvaneThemeDefinition> themes;
        // A new theme needs this bound and the one in parse() raised, besides an entry in each
        // table; otherwise it is not built or not recognised.
        for (int i = 0; i < 9; ++i) {
            themes.append({static_cast<AppThemeId>(i), QString::fromLatin1(kDisplayNames[i]), builders[i]()});
        }
        return themes;
    }();
    return list;
}

const CorvaneThemeDefinition& AppThemeCatalog::of(AppThemeId id)
{
    // all() is in id order, so the index is the lookup.
    return all()[static_cast<int>(id)];
}

// Case-sensitive and without trimming, so "Neon" or " neon" gives nullopt.
std::optional<AppThemeId> AppThemeCatalog::parse(const QString& text)
{
    for (int i = 0; i < 9; ++i) {
        if (text == QLatin1String(kThemeNames[i])) {
            return static_cast<AppThemeId>(i);
        }
    }
    return std::nullopt;
}

const DarkThemeAccentPack& DarkThemeAccentPack::poenari()
{
    // Built on the first call and kept, so the returned reference stays valid; the other packs
    // work the same way.
    static const auto p = pack({0xFFC75C79, 0xFF31151F, 0xFF241B22, 0xFFFFC0D0, 0xFF30141C, 0xFF6E3342, 0xFF30141C,
                                0xFF3B1823, 0xFF451C29, 0xFFFFC0D0, 0xFF5A2A37, 0xFF804152, 0xFFA63F5B, 0xFFD4738C,
                                0x33A63F5B});
    return p;
}

const DarkThemeAccentPack& DarkThemeAccentPack::neon()
{
    static const auto p = pack({0xFF8BAEFF, 0xFF1E2C40, 0xFF1B2430, 0xFFA8C3FF, 0xFF1C2B44, 0xFF32507A, 0xFF1C2B44,
                                0xFF22314A, 0xFF26375A, 0xFFA8C3FF, 0xFF32507A, 0xFF6288C8, 0xFF8BAEFF, 0xFF5E82D8,
                                0x208BAEFF});
    return p;
}

const DarkThemeAccentPack& DarkThemeAccentPack::aurelian()
{
    static const auto p = pack({0xFFD1A24D, 0xFF332817, 0xFF2A2118, 0xFFF2D18F, 0xFF352815, 0xFF7B5D2D, 0xFF352815,
                                0xFF40301A, 0xFF4B391F, 0xFFF2D18F, 0xFF6A5026, 0xFFA67C33, 0xFFC68E31, 0xFFE0BD67,
                                0x28C68E31});
    return p;
}

const DarkThemeAccentPack& DarkThemeAccentPack::amethyst()
{
    static const auto p = pack({0xFF8D7BFF, 0xFF2A2145, 0xFF211D35, 0xFFD1C4FF, 0xFF2B2247, 0xFF5B47A1, 0xFF2B2247,
                                0xFF332858, 0xFF3A2E64, 0xFFD1C4FF, 0xFF4E3E88, 0xFF7868D8, 0xFF705FE6, 0xFFA092FF,
                                0x24705FE6});
    return p;
}

const DarkThemeAccentPack& DarkThemeAccentPack::aurora()
{
    static const auto p = pack({0xFF56D6E3, 0xFF14353B, 0xFF162A30, 0xFFA9F5FF, 0xFF16363D, 0xFF2F7681, 0xFF16363D,
                                0xFF1B4148, 0xFF224C54, 0xFFA9F5FF, 0xFF2A6871, 0xFF46AABA, 0xFF34C3D4, 0xFF7AE6F1,
                                0x2434C3D4});
    return p;
}

// The neutrals are the same in every dark theme; the pack supplies only primary, the two
// containers and the notification bar. A change to a neutral therefore shows in all five dark
// themes.
AppVisualPalette DarkThemeFoundation::resolvePalette(const DarkThemeAccentPack& pack)
{
    AppVisualPalette p;
    p.brightness = Brightness::dark;
    p.scaffoldBackground = argb(0xFF0D1016);
    p.surface = argb(0xFF171C24);
    p.surfaceContainer = argb(0xFF202733);
    p.surfaceContainerLow = argb(0xFF1B212B);
    p.outline = argb(0xFF2F3949);
    p.outlineVariant = argb(0xFF3A4657);
    p.onSurface = argb(0xFFF2F4F8);
    p.onSurfaceVariant = argb(0xFF98A3B4);
    p.inverseSurface = argb(0xFFF2E6EA);
    p.onInverseSurface = argb(0xFF211519);
    p.shadow = kBlack;
    p.scrim = argb(0xAA000000);
    p.primary = pack.primary;
    p.primaryContainer = pack.primaryContainer;
    p.secondaryContainer = pack.secondaryContainer;
    p.notificationBar = {pack.activeFilterBackground, pack.activeFilterForeground};
    return p;
}

// Backdrops, attachment and neutral colours are fixed, while selection, filter, snippet and accent
// colours come from the pack. The selection surfaces reuse the pack's containers, so they match
// the palette that resolvePalette() makes from the same pack.
AppThemeTokens DarkThemeFoundation::resolveTokens(const DarkThemeAccentPack& pack)
{
    AppThemeTokens k;
    k.drawerBackgroundTop = argb(0xFF121720);
    k.drawerBackgroundBottom = argb(0xFF0E131B);
    k.settingsBackgroundTop = argb(0xFF10141C);
    k.settingsBackgroundBottom = argb(0xFF181D27);
    k.overlayScrim = argb(0x8A000000);
    k.mediaPreviewBackdrop = argb(0xFF05070C);
    k.strongSelectionSurface = pack.primaryContainer;
    k.subtleSelectionSurface = pack.secondaryContainer;
    k.activeFilterForeground = pack.activeFilterForeground;
    k.activeFilterBackground = pack.activeFilterBackground;
    k.activeFilterBorder = pack.activeFilterBorder;
    k.snippetButtonBackground = pack.snippetButtonBackground;
    k.snippetButtonHoverBackground = pack.snippetButtonHoverBackground;
    k.snippetButtonPressedBackground = pack.snippetButtonPressedBackground;
    k.snippetButtonForeground = pack.snippetButtonForeground;
    k.snippetButtonBorder = pack.snippetButtonBorder;
    k.snippetButtonActiveBorder = pack.snippetButtonActiveBorder;
    k.attachmentStripSurface = argb(0xFF222933);
    k.attachmentThumbnailSurface = argb(0xFF242C36);
    k.attachmentBorder = argb(0xFF364153);
    k.surfaceCardOutline = argb(0xFF2F3949);
    k.heroCardBorder = argb(0xFF364256);
    k.workbenchBorder = argb(0xFF3A475B);
    k.accentGradientStart = pack.accentGradientStart;
    k.accentGradientEnd = pack.accentGradientEnd;
    k.accentGlow = pack.accentGlow;
    k.neutralGradientStart = argb(0xFF4B5666);
    k.neutralGradientEnd = argb(0xFF7B879A);
    k.neutralGlow = argb(0x334B5666);
    k.filePreviewGradientStart = argb(0xFF243248);
    k.filePreviewGradientEnd = argb(0xFF3B2438);
    k.filePreviewLabel = argb(0xFFE5EAF3);
    k.primaryGlow = {{0.12, 18, 0.25, QPointF(0, 8)}, {0.18, 22, 0.4, QPointF(0, 10)}, {0.2, 30, 0.5, QPointF(0, 14)}};
    return k;
}

const AppVisualPalette& AppTheme::vibingPalette()
{
    // Values follow the index order in lightPalette(): the seventh, 0xFF0B5FFF, is primary, and
    // the last, 0x70000000, is the scrim.
    static const auto p = lightPalette({0xFFF0F2F5, 0xFFFFFFFF, 0xFFF4F6F8, 0xFFF7F9FC, 0xFFD9DEE5, 0xFFE1E6EF,
                                        0xFF0B5FFF, 0xFF12161C, 0xFF5D6774, 0xF2111A2B, 0xFFFFFFFF, 0xFF0E1628,
                                        0x70000000},
                                       argb(0xFFEAF2FF), argb(0xFFF5F9FF), {argb(0xF2111A2B), kWhite});
    return p;
}

const AppVisualPalette& AppTheme::pineaplePalette()
{
    // 0x493C3C43 and 0x993C3C43 are one grey at two alphas, about 0.29 and 0.6, so the outline and
    // the secondary text take on some of the surface below them.
    static const auto p = lightPalette({0xFFF2F2F7, 0xFFFFFFFF, 0xFFF2F2F7, 0xFFFFFFFF, 0x493C3C43, 0xFFC6C6C8,
                                        0xFF007AFF, 0xFF000000, 0x993C3C43, 0xF21C1C1E, 0xFFFFFFFF, 0xFF000000,
                                        0x52000000},
                                       withOpacity(argb(0xFF007AFF), 0.10), withOpacity(argb(0xFF007AFF), 0.06),
                                       {argb(0xF21C1C1E), kWhite});
    return p;
}

const AppVisualPalette& AppTheme::lumenPalette()
{
    static const auto p = lightPalette({0xFFF6F6F6, 0xFFFFFFFF, 0xFFFAFAFA, 0xFFFDFDFD, 0xFFE0E0E0, 0xFFEAEAEA,
                                        0xFF0F6CBD, 0xFF1B1B1B, 0xFF616161, 0xF2212121, 0xFFFFFFFF, 0xFF000000,
                                        0x52000000},
                                       argb(0xFFEAF3FC), argb(0xFFF5F8FB), {argb(0xF2212121), kWhite});
    return p;
}

const AppVisualPalette& AppTheme::prismPalette()
{
    static const auto p = lightPalette({0xFFF7F2FA, 0xFFFFFBFE, 0xFFF3EDF7, 0xFFF7F2FA, 0xFFCAC4D0, 0xFFE7E0EC,
                                        0xFF6750A4, 0xFF1C1B1F, 0xFF49454F, 0xFF313033, 0xFFF4EFF4, 0xFF000000,
                                        0x52000000},
                                       argb(0xFFEADDFF), argb(0xFFE8DEF8), {argb(0xFF313033), argb(0xFFF4EFF4)});
    return p;
}

AppThemeData AppTheme::buildVibing()
{
    // Both overlay colours are nearly transparent, with alpha 0x1A (26 of 255) at the top and 0x0D
    // (13) at the bottom, so the wallpaper shows almost untouched; at 0.88 an opaque panel gets
    // alpha 224.
    return buildTheme(background(0x1AFFFFFF, 0x0DF0F3F8, 0.88), ConversationNotesCardTheme::vibing(), vibingPalette(),
                      AppThemeTokens::vibing());
}

AppThemeData AppTheme::buildPineaple()
{
    return buildTheme(background(0x16FFFFFF, 0x10EDF2FF, 0.9), ConversationNotesCardTheme::pineaple(),
                      pineaplePalette(), AppThemeTokens::pineaple());
}

AppThemeData AppTheme::buildLumen()
{
    return buildTheme(background(0x14FFFFFF, 0x10F2F4F7, 0.9), ConversationNotesCardTheme::lumen(), lumenPalette(),
                      AppThemeTokens::lumen());
}

AppThemeData AppTheme::buildPrism()
{
    return buildTheme(background(0x18FFFFFF, 0x12F4EDF9, 0.89), ConversationNotesCardTheme::prism(), prismPalette(),
                      AppThemeTokens::prism());
}

// Both arguments must come from the same pack, or the overlay's lower tint would not match the
// palette.
AppThemeData AppTheme::buildPoenari() { return buildDarkTheme(DarkThemeAccentPack::poenari(), darkBackground(DarkThemeAccentPack::poenari())); }
AppThemeData AppTheme::buildNeon() { return buildDarkTheme(DarkThemeAccentPack::neon(), darkBackground(DarkThemeAccentPack::neon())); }
AppThemeData AppTheme::buildAurelian() { return buildDarkTheme(DarkThemeAccentPack::aurelian(), darkBackground(DarkThemeAccentPack::aurelian())); }
AppThemeData AppTheme::buildAmethyst() { return buildDarkTheme(DarkThemeAccentPack::amethyst(), darkBackground(DarkThemeAccentPack::amethyst())); }
AppThemeData AppTheme::buildAurora() { return buildDarkTheme(DarkThemeAccentPack::aurora(), darkBackground(DarkThemeAccentPack::aurora())); }

AppThemeData AppTheme::buildDarkTheme(const DarkThemeAccentPack& pack, const AppBackgroundTheme& background)
{
    return buildTheme(background, ConversationNotesCardTheme::dark(), DarkThemeFoundation::resolvePalette(pack),
                      DarkThemeFoundation::resolveTokens(pack));
}

// Light and dark themes both end here. The order matters: first the colour scheme, then
// typography, then the component themes, which read both, and last the parts carried over
// unchanged.
AppThemeData AppTheme::buildTheme(const AppBackgroundTheme& background, const ConversationNotesCardTheme& notesCard,
                                  const AppVisualPalette& palette, const AppThemeTokens& tokens)
{
    // Shared by cards, chips, inputs, outlined buttons, segments, menus and dialogs, so a change
    // here alters all their edges together.
    const AppBorderSide outlineSide = appBorderSide(palette.outline);
    const AppBorderSide focusedSide = appBorderSide(palette.primary, true);

    // The seed fills the scheme first, and the assignments below replace the roles the palette
    // knows, so they must follow this call. A role left alone, such as onPrimary, keeps its seeded
    // colour.
    material::ColorScheme scheme =
        material::ColorScheme::fromSeed(palette.primary.rgba(), palette.brightness == Brightness::dark);
    scheme.primary = palette.primary;
    scheme.surface = palette.surface;
    scheme.outline = palette.outline;
    scheme.outlineVariant = palette.outlineVariant;
    scheme.surfaceContainerLowest = palette.surface;
    scheme.surfaceContainerLow = palette.surfaceContainerLow;
    scheme.surfaceContainer = palette.surfaceContainer;
    // The palette has one container shade for three roles, so high and highest equal the normal
    // container. The dark status badge is blended over surfaceContainerHighest, hence over this
    // shade.
    scheme.surfaceContainerHigh = palette.surfaceContainer;
    scheme.surfaceContainerHighest = palette.surfaceContainer;
    scheme.surfaceBright = palette.surface;
    scheme.surfaceDim = palette.scaffoldBackground;
    scheme.onSurface = palette.onSurface;
    scheme.onSurfaceVariant = palette.onSurfaceVariant;
    scheme.primaryContainer = palette.primaryContainer;
    scheme.secondaryContainer = palette.secondaryContainer;
    scheme.inverseSurface = palette.inverseSurface;
    scheme.onInverseSurface = palette.onInverseSurface;
    scheme.shadow = palette.shadow;
    scheme.scrim = palette.scrim;
    // Material tints raised surfaces with this colour; a transparent one keeps them at the
    // palette's own shades.
    scheme.surfaceTint = QColor(0, 0, 0, 0);

    AppThemeData theme;
    theme.brightness = palette.brightness;
    theme.colorScheme = scheme;
    theme.scaffoldBackground = palette.scaffoldBackground;
    theme.canvas = palette.surface;
    theme.divider = palette.outline;
    theme.hint = palette.onSurfaceVariant;
    theme.useMaterial3 = true;
    theme.compactDensity = true;
    theme.textTheme = TextTheme::standard();
    theme.primaryTextTheme = TextTheme::standard();
    // Must run before the component themes: they copy styles out of textTheme, and copies taken
    // earlier would miss the application's typography.
    theme = applyAppTypography(theme, palette.onSurface);
    const TextTheme& text = theme.textTheme;

    ComponentThemes& c = theme.components;
    c.card = {palette.surface, 0, appSurfaceShape(14, outlineSide)};
    c.appBar = {QColor(0, 0, 0, 0), palette.onSurface, 0, 0};
    c.chip.background = palette.surfaceContainer;
    c.chip.selectedColor = tokens.strongSelectionSurface;
    c.chip.label = weighted(text.labelSmall, 600, palette.onSurface);
    c.chip.iconSize = 14;
    c.chip.iconColor = palette.onSurface;
    c.chip.shape = appSurfaceShape(9);
    c.chip.side = outlineSide;
    c.input.fillColor = palette.surfaceContainer;
    c.input.dense = true;
    c.input.paddingHorizontal = 12;
    c.input.paddingVertical = 10;
    c.input.prefixIconMinSize = 34;
    c.input.hint = colored(text.bodyMedium, palette.onSurfaceVariant);
    // All three borders use radius 14, so gaining focus changes the side but not the corner
    // radius.
    c.input.border = appInputBorder(outlineSide, 14);
    c.input.enabledBorder = appInputBorder(outlineSide, 14);
    c.input.focusedBorder = appInputBorder(focusedSide, 14);

    // The palette does not set onPrimary, so the label takes the seeded colour, which Material
    // means to be read on primary.
    c.filledButton = {palette.primary, scheme.onPrimary, std::nullopt, 12, 9, 0, 34, std::nullopt, 0,
                      appSurfaceShape(10), text.labelLarge};
    c.outlinedButton = {palette.surfaceContainer, palette.onSurface, outlineSide, 12, 9, 0, 34, std::nullopt, 0,
                        appSurfaceShape(10), text.labelLarge};
    c.textButton = {QColor(), palette.primary, std::nullopt, 10, 8, 0, 32, std::nullopt, 0, appSurfaceShape(10),
                    text.labelLarge};
    c.iconButton = {QColor(), palette.onSurface, std::nullopt, 0, 0, 32, 32, 32.0, 18, appSurfaceShape(10),
                    text.labelLarge};

    c.segmentedButton.selectedBackground = tokens.strongSelectionSurface;
    c.segmentedButton.background = palette.surface;
    c.segmentedButton.selectedForeground = palette.primary;
    c.segmentedButton.foreground = palette.onSurfaceVariant;
    c.segmentedButton.selectedSide = appBorderSide(palette.primary);
    c.segmentedButton.side = outlineSide;
    c.segmentedButton.text = weighted(text.labelLarge, 700);
    c.segmentedButton.shape = appSurfaceShape(10);

    c.popupMenu = {palette.surface, appSurfaceShape(14, outlineSide), text.bodyMedium};
    c.dialog = {palette.surface, appSurfaceShape(18, outlineSide)};
    c.bottomSheet = {palette.surface, palette.surface, appSurfaceShape(20)};
    // Each half checks its own inverse colour. The palettes here set both, so onSurface and
    // surface step in only for a palette that leaves one out.
    c.tooltip = {scheme.inverseSurface.isValid() ? scheme.inverseSurface : scheme.onSurface, 8,
                 colored(text.bodySmall, scheme.onInverseSurface.isValid() ? scheme.onInverseSurface : scheme.surface)};
    c.snackBar = {palette.notificationBar.background, colored(text.bodyMedium, palette.notificationBar.foreground)};
    c.divider = {1, 1};
    c.listTile = {true, 10, 4};

    // Stored as given; of the tokens, only strongSelectionSurface was also worked into the
    // components above.
    theme.tokens = tokens;
    theme.notesCard = notesCard;
    theme.background = background;
    return theme;
}

}  // namespace corvane
