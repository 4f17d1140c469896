// The nine built-in themes: four light ones from hand-made palettes and five
// dark ones from one dark foundation and an accent pack each, all built by
// one builder into complete theme data, once per process.
#pragma once

#include "presentation/theme/app_theme_data.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace corvane {

enum class AppThemeId { vibing, pineaple, lumen, prism, poenari, neon, aurelian, amethyst, aurora };

QString appThemeIdName(AppThemeId id);

struct CorvaneThemeDefinition {
    AppThemeId id;
    QString displayName;
    AppThemeData themeData;
};

class AppThemeCatalog {
public:
    AppThemeCatalog() = delete;
    // The nine themes in id order, built on first access and kept.
    static const QList<CorvaneThemeDefinition>& all();
    static const CorvaneThemeDefinition& of(AppThemeId id);
    // Exact, case-sensitive match of the id's name; none otherwise.
    static std::optional<AppThemeId> parse(const QString& text);
};

struct NotificationBarPalette {
    QColor background, foreground;
};

// What a theme is built from; fields are named after the scheme roles they feed.
struct AppVisualPalette {
    Brightness brightness = Brightness::light;
    QColor scaffoldBackground, surface, surfaceContainer, surfaceContainerLow, outline, outlineVariant;
    QColor primary, primaryContainer, secondaryContainer, onSurface, onSurfaceVariant;
    QColor inverseSurface, onInverseSurface, shadow, scrim;
    NotificationBarPalette notificationBar;
};

// The 15 colours that set one dark theme apart.
struct DarkThemeAccentPack {
    QColor primary, primaryContainer, secondaryContainer;
    QColor activeFilterForeground, activeFilterBackground, activeFilterBorder;
    QColor snippetButtonBackground, snippetButtonHoverBackground, snippetButtonPressedBackground;
    QColor snippetButtonForeground, snippetButtonBorder, snippetButtonActiveBorder;
    QColor accentGradientStart, accentGradientEnd, accentGlow;

    static const DarkThemeAccentPack& poenari();
    static const DarkThemeAccentPack& neon();
    static const DarkThemeAccentPack& aurelian();
    static const DarkThemeAccentPack& amethyst();
    static const DarkThemeAccentPack& aurora();
};

class DarkThemeFoundation {
public:
    DarkThemeFoundation() = delete;
    static AppVisualPalette resolvePalette(const DarkThemeAccentPack& pack);
    static AppThemeTokens resolveTokens(const DarkThemeAccentPack& pack);
};

class AppTheme {
public:
    AppTheme() = delete;
    static AppThemeData buildVibing();
    static AppThemeData buildPineaple();
    static AppThemeData buildLumen();
    static AppThemeData buildPrism();
    static AppThemeData buildPoenari();
    static AppThemeData buildNeon();
    static AppThemeData buildAurelian();
    static AppThemeData buildAmethyst();
    static AppThemeData buildAurora();

    static const AppVisualPalette& vibingPalette();
    static const AppVisualPalette& pineaplePalette();
    static const AppVisualPalette& lumenPalette();
    static const AppVisualPalette& prismPalette();

    static AppThemeData buildTheme(const AppBackgroundTheme& background, const ConversationNotesCardTheme& notesCard,
                                   const AppVisualPalette& palette, const AppThemeTokens& tokens);

private:
    static AppThemeData buildDarkTheme(const DarkThemeAccentPack& pack, const AppBackgroundTheme& background);
};

}  // namespace corvane
