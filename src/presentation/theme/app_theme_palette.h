// The colours Quick Controls draw with, taken from the theme's roles: one
// mapping for every control of the shell, the drawer, the dialogs and the
// pickers, so that no control falls back to the style's light defaults.
#pragma once

#include "presentation/theme/app_theme_data.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtQml/qqmlregistration.h>

#include <utility>
#include <vector>

namespace corvane {

class AppThemeState;

// The palette roles by their QML names ("windowText"), in the order they are
// written, for the enabled state and for disabled controls.
struct AppControlColors {
    std::vector<std::pair<const char*, QColor>> enabled;
    std::vector<std::pair<const char*, QColor>> disabled;
    QColor of(const char* role) const;
};
AppControlColors appControlColors(const AppThemeData& theme);

// Writes the theme's control colours into the palette of `target` (an item,
// a popup's content or a window; a window also takes the scaffold colour as
// its own, so its first frame is the theme's) and follows theme changes:
//   AppThemePalette { target: screen; theme: screen.theme }
// Controls inherit an item's palette, but a popup's children do not inherit
// the window's: inside a popup, target the popup's content item.
class AppThemePalette : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvane::AppThemeState* theme READ theme WRITE setTheme NOTIFY changed)
    Q_PROPERTY(QObject* target READ target WRITE setTarget NOTIFY changed)

public:
    explicit AppThemePalette(QObject* parent = nullptr) : QObject(parent) {}

    AppThemeState* theme() const { return theme_; }
    void setTheme(AppThemeState* theme);
    QObject* target() const { return target_; }
    void setTarget(QObject* target);

signals:
    void changed();

private:
    void apply();

    QPointer<AppThemeState> theme_;
    QPointer<QObject> target_;
    QMetaObject::Connection themeChanged_;
};

}  // namespace corvane
