/*
 * Derives the colours and shadows of the search controls from a theme. Both resolve() functions
 * start from the same gradient glow and blend its two ends into one accent at 0.35, so the sidebar
 * field and the overlay match. Light and dark themes differ only in the weights used, apart from
 * the theme's own colours. The functions keep no state, so callers must resolve again when the
 * theme changes.
 */
#include "presentation/screens/search/search_field_palette.h"

#include <cmath>

namespace corvane {

namespace {

// The alpha is applied here through withOpacity, so callers pass the plain colour and its strength
// apart.
BoxShadow shadow(const QColor& color, double alpha, QPointF offset, double blur, double spread = 0)
{
    BoxShadow s;
    s.color = withOpacity(color, alpha);
    s.offset = offset;
    s.blurRadius = blur;
    s.spreadRadius = spread;
    return s;
}

// Whether white reads better on the colour than black (relative luminance).
bool isDarkColor(const QColor& color)
{
    // Undoes the sRGB gamma, since the luminance weights below apply to linear light; very dark
    // channels lie on the curve's straight part.
    const auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const double luminance =
        0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
    // The limit works out at a luminance of about 0.337, so many middle tones count as dark: 0.30
    // gives 0.1225 and passes, 0.40 gives 0.2025 and fails.
    return (luminance + 0.05) * (luminance + 0.05) <= 0.15;
}

}  // namespace

SearchAttentionFocusPalette SearchAttentionFocusPalette::resolve(const AppThemeData& theme)
{
    const AppGradientGlowTokens glow = appSearchAttentionGradientGlow(theme);
    const bool dark = theme.brightness == Brightness::dark;
    const QColor mix = lerpColor(glow.gradientStart, glow.gradientEnd, 0.35);
    SearchAttentionFocusPalette p;
    p.focusColor = withOpacity(mix, dark ? 0.98 : 0.92);
    p.glowShadows = {shadow(glow.glow, dark ? 0.58 : 0.34, {0, 14}, 34, 2.2),
                     shadow(mix, dark ? 0.38 : 0.24, {0, 0}, 18, 0.8)};
    p.focusShadows = {shadow(glow.glow, dark ? 0.42 : 0.28, {0, 6}, 18, 0.8),
                      shadow(mix, dark ? 0.30 : 0.18, {0, 0}, 10, 0.4)};
    return p;
}

QuickSearchOverlayPalette QuickSearchOverlayPalette::resolve(const AppThemeData& theme)
{
    const material::ColorScheme& scheme = theme.colorScheme;
    const bool dark = theme.brightness == Brightness::dark;
    const auto pick = [dark](double light, double darkValue) { return dark ? darkValue : light; };
    // "x at a over y": x drawn at that opacity over an opaque y.
    const auto over = [](const QColor& x, double a, const QColor& y) { return alphaBlend(withOpacity(x, a), y); };
    QuickSearchOverlayPalette p;
    p.glow = appSearchAttentionGradientGlow(theme);
    const QColor accent = lerpColor(p.glow.gradientStart, p.glow.gradientEnd, 0.35);
    const QColor surface = scheme.surface;
    // A theme may leave this colour unset, which shows as an invalid QColor; the plain surface
    // then takes its place. The error and shadow colours below fall back in the same way.
    const QColor lowContainer = scheme.surfaceContainerLow.isValid() ? scheme.surfaceContainerLow : surface;
    p.panelGradientStart = over(p.glow.gradientStart, pick(0.12, 0.24), surface);
    p.panelGradientEnd = over(p.glow.gradientEnd, pick(0.08, 0.16), lowContainer);
    p.panelBorder = withOpacity(accent, pick(0.68, 0.88));
    // The badge sits on the accent, so its text turns white when the accent is dark and otherwise
    // takes the theme's text colour.
    p.badgeForeground = isDarkColor(accent) ? QColor(Qt::white) : scheme.onSurface;
    p.hintFill = over(accent, pick(0.10, 0.18), surface);
    p.hintBorder = withOpacity(accent, pick(0.34, 0.58));
    p.hintText = lerpColor(scheme.onSurface, accent, pick(0.52, 0.22));
    p.counterFill = over(p.glow.gradientEnd, pick(0.10, 0.18), surface);
    p.counterBorder = withOpacity(accent, pick(0.28, 0.54));
    p.counterText = lerpColor(scheme.onSurface, accent, pick(0.42, 0.16));
    // Needs panelGradientStart to be set already. In a light theme 8 % of that panel colour shows
    // through, and as it holds 12 % of the glow's start, the field keeps only about 1 % of the
    // tint.
    p.fieldFill = over(surface, pick(0.92, 0.84), p.panelGradientStart);
    p.fieldIcon = accent;
    p.toolbarFill = over(accent, pick(0.10, 0.18), surface);
    p.toolbarBorder = withOpacity(accent, pick(0.32, 0.58));
    p.toolbarForeground = accent;
    p.errorFill = scheme.errorContainer.isValid() ? scheme.errorContainer : scheme.error;
    p.errorBorder = withOpacity(scheme.error, 0.35);
    p.errorText = scheme.onErrorContainer.isValid() ? scheme.onErrorContainer : scheme.onError;
    const QColor shadowColor = scheme.shadow.isValid() ? scheme.shadow : QColor(Qt::black);
    // Must hold two entries, because QuickSearchOverlayState::colors() reads index 0 and index 1
    // unchecked.
    p.panelShadows = {shadow(p.glow.glow, pick(0.20, 0.42), {0, 14}, 28, 1.2),
                      shadow(shadowColor, pick(0.08, 0.22), {0, 10}, 18)};
    return p;
}

DesktopControlShellLook desktopControlShellLook(const AppThemeData& theme, bool focused, bool hovered,
                                                std::optional<QColor> focusColor,
                                                std::optional<std::vector<BoxShadow>> focusShadows)
{
    const material::ColorScheme& scheme = theme.colorScheme;
    // Focus outranks hover, so a control that is both gets the full weight of 1.
    const double t = focused ? 1.0 : (hovered ? 0.45 : 0.0);
    // A given focus colour counts only while focused; a hovered shell leans toward the theme's
    // primary even when one was passed.
    const QColor accent = focused && focusColor ? *focusColor : scheme.primary;
    const QColor outline = scheme.outline.isValid() ? scheme.outline : scheme.onBackground;
    DesktopControlShellLook look;
    look.fill = lerpColor(appBaseSurfaceColor(theme), scheme.surface, t);
    look.border = lerpColor(outline, accent, t);
    if (focused) {
        look.shadows = focusShadows ? *focusShadows
                                    : std::vector<BoxShadow>{shadow(scheme.primary, 20.0 / 255, {0, 6}, 14)};
    } else if (hovered) {
        look.shadows = {shadow(scheme.primary, 16.0 / 255, {0, 5}, 12)};
    } else {
        const QColor shadowColor = scheme.shadow.isValid() ? scheme.shadow : QColor(Qt::black);
        look.shadows = {shadow(shadowColor, 10.0 / 255, {0, 4}, 10)};
    }
    return look;
}

}  // namespace corvane
