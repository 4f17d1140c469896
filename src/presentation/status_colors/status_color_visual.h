// The colours views derive from a status colour: dots, chips, separators and
// board accents (StatusColorVisual), and the prompt card's status badge
// (StatusBadgeVisual), which keeps the default colours in light themes.
#pragma once

#include "presentation/theme/app_theme_data.h"
#include "domain/models/status_color_palette.h"

#include <QtGui/QColor>
#include <QtQml/qqmlregistration.h>

namespace corvane {

struct StatusColorVisual {
    Q_GADGET
    QML_VALUE_TYPE(statusColorVisual)
    Q_PROPERTY(QColor accent MEMBER accent)
    Q_PROPERTY(QColor foreground MEMBER foreground)
    Q_PROPERTY(QColor softBackground MEMBER softBackground)
    Q_PROPERTY(QColor border MEMBER border)
    Q_PROPERTY(QColor tint MEMBER tint)
public:
    QColor accent, foreground, softBackground, border, tint;
    static StatusColorVisual fromAccentHex(quint32 argb);
};

struct StatusBadgeVisual {
    Q_GADGET
    QML_VALUE_TYPE(statusBadgeVisual)
    Q_PROPERTY(QColor background MEMBER background)
    Q_PROPERTY(QColor foreground MEMBER foreground)
    Q_PROPERTY(QColor border MEMBER border)
public:
    QColor background, foreground, border;
    static StatusBadgeVisual fromAccentHex(quint32 argb, const QString& status, const AppThemeData& theme);
};

class StatusColorResolver {
public:
    // The default colours when there is no user palette.
    explicit StatusColorResolver(StatusColorPalette palette = StatusColorPalette::defaults())
        : palette_(std::move(palette)) {}
    StatusColorVisual resolve(const QString& status) const;
    StatusBadgeVisual resolveBadge(const AppThemeData& theme, const QString& status) const;

private:
    StatusColorPalette palette_;
};

}  // namespace corvane
