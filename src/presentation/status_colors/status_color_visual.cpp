/*
 * Turns a status and its accent into the colours that views draw. StatusColorResolver looks the
 * accent up in its palette and hands it to one of two factories: the general visual works from the
 * accent alone, while the badge also needs the status text and the theme. Each call computes its
 * result afresh, so no derived colour has to be refreshed when a palette changes.
 */
#include "presentation/status_colors/status_color_visual.h"

#include "core/dialog_status.h"

#include <algorithm>

namespace corvane {

namespace {

QColor lightBadgeBackground(const QString& status)
{
    if (status == DialogStatus::draft) return argb(0xFFF3F4F6);
    if (status == DialogStatus::executing) return argb(0xFFFFF8DB);
    if (status == DialogStatus::done) return argb(0xFFE8F7EE);
    if (status == DialogStatus::rejected) return argb(0xFFFEE2E2);
    return argb(0xFFEAF1FF);  // OPEN and any other text
}

QColor fromHsl(double hue, double saturation, double lightness, double alpha)
{
    // A grey reports hue -1; any hue draws the same grey.
    return QColor::fromHslF(std::max(0.0, hue), saturation, lightness, alpha);
}

}  // namespace

StatusColorVisual StatusColorVisual::fromAccentHex(quint32 value)
{
    StatusColorVisual v;
    v.accent = argb(value);
    const QColor hsl = v.accent.toHsl();
    const double h = hsl.hslHueF();
    const double s = hsl.hslSaturationF();
    const double l = hsl.lightnessF();
    const double a = hsl.alphaF();
    // The lightness stays between 0.24 and 0.40 so the text is dark enough for the pale
    // background: a fully saturated accent of lightness 0.5 gets saturation 0.9 (1.06 clamped) and
    // lightness 0.30.
    v.foreground = fromHsl(h, std::clamp(s + 0.06, 0.2, 0.9), l > 0.46 ? 0.30 : std::clamp(l, 0.24, 0.40), a);
    v.softBackground = fromHsl(h, std::clamp(s * 0.18, 0.08, 0.28), 0.95, a);
    v.border = alphaBlend(withOpacity(v.accent, 0.18), argb(0xFFE5E7EB));
    v.tint = withOpacity(v.accent, 0.18);
    return v;
}

StatusBadgeVisual StatusBadgeVisual::fromAccentHex(quint32 value, const QString& status, const AppThemeData& theme)
{
    StatusBadgeVisual v;
    // Light themes take fixed colours by status, so value has no effect in this branch.
    if (theme.brightness == Brightness::light) {
        const QColor defaultColor = argb(DialogStatus::colorOf(status));
        v.background = lightBadgeBackground(status);
        v.foreground = defaultColor;
        v.border = withOpacity(defaultColor, 0.2);
        return v;
    }
    const material::ColorScheme& scheme = theme.colorScheme;
    const QColor c = argb(value);
    // The accent has to be blended over a real colour, so an unset container falls back to
    // surface.
    const QColor base = scheme.surfaceContainerHighest.isValid() ? scheme.surfaceContainerHighest : scheme.surface;
    v.foreground = lerpColor(scheme.onSurface, c, 0.72);
    v.background = alphaBlend(withOpacity(c, 0.18), base);
    v.border = withOpacity(v.foreground, 0.22);
    return v;
}

StatusColorVisual StatusColorResolver::resolve(const QString& status) const
{
    return StatusColorVisual::fromAccentHex(palette_.accentHexOf(status));
}

StatusBadgeVisual StatusColorResolver::resolveBadge(const AppThemeData& theme, const QString& status) const
{
    return StatusBadgeVisual::fromAccentHex(palette_.accentHexOf(status), status, theme);
}

}  // namespace corvane
