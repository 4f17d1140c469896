// The active theme as QML reads it: the selected theme carrying the
// selected wallpaper, with every colour a view needs as a property. A theme
// change animates for 180 ms by interpolating the two themes.
#pragma once

#include <QtQml/qqmlregistration.h>

#include "presentation/theme/app_theme_data.h"

#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <QtCore/QVariantAnimation>

namespace corvane {

class AppThemeController;
class AppBackgroundImageController;

class AppThemeState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the app scope")
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
#define CORVANE_STATE_COLOR(name) Q_PROPERTY(QColor name READ name NOTIFY changed)
    CORVANE_STATE_COLOR(primary) CORVANE_STATE_COLOR(onPrimary) CORVANE_STATE_COLOR(surface)
    CORVANE_STATE_COLOR(onSurface) CORVANE_STATE_COLOR(onSurfaceVariant) CORVANE_STATE_COLOR(outline)
    CORVANE_STATE_COLOR(outlineVariant) CORVANE_STATE_COLOR(surfaceContainer) CORVANE_STATE_COLOR(surfaceContainerLow)
    CORVANE_STATE_COLOR(inverseSurface) CORVANE_STATE_COLOR(onInverseSurface) CORVANE_STATE_COLOR(scaffoldBackground)
    CORVANE_STATE_COLOR(snackBarBackground) CORVANE_STATE_COLOR(snackBarForeground) CORVANE_STATE_COLOR(shadow)
    CORVANE_STATE_COLOR(overlayTop) CORVANE_STATE_COLOR(overlayBottom) CORVANE_STATE_COLOR(error)
    CORVANE_STATE_COLOR(errorContainer) CORVANE_STATE_COLOR(baseSurface)
#undef CORVANE_STATE_COLOR
    Q_PROPERTY(corvane::AppThemeTokens tokens READ tokens NOTIFY changed)
    Q_PROPERTY(corvane::ConversationNotesCardTheme notesCard READ notesCard NOTIFY changed)
    Q_PROPERTY(QUrl wallpaperUrl READ wallpaperUrl NOTIFY changed)
    Q_PROPERTY(bool hasWallpaper READ hasWallpaper NOTIFY changed)
    Q_PROPERTY(bool hasOverlay READ hasOverlay NOTIFY changed)
    Q_PROPERTY(double panelOpacity READ panelOpacity NOTIFY changed)

public:
    static constexpr int animationMs = 180;

    explicit AppThemeState(QObject* parent = nullptr);

    const AppThemeData& theme() const { return shown_; }
    // Shows the theme at once, or animates toward it.
    void setTheme(const AppThemeData& theme, bool animate = false);
    // Follows both controllers from now on (the controllers must outlive this).
    void follow(AppThemeController& themes, AppBackgroundImageController& images);

    bool dark() const { return shown_.brightness == Brightness::dark; }
    QColor primary() const { return shown_.colorScheme.primary; }
    QColor onPrimary() const { return shown_.colorScheme.onPrimary; }
    QColor surface() const { return shown_.colorScheme.surface; }
    QColor onSurface() const { return shown_.colorScheme.onSurface; }
    QColor onSurfaceVariant() const { return shown_.colorScheme.onSurfaceVariant; }
    QColor outline() const { return shown_.colorScheme.outline; }
    QColor outlineVariant() const { return shown_.colorScheme.outlineVariant; }
    QColor surfaceContainer() const { return shown_.colorScheme.surfaceContainer; }
    QColor surfaceContainerLow() const { return shown_.colorScheme.surfaceContainerLow; }
    QColor inverseSurface() const { return shown_.colorScheme.inverseSurface; }
    QColor onInverseSurface() const { return shown_.colorScheme.onInverseSurface; }
    QColor scaffoldBackground() const { return shown_.scaffoldBackground; }
    QColor shadow() const { return shown_.colorScheme.shadow; }
    QColor error() const { return shown_.colorScheme.error; }
    // The error container, else the error colour (a scheme without one).
    QColor errorContainer() const
    {
        return shown_.colorScheme.errorContainer.isValid() ? shown_.colorScheme.errorContainer : shown_.colorScheme.error;
    }
    QColor baseSurface() const { return appBaseSurfaceColor(shown_); }
    // The controllers it follows; none before follow().
    AppThemeController* themeController() const { return themes_; }
    AppBackgroundImageController* backgroundImageController() const { return images_; }
    // The toast and snack bar colours with their fallbacks.
    QColor snackBarBackground() const;
    QColor snackBarForeground() const;
    QColor overlayTop() const { return appBackgroundTheme(shown_).overlayTop; }
    QColor overlayBottom() const { return appBackgroundTheme(shown_).overlayBottom; }
    AppThemeTokens tokens() const { return appThemeTokens(shown_); }
    ConversationNotesCardTheme notesCard() const { return conversationNotesCardTheme(shown_); }
    QUrl wallpaperUrl() const;
    bool hasWallpaper() const { return appBackgroundTheme(shown_).hasWallpaper(); }
    bool hasOverlay() const { return appBackgroundTheme(shown_).hasOverlayGradient(); }
    double panelOpacity() const { return appBackgroundTheme(shown_).panelOpacity; }

    // A token colour by its field name (for swatches and generic views).
    Q_INVOKABLE QColor token(const QString& name) const;
    Q_INVOKABLE QColor panelSurface(const QColor& color) const
    {
        return appBackgroundTheme(shown_).resolvePanelSurfaceColor(color);
    }

signals:
    void changed();

private:
    void applyControllers(bool animate);

    AppThemeData from_, target_, shown_;
    QVariantAnimation animation_;
    AppThemeController* themes_ = nullptr;
    AppBackgroundImageController* images_ = nullptr;
};

}  // namespace corvane
