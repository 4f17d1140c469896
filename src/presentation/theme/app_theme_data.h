// One theme's complete data: the generated and overridden colour scheme, the
// text theme, the component settings the controls are drawn with, and the
// three theme extensions. Built once per theme, never changed.
#pragma once

#include "presentation/theme/app_background_catalog.h"
#include "presentation/theme/app_theme_tokens.h"
#include "presentation/theme/material_color.h"

#include <optional>
#include <vector>

namespace corvane {

enum class Brightness { light, dark };

struct TextStyle {
    double fontSize = 14;
    int fontWeight = 400;
    double letterSpacing = 0;
    std::optional<double> height;  // line height as a multiple of the size
    QColor color;
    bool operator==(const TextStyle&) const = default;
};

struct TextTheme {
    TextStyle displayLarge, displayMedium, displaySmall;
    TextStyle headlineLarge, headlineMedium, headlineSmall;
    TextStyle titleLarge, titleMedium, titleSmall;
    TextStyle bodyLarge, bodyMedium, bodySmall;
    TextStyle labelLarge, labelMedium, labelSmall;
    bool operator==(const TextTheme&) const = default;
    // The toolkit's standard type scale before the application's changes.
    static TextTheme standard();
};

struct ButtonTheme {
    QColor background;  // invalid: no fill
    QColor foreground;
    std::optional<AppBorderSide> side;
    double paddingHorizontal = 0, paddingVertical = 0;
    double minimumWidth = 0, minimumHeight = 0;
    std::optional<double> maximumSize;  // icon buttons are exactly square
    double iconSize = 0;
    AppSurfaceShape shape;
    TextStyle text;
};

struct ComponentThemes {
    struct {
        QColor color;
        double elevation = 0;
        AppSurfaceShape shape;
    } card;
    struct {
        QColor background, foreground;
        double elevation = 0, scrolledUnderElevation = 0;
    } appBar;
    struct {
        QColor background, selectedColor, iconColor;
        TextStyle label;
        double iconSize = 0;
        AppSurfaceShape shape;
        AppBorderSide side;
    } chip;
    struct {
        QColor fillColor;
        bool dense = true;
        double paddingHorizontal = 0, paddingVertical = 0, prefixIconMinSize = 0;
        TextStyle hint;
        AppInputBorder border, enabledBorder, focusedBorder;
    } input;
    ButtonTheme filledButton, outlinedButton, textButton, iconButton;
    struct {
        QColor selectedBackground, background, selectedForeground, foreground;
        AppBorderSide selectedSide, side;
        TextStyle text;
        AppSurfaceShape shape;
    } segmentedButton;
    struct {
        QColor color;
        AppSurfaceShape shape;
        TextStyle text;
    } popupMenu;
    struct {
        QColor background;
        AppSurfaceShape shape;
    } dialog;
    struct {
        QColor background, modalBackground;
        AppSurfaceShape shape;
    } bottomSheet;
    struct {
        QColor color;
        double radius = 0;
        TextStyle text;
    } tooltip;
    struct {
        QColor background;
        TextStyle content;
    } snackBar;
    struct {
        double space = 0, thickness = 0;
    } divider;
    struct {
        bool dense = true;
        double paddingHorizontal = 0, paddingVertical = 0;
    } listTile;
};

struct AppThemeData {
    Brightness brightness = Brightness::light;
    material::ColorScheme colorScheme;
    QColor scaffoldBackground, canvas, divider, hint;
    bool useMaterial3 = true;
    bool compactDensity = true;
    TextTheme textTheme, primaryTextTheme;
    ComponentThemes components;
    // Extensions, in this order; a theme built here always has all three.
    std::optional<AppThemeTokens> tokens;
    std::optional<ConversationNotesCardTheme> notesCard;
    std::optional<AppBackgroundTheme> background;

    // What the theme animation draws at t between this theme and the next:
    // colours interpolate; everything else switches at the half-way point.
    AppThemeData lerp(const AppThemeData& other, double t) const;
};

// Accessors with the built-in defaults (the vibing sets, no wallpaper).
const AppThemeTokens& appThemeTokens(const AppThemeData& theme);
const ConversationNotesCardTheme& conversationNotesCardTheme(const AppThemeData& theme);
AppBackgroundTheme appBackgroundTheme(const AppThemeData& theme);
AppThemeData withAppBackgroundImageSelection(const AppThemeData& theme, std::optional<QString> assetPath);

QColor appBaseSurfaceColor(const AppThemeData& theme);
QColor appSurfaceCardOutlineColor(const AppThemeData& theme);
AppGradientGlowTokens appAccentGradientGlow(const AppThemeData& theme);
AppGradientGlowTokens appNeutralGradientGlow(const AppThemeData& theme);
AppGradientGlowTokens appSearchAttentionGradientGlow(const AppThemeData& theme);
// The amber or teal set for a primary colour (the pick of the accessor above).
AppGradientGlowTokens searchAttentionGradientGlowFor(const QColor& primary);

std::vector<BoxShadow> appPanelShadows(const AppThemeData& theme);
std::vector<BoxShadow> appNeutralSurfaceShadows(const AppThemeData& theme);
std::vector<BoxShadow> appPrimarySelectedShadows(const AppThemeData& theme);
QColor appInteractiveSurfaceOutlineColor(const AppThemeData& theme, double t,
                                         std::optional<QColor> accentColor = std::nullopt);

// The theme with its text themes rebuilt in the application's type scale.
AppThemeData applyAppTypography(const AppThemeData& theme, const QColor& color);

}  // namespace corvane
