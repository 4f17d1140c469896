// A drag in the status colour picker with the workspace behind it: the real
// window over a library of a few hundred tasks, the colour page open, and a
// drag across the saturation/value square and along the hue bar. Each step
// is one mouse move: its event handling on the UI thread (the palette
// changes, every status colour binding of the window re-evaluates) and the
// time from the move to the next frame drawn. Prints figures; asserts nothing.
//
// Usage: corvane_status_color_bench [tasks] [steps]
// CORVANE_STATUS_COLOR_SHOTS=<folder> also saves the page after the drags in
// a light and a dark theme, wide and narrow (run under xvfb-run for real pixels).
#include "bench_support.h"
#include "app/app_scope.h"
#include "app/corvane_app_shell.h"
#include "app/qml_modules.h"
#include "app/workspace_scope.h"
#include "application/services/conversation_editor_service.h"
#include "application/services/status_color_settings_controller.h"
#include "infrastructure/storage/app_storage_layout_loader.h"
#include "presentation/screens/sidebar/workspace_sidebar_state.h"
#include "presentation/screens/sidebar/sidebar_conversation_list_state.h"
#include "presentation/screens/workspace/workspace_navigation_state.h"
#include "presentation/screens/workspace/workspace_screen_state.h"
#include "presentation/status_colors/status_color_settings_state.h"
#include "presentation/theme/app_theme_selection.h"

#include <qcoro/qcorotask.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtGui/QGuiApplication>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>
#include <QtTest/QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

using namespace corvane;
using bench::findItem;
using bench::idleUntil;
using bench::percentile;

namespace {

// Through the platform's input path, as the tests do, so the grab holds.
void send(QQuickView& view, QEvent::Type type, QPointF at)
{
    const QPoint point = at.toPoint();
    if (type == QEvent::MouseButtonPress) {
        QTest::mousePress(&view, Qt::LeftButton, {}, point);
    } else if (type == QEvent::MouseButtonRelease) {
        QTest::mouseRelease(&view, Qt::LeftButton, {}, point);
    } else {
        QTest::mouseMove(&view, point);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    const int taskCount = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    const int steps = argc > 2 ? std::max(10, std::atoi(argv[2])) : 200;

    QTemporaryDir home;
    bench::WorkspaceWindow window(home.path());
    QQuickView& view = window.view();
    AppScope& app = window.app();
    int frames = 0;
    QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&frames] { ++frames; });
    if (!window.start(QSize(1200, 800))) {
        return 1;
    }
    auto state = [&window] { return window.state(); };
    ConversationEditorService& editor = window.workspace().conversationEditorService();
    for (int i = 0; i < taskCount; ++i) {
        QCoro::waitFor(editor.createConversation(1 + i % 5));
    }
    idleUntil([&] { return state()->sidebar()->list()->taskCount() > 0; });
    auto frame = [&] {
        const int target = frames + 1;
        view.update();
        return idleUntil([&] { return frames >= target; });
    };
    frame();
    frame();

    state()->openStatusColorSettings();
    QQuickItem* square = nullptr;
    QQuickItem* bar = nullptr;
    idleUntil([&] {
        square = findItem(view.rootObject(), QStringLiteral("status-color-spectrum"));
        bar = findItem(view.rootObject(), QStringLiteral("status-color-hue-slider"));
        return square && bar && square->width() > 0;
    });
    frame();
    frame();
    StatusColorSettingsController& controller = *app.statusColorSettingsController();

    std::printf("Status colour picker drag over the workspace (%d tasks, 1200x800, %s)\n", taskCount,
                qPrintable(QGuiApplication::platformName()));
    for (QQuickItem* area : {square, bar}) {
        const bool onSquare = area == square;
        std::vector<double> handling;
        std::vector<double> toFrame;
        auto point = [&](int i) {
            const double t = double(i) / double(steps);
            // A loop around the square, or back and forth along the bar.
            const double x = onSquare ? 0.5 + 0.45 * std::cos(6.283 * t) : 0.02 + 0.96 * std::fabs(std::fmod(2 * t, 2.0) - 1.0);
            const double y = onSquare ? 0.5 + 0.45 * std::sin(6.283 * t) : 0.5;
            return area->mapToScene(QPointF(x * area->width(), y * area->height()));
        };
        send(view, QEvent::MouseButtonPress, point(0));
        frame();
        int changes = 0;
        const QMetaObject::Connection counting =
            QObject::connect(&controller, &StatusColorSettingsController::changed, [&changes] { ++changes; });
        for (int i = 1; i <= steps; ++i) {
            QElapsedTimer t;
            t.start();
            send(view, QEvent::MouseMove, point(i));
            handling.push_back(double(t.nsecsElapsed()) / 1e6);
            frame();
            toFrame.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        QObject::disconnect(counting);
        send(view, QEvent::MouseButtonRelease, point(steps));
        frame();
        std::printf("  %s: %d steps, %d palette changes\n"
                    "    move handled on the UI thread: median %.3f ms  p95 %.3f ms  max %.3f ms\n"
                    "    move to next frame drawn:      median %.3f ms  p95 %.3f ms  max %.3f ms (one frame = 16.7)\n",
                    onSquare ? "square" : "hue bar", steps, changes, percentile(handling, 0.5),
                    percentile(handling, 0.95), percentile(handling, 1.0), percentile(toFrame, 0.5),
                    percentile(toFrame, 0.95), percentile(toFrame, 1.0));
    }
    const QString shots = qEnvironmentVariable("CORVANE_STATUS_COLOR_SHOTS");
    if (!shots.isEmpty()) {
        const std::pair<AppThemeId, const char*> themes[] = {{AppThemeId::vibing, "light"}, {AppThemeId::neon, "dark"}};
        for (const auto& [id, name] : themes) {
            app.themeController().selectTheme(id);
            for (const int width : {1200, 700}) {
                view.resize(width, 900);
                QElapsedTimer settle;
                settle.start();
                // The theme change animates on frames.
                while (settle.elapsed() < 500) {
                    frame();
                }
                const QString file = QStringLiteral("%1/status-colors-%2-%3.png").arg(shots, QString::fromLatin1(name)).arg(width);
                view.grabWindow().save(file);
                std::printf("  saved %s\n", qPrintable(file));
            }
        }
    }
    return 0;
}
