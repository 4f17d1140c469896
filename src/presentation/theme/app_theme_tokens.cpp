/*
 * Does the colour arithmetic behind the themes and supplies the fixed token sets for the light
 * themes and the notes card. Each set is built on first use and then handed out by const
 * reference, so callers share one instance. The lerp() methods work field by field down to
 * lerpColor() and lerpNumber(), which is how a theme change can show the steps in between. The
 * small builders at the end fill in border, shape and input outline values.
 */
#include "presentation/theme/app_theme_tokens.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace corvane {

QColor argb(quint32 value)
{
    // fromRgba() keeps the top byte as alpha, whereas constructing a QColor from the number would
    // make it opaque. For example 0x70000000 is black with alpha 112.
    return QColor::fromRgba(value);
}

QColor withOpacity(const QColor& color, double opacity)
{
    QColor c = color;
    // Replaces the colour's alpha rather than scaling it, so a translucent input does not become
    // fainter. Opacity 0.06 gives 15.3, hence 15; values outside 0 to 1 are clamped to fully clear
    // or opaque.
    c.setAlpha(std::clamp(static_cast<int>(std::lround(255.0 * opacity)), 0, 255));
    return c;
}

QColor lerpColor(const QColor& a, const QColor& b, double t)
{
    // Red, green, blue and alpha are mixed separately, without weighting the colour by its alpha.
    // Halfway from 0x00000000 to 0xFFE3E6EA this gives red 114, green 115, blue 117 and alpha 128,
    // so a fade from transparent black passes through darker tones. The clamp covers a t outside 0
    // to 1.
    auto channel = [t](int x, int y) {
        return std::clamp(static_cast<int>(std::lround(x + (y - x) * t)), 0, 255);
    };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue()),
                  channel(a.alpha(), b.alpha()));
}

QColor alphaBlend(const QColor& foreground, const QColor& background)
{
    const double alpha = foreground.alphaF();
    // The two early returns hand back an input unchanged, and they leave alpha above zero for the
    // division further down.
    if (alpha <= 0.0) {
        return background;
    }
    if (alpha >= 1.0) {
        return foreground;
    }
    const double invAlpha = 1.0 - alpha;
    const double backAlpha = background.alphaF();
    if (backAlpha >= 1.0) {
        // Over an opaque background the result is opaque and needs no division. Black with alpha
        // 112 over white gives 255 * (1 - 112 / 255) = 143 in each channel.
        auto mix = [alpha, invAlpha](int f, int b) {
            return static_cast<int>(std::lround(alpha * f + invAlpha * b));
        };
        return QColor(mix(foreground.red(), background.red()), mix(foreground.green(), background.green()),
                      mix(foreground.blue(), background.blue()));
    }
    // The background contributes only what the foreground lets through. With both alphas at 0.5
    // the result is 0.5 + 0.5 * 0.5 = 0.75, stored as 191.
    const double outAlpha = alpha + backAlpha * invAlpha;
    auto mix = [=](int f, int b) {
        // Dividing by the combined alpha turns the weighted sum back into a plain channel value.
        // In the same example a foreground of 255 over 0 gives 127.5 / 0.75 = 170.
        return static_cast<int>(std::lround((f * alpha + b * backAlpha * invAlpha) / outAlpha));
    };
    return QColor(mix(foreground.red(), background.red()), mix(foreground.green(), background.green()),
                  mix(foreground.blue(), background.blue()), static_cast<int>(std::lround(outAlpha * 255)));
}

namespace {

// Unlike lerpColor() this does not clamp, so a t outside 0 to 1 extrapolates.
double lerpNumber(double a, double b, double t) { return a + (b - a) * t; }

// The shadow moves only vertically; a positive dy pushes it down.
AppGlowShadowSpec glow(double opacity, double blur, double spread, double dy)
{
    return {opacity, blur, spread, QPointF(0, dy)};
}

// The pineaple accent with an opacity.
QColor pineapleAccent(double opacity) { return withOpacity(argb(0xFF007AFF), opacity); }

const AppPrimaryGlowTokens& lightGlows()
{
    // Shared by pineaple, lumen and prism, in the order hover, selected, drop. The opacities
    // become alphas 9, 11 and 14, so each state glows a little more and sits a little lower than
    // the one before.
    static const AppPrimaryGlowTokens g{glow(0.035, 12, 0, 4), glow(0.045, 14, 0, 5), glow(0.055, 16, 0, 6)};
    return g;
}

}  // namespace

BoxShadow AppGlowShadowSpec::resolve(const QColor& color) const
{
    // The recipe has no colour of its own. The alpha of the colour passed in is discarded in
    // favour of the recipe's opacity.
    return {withOpacity(color, opacity), offset, blurRadius, spreadRadius};
}

AppGlowShadowSpec AppGlowShadowSpec::lerp(const AppGlowShadowSpec& other, double t) const
{
    // The initialiser follows the field order of the struct, so reordering the fields there would
    // silently swap these numbers.
    return {lerpNumber(opacity, other.opacity, t), lerpNumber(blurRadius, other.blurRadius, t),
            lerpNumber(spreadRadius, other.spreadRadius, t), offset + (other.offset - offset) * t};
}

AppPrimaryGlowTokens AppPrimaryGlowTokens::lerp(const AppPrimaryGlowTokens& other, double t) const
{
    return {hover.lerp(other.hover, t), selected.lerp(other.selected, t), drop.lerp(other.drop, t)};
}

AppThemeTokens AppThemeTokens::lerp(const AppThemeTokens& other, double t) const
{
    // Starts from invalid colours and fills every one through the macro list, so a name added to
    // that list is interpolated without a change here. The glow is not in the list and has to be
    // copied by hand.
    AppThemeTokens r;
#define CORVANE_LERP(name) r.name = lerpColor(name, other.name, t);
    CORVANE_APP_THEME_TOKEN_COLORS(CORVANE_LERP)
#undef CORVANE_LERP
    r.primaryGlow = primaryGlow.lerp(other.primaryGlow, t);
    return r;
}

ConversationNotesCardTheme ConversationNotesCardTheme::lerp(const ConversationNotesCardTheme& other, double t) const
{
    // The same scheme as for the theme tokens, with the card's own list; this set has no field
    // outside it.
    ConversationNotesCardTheme r;
#define CORVANE_LERP(name) r.name = lerpColor(name, other.name, t);
    CORVANE_NOTES_CARD_COLORS(CORVANE_LERP)
#undef CORVANE_LERP
    return r;
}

const AppThemeTokens& AppThemeTokens::vibing()
{
    // The lambda runs once, on the first call. A colour left out of it would compile and stay an
    // invalid QColor, so a new name in the macro list needs a value in all four sets.
    static const AppThemeTokens t = [] {
        AppThemeTokens k;
        k.drawerBackgroundTop = argb(0xFFF8FBFF);
        k.drawerBackgroundBottom = argb(0xFFFFFFFF);
        k.settingsBackgroundTop = argb(0xFFF4F8FF);
        k.settingsBackgroundBottom = argb(0xFFFCFDFE);
        // Alpha 112 dims to about 44 percent; the other three sets use 0x52, which is 82 or about
        // 32 percent.
        k.overlayScrim = argb(0x70000000);
        k.mediaPreviewBackdrop = argb(0xFF08111D);
        k.strongSelectionSurface = argb(0xFFEAF2FF);
        k.subtleSelectionSurface = argb(0xFFF5F9FF);
        k.activeFilterForeground = argb(0xFFAC5A62);
        k.activeFilterBackground = argb(0xFFFFF1F1);
        k.activeFilterBorder = argb(0xFFD79AA3);
        // The snippet button repeats the active filter's background and foreground, and its active
        // border below is the filter's border. Changing one alone makes the two drift apart.
        k.snippetButtonBackground = argb(0xFFFFF1F1);
        k.snippetButtonHoverBackground = argb(0xFFFFE5E7);
        k.snippetButtonPressedBackground = argb(0xFFF8D8DC);
        k.snippetButtonForeground = argb(0xFFAC5A62);
        k.snippetButtonBorder = argb(0xFFE4B9BE);
        k.snippetButtonActiveBorder = argb(0xFFD79AA3);
        k.attachmentStripSurface = argb(0xFFF3F6FA);
        k.attachmentThumbnailSurface = argb(0xFFF6F8FC);
        k.attachmentBorder = argb(0xFFE1E6EF);
        k.surfaceCardOutline = argb(0xFFD9DEE5);
        k.heroCardBorder = argb(0xFFD6E3F6);
        k.workbenchBorder = argb(0xFFDCE4EF);
        k.accentGradientStart = argb(0xFF0B5FFF);
        k.accentGradientEnd = argb(0xFF5B9DFF);
        // The start colour of the accent gradient with alpha 34. The neutral glow is derived from
        // its own gradient start in the same way.
        k.accentGlow = argb(0x220B5FFF);
        k.neutralGradientStart = argb(0xFF7C8798);
        k.neutralGradientEnd = argb(0xFFA4ACBA);
        k.neutralGlow = argb(0x227C8798);
        k.filePreviewGradientStart = argb(0xFFEAF1FF);
        k.filePreviewGradientEnd = argb(0xFFF6EEFF);
        k.filePreviewLabel = argb(0xFF3B4A6B);
        // Written as n / 255 so that rounding in withOpacity() gives exactly alpha 14, 20 and 24.
        k.primaryGlow = {glow(14 / 255.0, 15, 0, 7), glow(20 / 255.0, 18, 0, 8), glow(24 / 255.0, 20, 0, 9)};
        return k;
    }();
    return t;
}

const AppThemeTokens& AppThemeTokens::pineaple()
{
    static const AppThemeTokens t = [] {
        AppThemeTokens k;
        // Equal top and bottom colours make a flat fill out of what is a gradient in the other
        // sets.
        k.drawerBackgroundTop = argb(0xFFF2F2F7);
        k.drawerBackgroundBottom = argb(0xFFF2F2F7);
        k.settingsBackgroundTop = argb(0xFFF2F2F7);
        k.settingsBackgroundBottom = argb(0xFFF2F2F7);
        k.overlayScrim = argb(0x52000000);
        k.mediaPreviewBackdrop = argb(0xFF08111D);
        // A translucent accent rather than a solid tint: alpha 26 here and 15 for the subtle one,
        // so whatever lies beneath shows through.
        k.strongSelectionSurface = pineapleAccent(0.10);
        k.subtleSelectionSurface = pineapleAccent(0.06);
        k.activeFilterForeground = argb(0xFF007AFF);
        k.activeFilterBackground = pineapleAccent(0.10);
        k.activeFilterBorder = pineapleAccent(0.18);
        // Normal, hover and pressed differ only in opacity: 0.10, 0.14 and 0.18 become alphas 26,
        // 36 and 46.
        k.snippetButtonBackground = pineapleAccent(0.10);
        k.snippetButtonHoverBackground = pineapleAccent(0.14);
        k.snippetButtonPressedBackground = pineapleAccent(0.18);
        k.snippetButtonForeground = argb(0xFF007AFF);
        k.snippetButtonBorder = pineapleAccent(0.16);
        k.snippetButtonActiveBorder = pineapleAccent(0.28);
        k.attachmentStripSurface = argb(0xFFFFFFFF);
        k.attachmentThumbnailSurface = argb(0xFFF2F2F7);
        k.attachmentBorder = argb(0xFFC6C6C8);
        k.surfaceCardOutline = argb(0xFFD8D8DD);
        // A translucent grey with alpha 73, used again for the neutral glow.
        k.heroCardBorder = argb(0x493C3C43);
        k.workbenchBorder = argb(0xFFC6C6C8);
        k.accentGradientStart = argb(0xFF007AFF);
        // Start and end are the same, so the accent gradient draws as a solid colour. The neutral
        // one does have two tones.
        k.accentGradientEnd = argb(0xFF007AFF);
        k.accentGlow = pineapleAccent(0.06);
        k.neutralGradientStart = argb(0xFFAEAEB2);
        k.neutralGradientEnd = argb(0xFFC7C7CC);
        k.neutralGlow = argb(0x493C3C43);
        k.filePreviewGradientStart = argb(0xFFFFFFFF);
        k.filePreviewGradientEnd = argb(0xFFF2F2F7);
        k.filePreviewLabel = argb(0x993C3C43);
        k.primaryGlow = lightGlows();
        return k;
    }();
    return t;
}

const AppThemeTokens& AppThemeTokens::lumen()
{
    // Selections and buttons use opaque tints here, unlike pineaple, so they look the same on any
    // backdrop. Apart from the primary glow, only the scrim and the two glow colours are
    // translucent.
    static const AppThemeTokens t = [] {
        AppThemeTokens k;
        k.drawerBackgroundTop = argb(0xFFF9F9F9);
        k.drawerBackgroundBottom = argb(0xFFF5F5F5);
        k.settingsBackgroundTop = argb(0xFFFAFAFA);
        k.settingsBackgroundBottom = argb(0xFFF5F5F5);
        k.overlayScrim = argb(0x52000000);
        k.mediaPreviewBackdrop = argb(0xFF08111D);
        k.strongSelectionSurface = argb(0xFFEAF3FC);
        k.subtleSelectionSurface = argb(0xFFF5F8FB);
        k.activeFilterForeground = argb(0xFF0F6CBD);
        k.activeFilterBackground = argb(0xFFEAF3FC);
        k.activeFilterBorder = argb(0xFFBCD4EB);
        k.snippetButtonBackground = argb(0xFFEEF5FB);
        // Hover and pressed step down in brightness from the normal background.
        k.snippetButtonHoverBackground = argb(0xFFE7F2FB);
        k.snippetButtonPressedBackground = argb(0xFFDDEDF9);
        k.snippetButtonForeground = argb(0xFF0F6CBD);
        k.snippetButtonBorder = argb(0xFFCBDEF0);
        k.snippetButtonActiveBorder = argb(0xFF9FC3E4);
        k.attachmentStripSurface = argb(0xFFFFFFFF);
        k.attachmentThumbnailSurface = argb(0xFFF7F8FA);
        k.attachmentBorder = argb(0xFFE3E6EA);
        k.surfaceCardOutline = argb(0xFFE0E0E0);
        k.heroCardBorder = argb(0xFFE3E6EA);
        k.workbenchBorder = argb(0xFFE8EBEF);
        k.accentGradientStart = argb(0xFF0F6CBD);
        k.accentGradientEnd = argb(0xFF0F6CBD);
        // The accent colour with alpha 18; the neutral glow uses 22.
        k.accentGlow = argb(0x120F6CBD);
        k.neutralGradientStart = argb(0xFF7B8590);
        k.neutralGradientEnd = argb(0xFFADB5BF);
        k.neutralGlow = argb(0x167B8590);
        k.filePreviewGradientStart = argb(0xFFFFFFFF);
        k.filePreviewGradientEnd = argb(0xFFF4F6F8);
        k.filePreviewLabel = argb(0xFF425466);
        k.primaryGlow = lightGlows();
        return k;
    }();
    return t;
}

const AppThemeTokens& AppThemeTokens::prism()
{
    static const AppThemeTokens t = [] {
        AppThemeTokens k;
        k.drawerBackgroundTop = argb(0xFFFFFBFE);
        k.drawerBackgroundBottom = argb(0xFFF7F2FA);
        k.settingsBackgroundTop = argb(0xFFFFFBFE);
        k.settingsBackgroundBottom = argb(0xFFF3EDF7);
        k.overlayScrim = argb(0x52000000);
        k.mediaPreviewBackdrop = argb(0xFF08111D);
        k.strongSelectionSurface = argb(0xFFEADDFF);
        k.subtleSelectionSurface = argb(0xFFE8DEF8);
        // The filter and the snippet button have separate foregrounds in this set, while the other
        // three give both the same one.
        k.activeFilterForeground = argb(0xFF21005D);
        k.activeFilterBackground = argb(0xFFEADDFF);
        // The border is the same colour as the accent gradient's start.
        k.activeFilterBorder = argb(0xFF6750A4);
        k.snippetButtonBackground = argb(0xFFFFD8E4);
        k.snippetButtonHoverBackground = argb(0xFFF7CCD9);
        k.snippetButtonPressedBackground = argb(0xFFEFC0CE);
        k.snippetButtonForeground = argb(0xFF31111D);
        k.snippetButtonBorder = argb(0xFFD6B7C3);
        k.snippetButtonActiveBorder = argb(0xFF7D5260);
        k.attachmentStripSurface = argb(0xFFFFFBFE);
        k.attachmentThumbnailSurface = argb(0xFFF7F2FA);
        k.attachmentBorder = argb(0xFFCAC4D0);
        k.surfaceCardOutline = argb(0xFFD8D2DE);
        k.heroCardBorder = argb(0xFFCAC4D0);
        k.workbenchBorder = argb(0xFFE7E0EC);
        k.accentGradientStart = argb(0xFF6750A4);
        k.accentGradientEnd = argb(0xFF7F67BE);
        // Both glows take their gradient's start colour with alpha 20.
        k.accentGlow = argb(0x146750A4);
        k.neutralGradientStart = argb(0xFF7A7580);
        k.neutralGradientEnd = argb(0xFFA9A2AE);
        k.neutralGlow = argb(0x147A7580);
        k.filePreviewGradientStart = argb(0xFFFFFBFE);
        k.filePreviewGradientEnd = argb(0xFFF7F2FA);
        k.filePreviewLabel = argb(0xFF49454F);
        k.primaryGlow = lightGlows();
        return k;
    }();
    return t;
}

namespace {

// Assigns the colours by position, in the order of the macro list in the header. More than ten
// values do not compile, but fewer do: the rest become 0, which is transparent black.
ConversationNotesCardTheme notes(std::array<quint32, 10> c)
{
    ConversationNotesCardTheme n;
    n.cardSurface = argb(c[0]);
    n.cardBorder = argb(c[1]);
    n.cardShadow = argb(c[2]);
    n.iconBadgeBackground = argb(c[3]);
    n.iconColor = argb(c[4]);
    n.titleColor = argb(c[5]);
    n.bodyBackground = argb(c[6]);
    n.bodyBorder = argb(c[7]);
    n.railColor = argb(c[8]);
    n.textColor = argb(c[9]);
    return n;
}

}  // namespace

const ConversationNotesCardTheme& ConversationNotesCardTheme::vibing()
{
    // The border is fully transparent, so the card's edge is drawn by the shadow alone, with alpha
    // 16.
    static const auto t = notes({0xFFFFFFFF, 0x00000000, 0x100E1628, 0xFFE7ECF2, 0xFF556274, 0xFF273243,
                                 0xFFFDFDFE, 0xFFE5EAF0, 0xFFB5BFCC, 0xFF334154});
    return t;
}

const ConversationNotesCardTheme& ConversationNotesCardTheme::pineaple()
{
    // The reverse of vibing: a transparent shadow and a translucent border with alpha 73. The
    // body's border uses the same grey.
    static const auto t = notes({0xFFFFFFFF, 0x493C3C43, 0x00000000, 0x28787880, 0x993C3C43, 0xFF000000,
                                 0xFFF2F2F7, 0x493C3C43, 0xFFC6C6C8, 0xFF000000});
    return t;
}

const ConversationNotesCardTheme& ConversationNotesCardTheme::lumen()
{
    // Has both an opaque border and a faint shadow with alpha 15.
    static const auto t = notes({0xFFFFFFFF, 0xFFE3E6EA, 0x0F000000, 0xFFF2F3F5, 0xFF616161, 0xFF1B1B1B,
                                 0xFFFCFCFD, 0xFFE8EBEF, 0xFFC9CFD6, 0xFF1F2937});
    return t;
}

const ConversationNotesCardTheme& ConversationNotesCardTheme::prism()
{
    static const auto t = notes({0xFFFFFBFE, 0xFFCAC4D0, 0x12000000, 0xFFE8DEF8, 0xFF1D192B, 0xFF1C1B1F,
                                 0xFFF7F2FA, 0xFFE7E0EC, 0xFF938F99, 0xFF1C1B1F});
    return t;
}

const ConversationNotesCardTheme& ConversationNotesCardTheme::dark()
{
    // The one set with light text on a dark card. Its shadow has alpha 51, the strongest of the
    // five, where the light sets stay at 18 or below.
    static const auto t = notes({0xFF171C24, 0xFF2F3949, 0x33000000, 0xFF232C39, 0xFFC7D0DF, 0xFFF2F4F8,
                                 0xFF11161E, 0xFF2E3948, 0xFF6C7789, 0xFFD7DEE9});
    return t;
}

std::vector<BoxShadow> AppGradientGlowTokens::glowShadows(QPointF offset, double blurRadius, double spreadRadius) const
{
    // Uses the glow colour as it is, including its alpha, where AppGlowShadowSpec::resolve() would
    // replace that alpha. The list has exactly one entry.
    return {BoxShadow{glow, offset, blurRadius, spreadRadius}};
}

AppBorderSide appBorderSide(const QColor& color, bool focused, std::optional<double> width)
{
    // A given width wins over focus, even a width of 0. Without one, focus gives 1.0 and no focus
    // gives the hairline.
    return {color, width ? *width : (focused ? appFocusedOutlineWidth : 0.0)};
}

AppSurfaceShape appSurfaceShape(double radius, std::optional<AppBorderSide> side)
{
    // No side means the shape carries no border at all, which is different from a side of width 0.
    return {radius, std::move(side)};
}

AppInputBorder appInputBorder(const AppBorderSide& side, double radius)
{
    return {side, radius};
}

}  // namespace corvane
