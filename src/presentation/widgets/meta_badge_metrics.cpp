#include "presentation/widgets/meta_badge_metrics.h"

#include "presentation/theme/app_theme_state.h"
#include "presentation/widgets/match_highlight.h"

#include <QtCore/QHash>

namespace corvane {

namespace {

const AppThemeData& themeOf(AppThemeState* theme)
{
    static const AppThemeData fallback;
    return theme ? theme->theme() : fallback;
}

}  // namespace

const TextStyle& metaBadgeLabelStyle(const AppThemeData& theme)
{
    return theme.textTheme.labelSmall;
}

QSizeF metaBadgeSize(const QString& label, const AppThemeData& theme, double textScale)
{
    const TextStyle& style = metaBadgeLabelStyle(theme);
    // A list's badges repeat a few labels (project names, "2 open") in one
    // style: each is laid out once, not twice for every tile bound.
    struct Measured {
        TextStyle style;
        double scale = 0;
        QHash<QString, QSizeF> sizes;
    };
    thread_local Measured measured;
    if (measured.style != style || measured.scale != textScale || measured.sizes.size() >= 1024) {
        measured.style = style;
        measured.scale = textScale;
        measured.sizes.clear();
    }
    const auto known = measured.sizes.constFind(label);
    if (known != measured.sizes.constEnd()) {
        return *known;
    }
    const QSizeF size(TextMeasurement::width(style, label, textScale) + 2 * kMetaBadgeHorizontalPadding,
                      TextMeasurement::height(style, label, textScale, 1) + 2 * kMetaBadgeVerticalPadding);
    measured.sizes.insert(label, size);
    return size;
}

QSizeF MetaBadgeMetrics::size(const QString& label, AppThemeState* theme) const
{
    return metaBadgeSize(label, themeOf(theme));
}

double MetaBadgeMetrics::fontSize(AppThemeState* theme) const
{
    return metaBadgeLabelStyle(themeOf(theme)).fontSize;
}

int MetaBadgeMetrics::fontWeight(AppThemeState* theme) const
{
    return metaBadgeLabelStyle(themeOf(theme)).fontWeight;
}

double MetaBadgeMetrics::letterSpacing(AppThemeState* theme) const
{
    return metaBadgeLabelStyle(themeOf(theme)).letterSpacing;
}

double MetaBadgeMetrics::lineHeight(AppThemeState* theme) const
{
    return metaBadgeLabelStyle(themeOf(theme)).height.value_or(0);
}

}  // namespace corvane
