/*
 * Merges the controllers' theme and wallpaper into one theme and fades the shown theme toward it.
 * A controller's signal leads to applyControllers(), then setTheme(), which either replaces shown_
 * at once or lets the animation blend from_ into target_. The getters read shown_, so changed() is
 * emitted after each update of it.
 */
#include "presentation/theme/app_theme_state.h"

#include "presentation/theme/app_theme_selection.h"
#include "presentation/theme/wallpaper_image_provider.h"

#include <QtCore/QMetaProperty>

namespace corvane {

AppThemeState::AppThemeState(QObject* parent) : QObject(parent)
{
    shown_ = target_ = from_ = AppThemeCatalog::of(AppThemeId::neon).themeData;
    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    animation_.setDuration(animationMs);
    animation_.setEasingCurve(QEasingCurve::Linear);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        shown_ = from_.lerp(target_, value.toDouble());
        emit changed();
    });
    // Ends on the exact target instead of an interpolated copy of it.
    connect(&animation_, &QVariantAnimation::finished, this, [this] {
        shown_ = target_;
        emit changed();
    });
}

void AppThemeState::setTheme(const AppThemeData& theme, bool animate)
{
    // Keeps a running fade from writing further steps over the new theme, and lets start() below
    // begin again from zero, since it does nothing on a running animation.
    animation_.stop();
    target_ = theme;
    if (!animate) {
        shown_ = theme;
        emit changed();
        return;
    }
    // A change in the middle of a fade starts from the blend on screen, so the colours do not
    // jump.
    from_ = shown_;
    animation_.start();
}

void AppThemeState::follow(AppThemeController& themes, AppBackgroundImageController& images)
{
    themes_ = &themes;
    images_ = &images;
    connect(&themes, &AppThemeController::changed, this, [this] { applyControllers(true); });
    // A wallpaper change is applied at once and also cuts short a theme fade still under way.
    connect(&images, &AppBackgroundImageController::changed, this, [this] { applyControllers(false); });
    applyControllers(false);
}

void AppThemeState::applyControllers(bool animate)
{
    // Null means no wallpaper and is passed on as nullopt. Both pointers must be set by now, which
    // follow() does before its first call.
    const AppBackgroundImageDefinition* image = images_->selectedImage();
    setTheme(withAppBackgroundImageSelection(themes_->materialTheme(),
                                             image ? std::optional(image->assetPath) : std::nullopt),
             animate);
}

QColor AppThemeState::snackBarBackground() const
{
    // The component's own colour wins, then the inverse surface, then onSurface. The foreground
    // below falls back in the matching order, ending in surface, so the pair keeps its contrast.
    const auto& c = shown_.components.snackBar.background;
    if (c.isValid()) return c;
    return shown_.colorScheme.inverseSurface.isValid() ? shown_.colorScheme.inverseSurface : shown_.colorScheme.onSurface;
}

QColor AppThemeState::snackBarForeground() const
{
    const auto& c = shown_.components.snackBar.content.color;
    if (c.isValid()) return c;
    return shown_.colorScheme.onInverseSurface.isValid() ? shown_.colorScheme.onInverseSurface : shown_.colorScheme.surface;
}

QColor AppThemeState::token(const QString& name) const
{
    // A named copy is needed because readOnGadget() takes a pointer to the gadget.
    const AppThemeTokens tokens = appThemeTokens(shown_);
    const QMetaObject& meta = AppThemeTokens::staticMetaObject;
    const int index = meta.indexOfProperty(name.toLatin1().constData());
    // An unknown name yields an invalid colour. So does "primaryGlow", which is a field but not a
    // declared property.
    return index < 0 ? QColor() : meta.property(index).readOnGadget(&tokens).value<QColor>();
}

QUrl AppThemeState::wallpaperUrl() const
{
    const AppBackgroundTheme background = appBackgroundTheme(shown_);
    return background.hasWallpaper()
               ? QUrl(QStringLiteral("image://") + WallpaperImageProvider::kName + QLatin1Char('/') +
                      *background.imageAssetPath)
               : QUrl();
}

}  // namespace corvane
