// The small label badge's size, measured the way its view lays out the
// label, so a list that computes row extents ahead gets the built size.
#pragma once

#include "presentation/theme/app_theme_data.h"

#include <QtCore/QObject>
#include <QtCore/QSizeF>
#include <QtQml/qqmlregistration.h>

namespace corvane {

class AppThemeState;

inline constexpr double kMetaBadgeHorizontalPadding = 7;
inline constexpr double kMetaBadgeVerticalPadding = 4;
inline constexpr double kMetaBadgeDecoratedRadius = 9;

// The theme's small label style, the badge's text.
const TextStyle& metaBadgeLabelStyle(const AppThemeData& theme);
// The label's width + 14 by its one-line height + 8.
QSizeF metaBadgeSize(const QString& label, const AppThemeData& theme, double textScale = 1.0);

// The same for the badge's view.
class MetaBadgeMetrics : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit MetaBadgeMetrics(QObject* parent = nullptr) : QObject(parent) {}
    Q_INVOKABLE QSizeF size(const QString& label, corvane::AppThemeState* theme) const;
    Q_INVOKABLE double fontSize(corvane::AppThemeState* theme) const;
    Q_INVOKABLE int fontWeight(corvane::AppThemeState* theme) const;
    Q_INVOKABLE double letterSpacing(corvane::AppThemeState* theme) const;
    // 0 when the style leaves the line height to the font.
    Q_INVOKABLE double lineHeight(corvane::AppThemeState* theme) const;
};

}  // namespace corvane
