// The navigation drawer on the real workspace window over a library of a few
// hundred tasks in a temporary folder:
// - Control+U to the drawer's first painted frame;
// - a press on the wallpaper row to the menu's first painted frame, then the
//   thumbnails filling in as the loader thread decodes them (the first
//   opening decodes, later ones find them kept), and the memory the 38
//   decoded thumbnails hold;
// - a theme chosen in the theme menu to the re-themed window: the UI
//   thread's busy time from the press until the 180 ms blend has run out;
// - the sync button turning: the UI thread's busy time per frame drawn.
// "Painted" is the frame swapped after one whose scene graph held the item.
// Busy time is the UI thread's CPU time; with the basic render loop
// (offscreen, software) it includes the drawing, which the threaded loop
// does on its own thread.
// Prints figures; asserts nothing.
//
// Usage: corvane_drawer_bench [tasks] [rounds]
#include "bench_support.h"
#include "app/app_scope.h"
#include "app/corvane_app_shell.h"
#include "app/qml_modules.h"
#include "app/workspace_scope.h"
#include "application/services/conversation_editor_service.h"
#include "application/sync_orchestration/sync_activity_controller.h"
#include "presentation/screens/drawer/workspace_drawer_state.h"
#include "presentation/screens/sidebar/sidebar_conversation_list_state.h"
#include "presentation/screens/sidebar/workspace_sidebar_state.h"
#include "presentation/screens/workspace/workspace_navigation_state.h"
#include "presentation/screens/workspace/workspace_screen_state.h"
#include "presentation/theme/app_theme_selection.h"
#include "presentation/theme/app_theme_state.h"
#include "presentation/widgets/background_image_dropdown_menu.h"
#include "presentation/widgets/workspace_menu_host.h"
#include "infrastructure/storage/app_storage_layout_loader.h"

#include <qcoro/qcorotask.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtCore/QEventLoop>
#include <QtGui/QGuiApplication>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>
#include <QtTest/QTest>

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

using namespace corvane;
using bench::findItem;
using bench::idleUntil;
using bench::percentile;
using bench::wait;

namespace {

void require(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "%s did not happen\n", what);
        std::exit(1);
    }
}

// Runs the event loop, sleeping while there is nothing to do (a polling loop
// would add its own CPU time to the UI thread's), until done() holds or the
// time is up.
bool runUntil(const std::function<bool()>& done, int timeoutMs)
{
    QEventLoop loop;
    QElapsedTimer elapsed;
    elapsed.start();
    bool ok = done();
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        ok = done();
        if (ok || elapsed.elapsed() > timeoutMs) {
            loop.quit();
        }
    });
    if (!ok) {
        poll.start();
        loop.exec();
    }
    return ok;
}

// Times from a start to the swap of the first frame whose scene held what
// the probe looks for (checked while the UI thread is blocked for the sync).
class FrameProbe {
public:
    explicit FrameProbe(QQuickWindow& window)
    {
        QObject::connect(&window, &QQuickWindow::beforeSynchronizing, &window, [this] {
            if (probe_ && !inFrame_ && probe_()) {
                inFrame_ = true;
            }
        }, Qt::DirectConnection);
        QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [this] {
            ++frames_;
            if (inFrame_ && swappedNs_.load() < 0) {
                swappedNs_ = timer_.nsecsElapsed();
            }
        }, Qt::DirectConnection);
    }
    void arm(std::function<bool()> probe)
    {
        inFrame_ = false;
        swappedNs_ = -1;
        probe_ = std::move(probe);
        timer_.start();
    }
    // Milliseconds from arm() to that frame's swap; none on a time-out.
    std::optional<double> wait(int timeoutMs = 20000)
    {
        const bool seen = idleUntil([this] { return swappedNs_.load() >= 0; }, timeoutMs);
        probe_ = nullptr;
        if (!seen) {
            return std::nullopt;
        }
        return double(swappedNs_.load()) / 1e6;
    }
    int frames() const { return frames_.load(); }

private:
    std::function<bool()> probe_;
    bool inFrame_ = false;
    QElapsedTimer timer_;
    std::atomic<qint64> swappedNs_{-1};
    std::atomic<int> frames_{0};
};

void printFigure(const char* label, const std::vector<double>& values, double target)
{
    std::printf("  %-58s median %8.2f ms  p95 %8.2f ms  (target < %.0f ms, %zu runs)\n", label, percentile(values, 0.5),
                percentile(values, 0.95), target, values.size());
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    const int taskCount = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    const int rounds = argc > 2 ? std::max(3, std::atoi(argv[2])) : 20;

    QTemporaryDir home;
    bench::WorkspaceWindow window(home.path());
    QQuickView& view = window.view();
    AppScope& app = window.app();
    FrameProbe probe(view);
    // The UI thread's own CPU time: the work it did, not the time it slept.
    const bench::ThreadCpuClock busy;
    require(window.start(QSize(1200, 800)), "the workspace's start");
    auto state = [&window] { return window.state(); };
    ConversationEditorService& editor = window.workspace().conversationEditorService();
    for (int i = 0; i < taskCount; ++i) {
        wait(editor.createConversation(1 + i % 5), "creating a task");
    }
    require(idleUntil([&] { return state()->sidebar()->list()->taskCount() > 0; }), "the task list");
    auto frame = [&] {
        const int target = probe.frames() + 1;
        view.update();
        return idleUntil([&] { return probe.frames() >= target; });
    };
    // Lets animations run out: frames until nothing asks for another.
    auto settle = [&](int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            frame();
        }
    };
    auto shows = [&](const char* name) {
        QQuickItem* item = findItem(view.contentItem(), QString::fromLatin1(name));
        return item && item->isVisible() && item->width() > 0;
    };
    auto click = [&](const char* name) {
        QQuickItem* item = findItem(view.contentItem(), QString::fromLatin1(name));
        require(item != nullptr, name);
        QTest::mouseClick(&view, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    };
    // The menu's thumbnails that show their picture, and how many there are.
    auto thumbnailsShown = [&](int& total) {
        total = 0;
        int shown = 0;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->objectName() == QLatin1String("wallpaperSwatchImage")) {
                ++total;
                shown += item->property("status").toInt() == 1 ? 1 : 0;
            }
            for (QQuickItem* child : item->childItems()) {
                walk(child);
            }
        };
        if (QQuickItem* menu = findItem(view.contentItem(), QStringLiteral("drawerBackgroundImageMenu"))) {
            walk(menu);
        }
        return shown;
    };
    WorkspaceDrawerState* drawer = state()->drawer();
    WorkspaceMenuHost* menus = state()->menus();
    auto menuOpen = [&] { return menus->current() != nullptr; };
    auto openDrawer = [&] {
        QTest::keyClick(&view, Qt::Key_U, Qt::ControlModifier);
        require(idleUntil([&] { return drawer->isOpen() && shows("drawerShortcutsHintCard"); }), "the drawer's opening");
        settle(400);
    };
    auto closeMenu = [&] {
        QTest::keyClick(&view, Qt::Key_Escape);
        require(idleUntil([&] { return !menuOpen(); }), "the menu's closing");
        frame();
    };
    settle(300);

    std::printf("Navigation drawer on the workspace (%d tasks, 1200x800, %s, %s render loop)\n", taskCount,
                qPrintable(QGuiApplication::platformName()),
                qEnvironmentVariableIsEmpty("QSG_RENDER_LOOP") ? "default" : qPrintable(qEnvironmentVariable("QSG_RENDER_LOOP")));

    // Control+U to the drawer's first painted frame.
    {
        std::vector<double> toFrame;
        std::vector<double> handling;
        for (int i = 0; i < rounds; ++i) {
            probe.arm([&] { return shows("navigationDrawerPanel"); });
            QElapsedTimer t;
            t.start();
            QTest::keyClick(&view, Qt::Key_U, Qt::ControlModifier);
            handling.push_back(double(t.nsecsElapsed()) / 1e6);
            const std::optional<double> ms = probe.wait();
            require(ms.has_value(), "the drawer's first frame");
            if (i == 0) {
                std::printf("  Control+U, first opening (views built): handled %.2f ms, first painted frame %.2f ms\n",
                            handling.back(), *ms);
                handling.pop_back();
            } else {
                toFrame.push_back(*ms);
            }
            settle(400);
            QTest::keyClick(&view, Qt::Key_Escape);
            require(idleUntil([&] { return !drawer->isOpen() && !shows("navigationDrawerPanel"); }), "the drawer's closing");
            settle(100);
        }
        printFigure("Control+U handled on the UI thread", handling, 50);
        printFigure("Control+U to the drawer's first painted frame", toFrame, 50);
    }

    // The wallpaper menu: first painted frame, the thumbnails filling in, memory.
    openDrawer();
    WallpaperThumbnailCache& thumbnails = WallpaperThumbnailCache::instance();
    {
        std::vector<double> toFrame;
        std::optional<double> coldFrame;
        std::optional<double> coldFilled;
        std::vector<double> warmFilled;
        for (int i = 0; i < rounds; ++i) {
            probe.arm([&] { return shows("drawerBackgroundImageMenu"); });
            QElapsedTimer t;
            t.start();
            click("drawerBackgroundImageMenuButton");
            const std::optional<double> ms = probe.wait();
            if (!ms) {
                QQuickItem* row = findItem(view.contentItem(), QStringLiteral("drawerBackgroundImageMenuButton"));
                std::fprintf(stderr, "menu open %d, row at %s, current %s\n", menuOpen(),
                             qPrintable(QDebug::toString(row->mapRectToScene(QRectF(0, 0, row->width(), row->height())))),
                             menus->current() ? qPrintable(menus->current()->menuKey()) : "-");
            }
            require(ms.has_value(), "the wallpaper menu's first frame");
            // The open section's rows (Abstract, 28, with the first wallpaper chosen).
            require(idleUntil([&] {
                        int total = 0;
                        return thumbnailsShown(total) == total && total >= 10;
                    }),
                    "the thumbnails");
            // The last one shown: the frame after the loader handed it over.
            frame();
            const double filled = double(t.nsecsElapsed()) / 1e6;
            if (i == 0) {
                coldFrame = ms;
                coldFilled = filled;
            } else {
                toFrame.push_back(*ms);
                warmFilled.push_back(filled);
            }
            closeMenu();
            settle(100);
        }
        std::printf("  wallpaper menu, first opening (thumbnails decoded): first frame %.2f ms, filled in %.2f ms\n",
                    coldFrame.value_or(-1), coldFilled.value_or(-1));
        printFigure("wallpaper menu press to its first painted frame", toFrame, 50);
        printFigure("wallpaper menu press to its thumbnails shown (kept)", warmFilled, 50);

        click("drawerBackgroundImageMenuButton");
        require(idleUntil(menuOpen), "the wallpaper menu");
        auto* request = qobject_cast<BackgroundImageMenuRequest*>(menus->current());
        require(request != nullptr, "the wallpaper menu's request");
        request->toggleSection(QStringLiteral("nature"));
        require(idleUntil([&] {
                    int total = 0;
                    return thumbnailsShown(total) == 38 && total == 38;
                }),
                "all 38 thumbnails");
        std::printf("  the %d decoded thumbnails kept hold %.1f KB (target < 10 MB for 38)\n", thumbnails.count(),
                    double(thumbnails.bytes()) / 1024.0);
        closeMenu();
        settle(100);
    }

    // A theme chosen in the menu to the re-themed window.
    {
        AppThemeState* theme = app.themeState();
        qint64 lastChangeMs = 0;
        int changes = 0;
        QElapsedTimer clock;
        clock.start();
        QObject::connect(theme, &AppThemeState::changed, [&] {
            lastChangeMs = clock.elapsed();
            ++changes;
        });
        std::vector<double> work;
        std::vector<double> blendFrames;
        const char* slugs[] = {"lumen", "neon", "vibing", "aurora"};
        for (int i = 0; i < rounds; ++i) {
            click("drawerThemeMenuButton");
            require(idleUntil([&] { return menuOpen() && shows("drawerThemeMenu"); }), "the theme menu");
            settle(100);
            const QString row = QStringLiteral("drawerThemeMenuItem-") + QLatin1String(slugs[i % 4]);
            QQuickItem* item = findItem(view.contentItem(), row);
            require(item != nullptr, "the theme row");
            const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
            changes = 0;
            const int framesBefore = probe.frames();
            const double busyBefore = busy.ms();
            QTest::mouseClick(&view, Qt::LeftButton, {}, at);
            // The blend is done when no change came for a while.
            require(runUntil([&] { return changes > 0 && !menuOpen() && clock.elapsed() - lastChangeMs > 120; }, 20000),
                    "the re-themed window");
            // The stretch of quiet after the blend costs (next to) nothing.
            work.push_back(busy.ms() - busyBefore);
            blendFrames.push_back(probe.frames() - framesBefore);
        }
        printFigure("theme chosen to re-themed window: UI-thread busy time", work, 100);
        std::printf("  %-58s median %8.0f\n", "  frames drawn meanwhile (blend 180 ms, then idle)", percentile(blendFrames, 0.5));
    }
    QTest::keyClick(&view, Qt::Key_Escape);
    require(idleUntil([&] { return !drawer->isOpen(); }), "the drawer's closing");
    settle(300);

    // The sync button turning while a run is in flight.
    {
        require(shows("workspaceSidebarSyncNowButton"), "the sync button");
        SyncActivityController* activity = state()->syncActivity();
        auto measure = [&](int ms) {
            const int framesBefore = probe.frames();
            const double busyBefore = busy.ms();
            QElapsedTimer t;
            t.start();
            runUntil([&] { return t.elapsed() >= ms; }, ms + 1000);
            const int frames = probe.frames() - framesBefore;
            return std::pair<double, int>((busy.ms() - busyBefore) / std::max(1, frames), frames);
        };
        SyncRunTicket run = activity->begin();
        settle(200);
        const auto [perFrame, frames] = measure(2000);
        run.end();
        settle(300);
        std::printf("  %-58s %8.3f ms per frame over %d frames in 2 s (target < 1 ms)\n",
                    "sync button turning: UI-thread busy time", perFrame, frames);
    }
    return 0;
}
