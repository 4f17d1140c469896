/*
 * Supplies the type scale, the blending between two themes and the colours and shadows derived
 * from a theme at call time. No function here changes the theme it is given: those that alter one
 * copy it first and return the copy. The three extension accessors sit under most of the rest,
 * since they put a default in place of an unset extension, and blending and the derived colours
 * read extensions through them. Typography works in two steps: a standard scale without colours,
 * then an application scale laid over it that also sets the colour.
 */
#include "presentation/theme/app_theme_data.h"

#include <cmath>

namespace corvane {

// Heights are written as line height over font size, so 64.0 / 57 gives a 64 unit line at size 57.
// A later size change scales the line with it unless the height is replaced too.
TextTheme TextTheme::standard()
{
    auto s = [](double size, int weight, double spacing, double height) {
        // The colour stays invalid here; buildTextTheme fills it in.
        return TextStyle{size, weight, spacing, height, QColor()};
    };
    TextTheme t;
    t.displayLarge = s(57, 400, -0.25, 64.0 / 57);
    t.displayMedium = s(45, 400, 0, 52.0 / 45);
    t.displaySmall = s(36, 400, 0, 44.0 / 36);
    t.headlineLarge = s(32, 400, 0, 40.0 / 32);
    t.headlineMedium = s(28, 400, 0, 36.0 / 28);
    t.headlineSmall = s(24, 400, 0, 32.0 / 24);
    t.titleLarge = s(22, 400, 0, 28.0 / 22);
    t.titleMedium = s(16, 500, 0.15, 24.0 / 16);
    t.titleSmall = s(14, 500, 0.1, 20.0 / 14);
    t.bodyLarge = s(16, 400, 0.5, 24.0 / 16);
    t.bodyMedium = s(14, 400, 0.25, 20.0 / 14);
    t.bodySmall = s(12, 400, 0.4, 16.0 / 12);
    t.labelLarge = s(14, 500, 0.1, 20.0 / 14);
    t.labelMedium = s(12, 500, 0.5, 16.0 / 12);
    t.labelSmall = s(11, 500, 0.5, 16.0 / 11);
    return t;
}

namespace {

// Display and headline styles change only in colour. Titles and labels keep the base height
// factor, so titleLarge at 19 gets a line of 19 * 28 / 22, about 24.2. The sizes are absolute, so
// running this on its own result does not shrink the text again.
TextTheme buildTextTheme(const TextTheme& base, const QColor& color)
{
    TextTheme t = base;
    auto title = [](TextStyle& style, double size, double spacing) {
        style.fontSize = size;
        style.fontWeight = 700;
        style.letterSpacing = spacing;
    };
    title(t.titleLarge, 19, -0.3);
    title(t.titleMedium, 15, -0.15);
    title(t.titleSmall, 13, -0.05);
    auto body = [](TextStyle& style, double size) {
        style.fontSize = size;
        style.height = 1.35;
    };
    body(t.bodyLarge, 14);
    body(t.bodyMedium, 13);
    body(t.bodySmall, 11.5);
    t.labelLarge.fontSize = 11.5;
    t.labelLarge.fontWeight = 600;
    t.labelMedium.fontSize = 10.5;
    t.labelMedium.fontWeight = 600;
    t.labelSmall.fontSize = 10;
    t.labelSmall.fontWeight = 600;
    t.labelSmall.letterSpacing = 0.1;
    // Each TextTheme style must be listed here; one left out would keep the base's colour, which
    // is invalid for the standard scale.
    for (TextStyle* style : {&t.displayLarge, &t.displayMedium, &t.displaySmall, &t.headlineLarge,
                             &t.headlineMedium, &t.headlineSmall, &t.titleLarge, &t.titleMedium, &t.titleSmall,
                             &t.bodyLarge, &t.bodyMedium, &t.bodySmall, &t.labelLarge, &t.labelMedium,
                             &t.labelSmall}) {
        style->color = color;
    }
    return t;
}

QColor shadowColor(const AppThemeData& theme)
{
    return theme.colorScheme.shadow.isValid() ? theme.colorScheme.shadow : QColor(Qt::black);
}

// The shorter way round the colour circle, for hues within 0 to 360: 350 and 28 differ by 322
// directly, but by 38 across zero.
double hueDistance(double a, double b)
{
    const double d = std::abs(a - b);
    return std::min(d, 360.0 - d);
}

// A role missing from this list is not blended: r keeps the value it came in with, which in
// AppThemeData::lerp means a jump at the half-way point.
void lerpScheme(material::ColorScheme& r, const material::ColorScheme& a, const material::ColorScheme& b, double t)
{
#define CORVANE_SCHEME_ROLE(role) r.role = lerpColor(a.role, b.role, t);
    CORVANE_SCHEME_ROLE(primary) CORVANE_SCHEME_ROLE(onPrimary) CORVANE_SCHEME_ROLE(primaryContainer)
    CORVANE_SCHEME_ROLE(onPrimaryContainer) CORVANE_SCHEME_ROLE(secondary) CORVANE_SCHEME_ROLE(onSecondary)
    CORVANE_SCHEME_ROLE(secondaryContainer) CORVANE_SCHEME_ROLE(onSecondaryContainer)
    CORVANE_SCHEME_ROLE(tertiary) CORVANE_SCHEME_ROLE(onTertiary) CORVANE_SCHEME_ROLE(tertiaryContainer)
    CORVANE_SCHEME_ROLE(onTertiaryContainer) CORVANE_SCHEME_ROLE(error) CORVANE_SCHEME_ROLE(onError)
    CORVANE_SCHEME_ROLE(errorContainer) CORVANE_SCHEME_ROLE(onErrorContainer) CORVANE_SCHEME_ROLE(background)
    CORVANE_SCHEME_ROLE(onBackground) CORVANE_SCHEME_ROLE(surface) CORVANE_SCHEME_ROLE(onSurface)
    CORVANE_SCHEME_ROLE(surfaceVariant) CORVANE_SCHEME_ROLE(onSurfaceVariant) CORVANE_SCHEME_ROLE(surfaceDim)
    CORVANE_SCHEME_ROLE(surfaceBright) CORVANE_SCHEME_ROLE(surfaceContainerLowest)
    CORVANE_SCHEME_ROLE(surfaceContainerLow) CORVANE_SCHEME_ROLE(surfaceContainer)
    CORVANE_SCHEME_ROLE(surfaceContainerHigh) CORVANE_SCHEME_ROLE(surfaceContainerHighest)
    CORVANE_SCHEME_ROLE(outline) CORVANE_SCHEME_ROLE(outlineVariant) CORVANE_SCHEME_ROLE(shadow)
    CORVANE_SCHEME_ROLE(scrim) CORVANE_SCHEME_ROLE(inverseSurface) CORVANE_SCHEME_ROLE(onInverseSurface)
    CORVANE_SCHEME_ROLE(inversePrimary) CORVANE_SCHEME_ROLE(surfaceTint)
#undef CORVANE_SCHEME_ROLE
}

}  // namespace

AppThemeData AppThemeData::lerp(const AppThemeData& other, double t) const
{
    // At exactly 0.5 the other theme is taken. Text themes and component settings come whole from
    // this copy, their colours included, as they are not blended below.
    AppThemeData r = t < 0.5 ? *this : other;
    lerpScheme(r.colorScheme, colorScheme, other.colorScheme, t);
    r.scaffoldBackground = lerpColor(scaffoldBackground, other.scaffoldBackground, t);
    r.canvas = lerpColor(canvas, other.canvas, t);
    r.divider = lerpColor(divider, other.divider, t);
    r.hint = lerpColor(hint, other.hint, t);
    // Going through the accessors lets a theme without an extension blend from the default, and
    // leaves the result with all three set.
    r.tokens = appThemeTokens(*this).lerp(appThemeTokens(other), t);
    r.notesCard = conversationNotesCardTheme(*this).lerp(conversationNotesCardTheme(other), t);
    r.background = appBackgroundTheme(*this).lerp(appBackgroundTheme(other), t);
    return r;
}

// The reference points into the theme when its tokens are set, so it must not outlive that theme;
// do not bind it from a temporary.
const AppThemeTokens& appThemeTokens(const AppThemeData& theme)
{
    return theme.tokens ? *theme.tokens : AppThemeTokens::vibing();
}

const ConversationNotesCardTheme& conversationNotesCardTheme(const AppThemeData& theme)
{
    return theme.notesCard ? *theme.notesCard : ConversationNotesCardTheme::vibing();
}

// Returned by value because the fallback is a temporary created here.
AppBackgroundTheme appBackgroundTheme(const AppThemeData& theme)
{
    return theme.background.value_or(AppBackgroundTheme{});
}

AppThemeData withAppBackgroundImageSelection(const AppThemeData& theme, std::optional<QString> assetPath)
{
    AppThemeData copy = theme;
    copy.background = appBackgroundTheme(theme).withImageAssetPath(std::move(assetPath));
    return copy;
}

QColor appBaseSurfaceColor(const AppThemeData& theme)
{
    const auto& s = theme.colorScheme;
    return s.surfaceContainerLow.isValid() ? s.surfaceContainerLow : s.surface;
}

QColor appSurfaceCardOutlineColor(const AppThemeData& theme) { return appThemeTokens(theme).surfaceCardOutline; }

AppGradientGlowTokens appAccentGradientGlow(const AppThemeData& theme)
{
    const AppThemeTokens& t = appThemeTokens(theme);
    return {t.accentGradientStart, t.accentGradientEnd, t.accentGlow};
}

AppGradientGlowTokens appNeutralGradientGlow(const AppThemeData& theme)
{
    const AppThemeTokens& t = appThemeTokens(theme);
    return {t.neutralGradientStart, t.neutralGradientEnd, t.neutralGlow};
}

// The two reference hues tie at 106 and 286, so hues from 106 to 286 give amber and the others
// teal. Blue at 240 is 148 from 28 but 56 from 184: amber. Red at 0 is 28 against 176: teal, and
// so is a grey.
AppGradientGlowTokens searchAttentionGradientGlowFor(const QColor& primary)
{
    // QColor reports -1 for a grey; a grey counts as hue 0.
    const double hue = std::max(0.0, primary.toHsl().hslHueF() * 360.0);
    // A tie (hue 106) is amber; the epsilon absorbs QColor's float hue (0.01 degree steps).
    if (hueDistance(hue, 28) >= hueDistance(hue, 184) - 1e-3) {
        // The glow repeats the end colour at a lower alpha, here and in the teal set; change the
        // two together.
        return {argb(0xFFF6B23A), argb(0xFFEA6846), argb(0x40EA6846)};
    }
    return {argb(0xFF33C6BC), argb(0xFF1687A7), argb(0x3A1687A7)};
}

AppGradientGlowTokens appSearchAttentionGradientGlow(const AppThemeData& theme)
{
    return searchAttentionGradientGlowFor(theme.colorScheme.primary);
}

std::vector<BoxShadow> appPanelShadows(const AppThemeData& theme)
{
    return {BoxShadow{withOpacity(shadowColor(theme), 17 / 255.0), QPointF(0, 12), 24, 0}};
}

std::vector<BoxShadow> appNeutralSurfaceShadows(const AppThemeData& theme)
{
    return {BoxShadow{withOpacity(shadowColor(theme), 10 / 255.0), QPointF(0, 6), 12, 0}};
}

std::vector<BoxShadow> appPrimarySelectedShadows(const AppThemeData& theme)
{
    return {appThemeTokens(theme).primaryGlow.selected.resolve(theme.colorScheme.primary)};
}

// Only an absent accent falls back to primary; an invalid QColor passed in counts as given and is
// used as it is.
QColor appInteractiveSurfaceOutlineColor(const AppThemeData& theme, double t, std::optional<QColor> accentColor)
{
    return lerpColor(appSurfaceCardOutlineColor(theme), accentColor.value_or(theme.colorScheme.primary), t);
}

AppThemeData applyAppTypography(const AppThemeData& theme, const QColor& color)
{
    AppThemeData copy = theme;
    copy.textTheme = buildTextTheme(theme.textTheme, color);
    // Built from textTheme as well, not from the old primaryTextTheme, so both come out equal and
    // earlier differences are dropped.
    copy.primaryTextTheme = buildTextTheme(theme.textTheme, color);
    return copy;
}

}  // namespace corvane
