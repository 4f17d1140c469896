// Renders every theme over the default wallpaper with its tokens, a toast,
// the status badges, the logo and a highlighted title into PNG files:
//   corvane_theme_gallery <output folder> [scale]
// Run it under a virtual display (xvfb-run) or with QT_QPA_PLATFORM=offscreen.
#include "presentation/theme/app_theme.h"
#include "presentation/theme/app_theme_state.h"
#include "presentation/status_colors/status_color_visuals.h"
#include "presentation/widgets/app_toast_controller.h"
#include "app/qml_modules.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtGui/QFont>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>

#include <cstdio>

using namespace corvane;

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output folder> [device pixel ratio]\n", argv[0]);
        return 2;
    }
    // Qt reads QT_SCALE_FACTOR while the application object is constructed, so it has to be in the
    // environment before the next line. Setting it later would leave the PNGs at the default pixel
    // ratio.
    if (argc > 2) qputenv("QT_SCALE_FACTOR", argv[2]);
    QGuiApplication app(argc, argv);
    QFont font;
    font.setFamilies({QStringLiteral("Inter"), QStringLiteral("DejaVu Sans")});
    QGuiApplication::setFont(font);
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(out.absolutePath());

    // These three outlive the view because locals are destroyed in reverse order. QML receives
    // plain pointers to them, so declaring them after the view would leave its bindings pointing
    // at dead objects during shutdown.
    AppThemeState theme;
    StatusColorVisuals statusColors;
    AppToastController toasts;
    QQuickView view;
    addAppQmlModule(*view.engine());
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    // Initial properties are applied when the root object is created, so they must be set before
    // setSource.
    view.setInitialProperties({{QStringLiteral("theme"), QVariant::fromValue<QObject*>(&theme)},
                               {QStringLiteral("statusColors"), QVariant::fromValue<QObject*>(&statusColors)},
                               {QStringLiteral("toasts"), QVariant::fromValue<QObject*>(&toasts)}});
    view.setSource(QUrl::fromLocalFile(QStringLiteral(CORVANE_GALLERY_QML)));
    // A local file loads synchronously, so the status is already final here. The rootObject()
    // calls below rely on this check.
    if (view.status() != QQuickView::Ready) {
        for (const auto& e : view.errors()) std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
        return 1;
    }
    view.resize(1280, 800);
    view.show();

    const QString wallpaper = AppBackgroundImageCatalog::of(AppBackgroundImageId::coralFlow).assetPath;
    for (const CorvaneThemeDefinition& definition : AppThemeCatalog::all()) {
        theme.setTheme(withAppBackgroundImageSelection(definition.themeData, wallpaper));
        view.rootObject()->setProperty("themeName", definition.displayName);
        toasts.show(QStringLiteral("Backup saved to Downloads/corvane-backup.zip"), 60000, AppToastTone::Success);
        // Let images decode and the toast's entry animation finish.
        QElapsedTimer wait;
        // There is no app.exec(), so this loop drives the event queue itself. Sleeping instead
        // would freeze decoding and animation. Ten themes would take at least 25 seconds.
        wait.start();
        while (wait.elapsed() < 2500) {
            app.processEvents(QEventLoop::AllEvents, 50);
        }
        const QString path = out.filePath(QStringLiteral("theme-%1.png").arg(appThemeIdName(definition.id)));
        // A failed save ends the run, but the PNGs written for earlier themes stay in the folder.
        if (!view.grabWindow().save(path)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("%s\n", qPrintable(path));
    }
    return 0;
}
