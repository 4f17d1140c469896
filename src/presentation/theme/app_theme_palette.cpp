#include "presentation/theme/app_theme_palette.h"

#include "presentation/theme/app_theme_state.h"
#include "presentation/theme/app_theme_tokens.h"

#include <QtGui/QWindow>

namespace corvane {

QColor AppControlColors::of(const char* role) const
{
    for (const auto& [name, color] : enabled) {
        if (qstrcmp(name, role) == 0) return color;
    }
    return {};
}

namespace {

QColor over(const QColor& top, const QColor& below)
{
    return alphaBlend(top, below);
}

}  // namespace

AppControlColors appControlColors(const AppThemeData& theme)
{
    const material::ColorScheme& s = theme.colorScheme;
    AppControlColors colors;
    // Which control state draws with which role (Basic style): text on
    // window, base, button, light (hover), midlight (pressed row), mid
    // (pressed button) and highlight (a selected row or text, the theme's
    // strong selection surface) is onSurface; dark (checked) carries the
    // primary colour under onPrimary text.
    colors.enabled = {
        {"window", s.surface},
        {"windowText", s.onSurface},
        {"base", s.surfaceContainerLow},
        {"alternateBase", s.surfaceContainer},
        {"text", s.onSurface},
        {"placeholderText", s.onSurfaceVariant},
        {"button", s.surfaceContainer},
        {"buttonText", s.onSurface},
        {"brightText", s.onPrimary},
        {"highlight", over(appThemeTokens(theme).strongSelectionSurface, s.surface)},
        {"highlightedText", s.onSurface},
        {"light", s.surfaceContainer},
        {"midlight", s.outlineVariant},
        {"mid", s.outline},
        {"dark", s.primary},
        {"shadow", s.shadow},
        {"link", s.primary},
        {"linkVisited", s.primary},
        {"toolTipBase", s.inverseSurface},
        {"toolTipText", s.onInverseSurface},
    };
    // Disabled text stays readable, a step back from enabled text.
    colors.disabled = {
        {"windowText", s.onSurfaceVariant},
        {"text", s.onSurfaceVariant},
        {"buttonText", s.onSurfaceVariant},
        {"brightText", s.onSurfaceVariant},
        {"dark", s.outline},
    };
    return colors;
}

void AppThemePalette::setTheme(AppThemeState* theme)
{
    if (theme_ == theme) return;
    QObject::disconnect(themeChanged_);
    theme_ = theme;
    if (theme_) themeChanged_ = connect(theme_, &AppThemeState::changed, this, &AppThemePalette::apply);
    emit changed();
    apply();
}

void AppThemePalette::setTarget(QObject* target)
{
    if (target_ == target) return;
    target_ = target;
    emit changed();
    apply();
}

void AppThemePalette::apply()
{
    if (!theme_ || !target_) return;
    const AppControlColors colors = appControlColors(theme_->theme());
    // Items, popups and Quick windows all expose their palette as an object
    // whose roles are properties; writing a role on it sets every state.
    auto* palette = target_->property("palette").value<QObject*>();
    if (palette == nullptr) {
        qWarning("AppThemePalette: the target has no palette");
        return;
    }
    for (const auto& [role, color] : colors.enabled) palette->setProperty(role, color);
    if (auto* disabled = palette->property("disabled").value<QObject*>()) {
        for (const auto& [role, color] : colors.disabled) disabled->setProperty(role, color);
    }
    if (auto* window = qobject_cast<QWindow*>(target_)) {
        window->setProperty("color", theme_->scaffoldBackground());
    }
}

}  // namespace corvane
