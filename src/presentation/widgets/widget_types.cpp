/*
 * Makes the C++ widget classes and a list of QML files available under one module name, which has
 * to happen before QML that imports the module is loaded.
 */
#include "presentation/widgets/widget_types.h"

#include "app/theme/app_theme_state.h"
#include "presentation/status_colors/status_color_visuals.h"
#include "presentation/widgets/app_surface_painter.h"
#include "presentation/widgets/app_toast_controller.h"
#include "presentation/widgets/header_icon_painter.h"
#include "presentation/widgets/match_highlighted_text_item.h"
#include "presentation/widgets/outside_press_watcher.h"

#include <QtCore/QUrl>
#include <QtQml/qqml.h>

namespace corvane {

void registerWidgetQmlTypes()
{
    // Kept across calls, so a repeated call registers nothing twice.
    static bool done = false;
    if (done) return;
    done = true;
    const char* uri = "Corvane.Widgets";
    qmlRegisterType<AppSurfacePainter>(uri, 1, 0, "AppSurfacePainter");
    qmlRegisterType<MatchHighlightedTextItem>(uri, 1, 0, "MatchHighlightedText");
    qmlRegisterType<HeaderIconPainter>(uri, 1, 0, "HeaderIconPainter");
    qmlRegisterType<OutsidePressWatcher>(uri, 1, 0, "OutsidePressWatcher");
    qmlRegisterUncreatableType<AppToastTone>(uri, 1, 0, "AppToastTone", QStringLiteral("Enumeration"));
    // QML gets the same controller that C++ code falls back to, so toasts from both sides meet in
    // one place.
    qmlRegisterSingletonInstance<AppToastController>(uri, 1, 0, "AppToasts", &AppToastController::instance());
    // The type needs its own name beside the singleton, so that QML can declare properties of it;
    // creating one there fails with this message.
    qmlRegisterUncreatableType<AppToastController>(uri, 1, 0, "AppToastController", QStringLiteral("Use AppToasts"));
    qmlRegisterUncreatableType<AppThemeState>(uri, 1, 0, "AppThemeState", QStringLiteral("Made by the app scope"));
    qmlRegisterType<StatusColorVisuals>(uri, 1, 0, "StatusColorVisuals");
    for (const char* view : {"AppSurface", "AppToastCard", "AppToastIcon", "AppToastHost", "AppThemedBackground",
                             "AppSplitButtonSurface", "CorvaneHeaderIcon", "StatusBadge",
                             "OverflowAwareHighlightedText", "DismissibleSelectionArea"}) {
        // Each name serves twice: "StatusBadge" is both the QML type and the file StatusBadge.qml,
        // so renaming a file means changing the list too.
        qmlRegisterType(QUrl(QStringLiteral("qrc:/corvane/presentation/widgets/%1.qml").arg(QLatin1String(view))), uri, 1,
                        0, view);
    }
}

}  // namespace corvane
