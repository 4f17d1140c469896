// The colours of the search controls, worked out from the theme: the glow
// and focus shadows of the sidebar's search field, and the look of the
// framed control shell at a focus weight (0 rest, 0.45 hovered, 1 focused).
#pragma once

#include "presentation/theme/app_theme_data.h"
#include "presentation/theme/app_theme_tokens.h"

#include <QtGui/QColor>

#include <optional>
#include <vector>

namespace corvane {

struct SearchAttentionFocusPalette {
    QColor focusColor;
    std::vector<BoxShadow> glowShadows;   // two
    std::vector<BoxShadow> focusShadows;  // two

    static SearchAttentionFocusPalette resolve(const AppThemeData& theme);
};

struct DesktopControlShellLook {
    QColor fill;
    QColor border;
    std::vector<BoxShadow> shadows;
};

// The quick-search overlay's colours (light themes take the first of each
// pair of weights, dark ones the second).
struct QuickSearchOverlayPalette {
    AppGradientGlowTokens glow;
    QColor panelGradientStart, panelGradientEnd, panelBorder;
    QColor badgeForeground;
    QColor hintFill, hintBorder, hintText;
    QColor counterFill, counterBorder, counterText;
    QColor fieldFill, fieldIcon;
    QColor toolbarFill, toolbarBorder, toolbarForeground;
    // The error look of the counter.
    QColor errorFill, errorBorder, errorText;
    // The panel's two shadows.
    std::vector<BoxShadow> panelShadows;

    static QuickSearchOverlayPalette resolve(const AppThemeData& theme);
};

// The shell's fill, border and shadows; a given focus colour and shadows win
// while focused.
DesktopControlShellLook desktopControlShellLook(const AppThemeData& theme, bool focused, bool hovered,
                                                std::optional<QColor> focusColor = std::nullopt,
                                                std::optional<std::vector<BoxShadow>> focusShadows = std::nullopt);

}  // namespace corvane
