/*
 * Serves status colours to QML by building a resolver for each request from the palette at that
 * moment. A change in the controller raises revision_ and then emits changed(), which is how
 * bindings learn to ask again.
 */
#include "presentation/status_colors/status_color_visuals.h"

#include "presentation/theme/app_theme.h"
#include "presentation/theme/app_theme_state.h"
#include "application/services/status_color_settings_controller.h"

namespace corvane {

StatusColorVisuals::StatusColorVisuals(QObject* parent) : QObject(parent) {}

void StatusColorVisuals::setController(StatusColorSettingsController* controller)
{
    if (controller == controller_) return;
    // Without this the old controller's changes would still bump revision_ after a switch.
    if (controller_) disconnect(controller_, nullptr, this, nullptr);
    controller_ = controller;
    if (controller_) {
        connect(controller_, &StatusColorSettingsController::changed, this, [this] {
            ++revision_;
            emit changed();
        });
    }
    ++revision_;
    emit changed();
}

StatusColorSettingsController* StatusColorVisuals::controller() const
{
    return controller_;
}

StatusColorResolver StatusColorVisuals::resolver() const
{
    // A destroyed controller reads as null through the QPointer, so the default palette applies.
    return controller_ ? StatusColorResolver(controller_->palette()) : StatusColorResolver();
}

StatusColorVisual StatusColorVisuals::visual(const QString& status) const
{
    return resolver().resolve(status);
}

StatusBadgeVisual StatusColorVisuals::badge(const QString& status, AppThemeState* theme) const
{
    // Without a theme the badge is coloured for Vibing, a light theme.
    const AppThemeData data = theme ? theme->theme() : AppThemeCatalog::of(AppThemeId::vibing).themeData;
    return resolver().resolveBadge(data, status);
}

}  // namespace corvane
