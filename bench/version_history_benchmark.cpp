// The version history of a prompt with 200 saved versions, from the command
// that opens it to the first painted frame that shows its entries: the
// watched read on the database worker, the list model's fill, the sheet and
// the rows the list builds. Real library file, the real dialog layer in a
// window. Prints the median and p95 of repeated openings; asserts nothing.
#include "bench_support.h"
#include "app/qml_modules.h"
#include "core/utils/detached_task.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/database/app_database_tables.h"
#include "infrastructure/repositories/dialog_version_repository.h"
#include "infrastructure/repositories/project_repository.h"
#include "presentation/theme/app_theme_state.h"
#include "presentation/widgets/version_history_sheet.h"
#include "presentation/widgets/workspace_dialog_host.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace corvane;

namespace {

// Seeds one prompt in a temporary library, loads a small QML harness, then opens and dismisses the
// version history sheet once per round. Everything is driven from the main thread: the sheet's
// task runs detached while the loop pumps events and polls the item tree for the newest entry. A
// round yields a wall time and a CPU time, or nothing if it times out. The samples are reduced to
// percentiles at the end.
constexpr int kVersions = 200;
constexpr int kRounds = 30;

// Both properties are required, so the view must receive host and theme as initial properties when
// it loads this text.
const char* kHarness = R"(
import QtQuick
import Corvane.App
Item {
    id: root
    required property WorkspaceDialogHost host
    required property AppThemeState theme
    WorkspaceDialogLayer { anchors.fill: parent; host: root.host; theme: root.theme }
}
)";

template <typename T>
T awaitTask(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// Searches depth first through childItems, the visual tree, because list delegates need not be
// QObject children of the items that show them. The first match wins; a null root or a missing
// name gives null.
QQuickItem* findNamed(QQuickItem* root, const QString& name)
{
    if (!root) {
        return nullptr;
    }
    if (root->objectName() == name) {
        return root;
    }
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findNamed(child, name)) {
            return found;
        }
    }
    return nullptr;
}

// Picks the nearest rank without interpolating. With 30 samples, 0.5 gives index 15, the upper of
// the two middle values, and 0.95 gives index 28, the second largest. The vector is taken by
// value, so sorting leaves the caller's order alone.
double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // Declared before the database, so the folder is removed only after the database object is
    // gone.
    QTemporaryDir dir;
    AppDatabase db(dir.filePath(QStringLiteral("library.sqlite")));
    awaitTask(db.ready());
    const QString body = QStringLiteral("Refactor the parser so that every token keeps its source span. ").repeated(8);
    auto fill = [body](SqlConnection& c) {
        const qint64 t = 1'700'000'000'000;
        c.insert(ConversationsCompanion::insert(QStringLiteral("task"), ProjectRepository::defaultProjectId(), t, t, t));
        c.insert(DialogsCompanion::insert(QStringLiteral("prompt"), QStringLiteral("task"), t, t));
        // Versions count upward one minute apart, odd ones as manual saves and even ones as
        // autosaves. Version 200 is therefore an autosave stamped 200 minutes after t.
        for (int v = 1; v <= kVersions; ++v) {
            c.insert(DialogVersionsCompanion::insert(QStringLiteral("v%1").arg(v), QStringLiteral("prompt"), v,
                                                     QStringLiteral("Version %1. ").arg(v) + body,
                                                     v % 2 ? QStringLiteral("MANUAL_SAVE_VERSION")
                                                           : QStringLiteral("AUTOSAVE"),
                                                     t + v * 60'000));
        }
    };
    awaitTask(db.transaction(fill));
    DialogVersionRepository versions(db);

    // Host and theme are declared before the view that points at them, so they are destroyed after
    // it.
    WorkspaceDialogHost host;
    AppThemeState theme;
    QFile file(dir.filePath(QStringLiteral("Harness.qml")));
    file.open(QIODevice::WriteOnly);
    file.write(kHarness);
    file.close();
    QQuickView view;
    if (!bench::loadView(view, QUrl::fromLocalFile(file.fileName()),
                         {{QStringLiteral("host"), QVariant::fromValue<QObject*>(&host)},
                          {QStringLiteral("theme"), QVariant::fromValue<QObject*>(&theme)}},
                         QSize(1200, 800))) {
        return 1;
    }

    std::vector<double> painted;
    std::vector<double> paintedCpu;
    int shownRows = 0;
    for (int round = 0; round < kRounds; ++round) {
        bool swapped = false;
        // With the view as context, the flag is set on the view's own thread, even when a render
        // thread emits the signal.
        const QMetaObject::Connection frames =
            QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] { swapped = true; });
        QElapsedTimer timer;
        timer.start();
        const qint64 cpuBefore = bench::threadCpuNs();
        runDetached(showVersionHistorySheet(&host, versions.watchVersions(QStringLiteral("prompt"))),
                    QStringLiteral("version history"));
        // Painted: a frame swapped after the newest entry exists in the sheet.
        double at = -1;
        while (timer.elapsed() < 10'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // The sheet lives in the window's overlay, under the content item.
            QQuickItem* newest = findNamed(view.contentItem(), QStringLiteral("versionHistoryEntry-%1").arg(kVersions));
            if (newest && newest->isVisible()) {
                // The first sighting only arms the check: clearing the flag discards frames
                // swapped before the entry existed, and a later pass takes the sample once a new
                // swap arrives.
                if (at < 0) {
                    swapped = false;
                    at = 0;
                } else if (swapped) {
                    painted.push_back(double(timer.nsecsElapsed()) / 1e6);
                    paintedCpu.push_back(double(bench::threadCpuNs() - cpuBefore) / 1e6);
                    break;
                }
            }
        }
        QObject::disconnect(frames);
        // Read after the sample is taken, so this second tree walk adds nothing to the measured
        // time.
        if (QQuickItem* list = findNamed(view.contentItem(), QStringLiteral("versionHistoryList"))) {
            shownRows = list->property("count").toInt();
        }
        host.dismissCurrent();
        // Gives the dismissed sheet time to leave the tree; an old entry still there would match
        // at once in the next round.
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
    // Also keeps min_element below from dereferencing the end of an empty vector.
    if (painted.empty()) {
        std::fprintf(stderr, "the sheet never showed its entries\n");
        return 1;
    }
    std::printf("version history, %d versions (%d rows in the list): open to painted median %.1f ms, p95 %.1f ms, "
                "min %.1f ms over %zu openings (budget 50 ms); the UI thread's CPU time in it median %.1f ms, p95 %.1f ms\n",
                kVersions, shownRows, percentile(painted, 0.5), percentile(painted, 0.95),
                *std::min_element(painted.begin(), painted.end()), painted.size(), percentile(paintedCpu, 0.5),
                percentile(paintedCpu, 0.95));
    return 0;
}
