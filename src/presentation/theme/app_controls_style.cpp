#include "presentation/theme/app_controls_style.h"

#include <QtQuickControls2/QQuickStyle>

namespace corvane {

void applyAppControlsStyle()
{
    // A style set in code wins over QT_QUICK_CONTROLS_STYLE, "-style" and a
    // qtquickcontrols2.conf, so the same binary looks the same on every start.
    // Qt refuses the call (with a warning) once Controls are loaded: once only.
    static const bool applied = [] {
        QQuickStyle::setStyle(QString::fromLatin1(kAppControlsStyle));
        return true;
    }();
    Q_UNUSED(applied);
}

}  // namespace corvane
