// A long session on the real workspace window, round after round, with the
// resident memory after each: write a long prompt and let it save, start a
// new task, switch between tasks, open and close the board and the drawer,
// resize, search, and every few rounds back the library up and import it.
// Prints RSS per round and the growth per 100 rounds after the first rounds
// (a least-squares slope), against the 5 MB target. Offscreen it draws with
// Qt's software renderer; under xvfb-run with QT_QPA_PLATFORM=xcb it draws
// with OpenGL (Mesa), which is where geometry held by the renderer shows.
//
// Usage: corvane_soak_bench [rounds] [backup every N rounds]
// To find what grows: CORVANE_SOAK_SKIP=write,board,... leaves steps out,
// CORVANE_SOAK_RELEASE=1 releases the window's cached graphics after each
// round, CORVANE_SOAK_TRIM=1 hands freed heap back to the system after each
// round (what is left is held, not free), CORVANE_SOAK_PROMPT_CHARS=n sets
// the long prompt's length (20,000), CORVANE_SOAK_EMPTY_COMPOSER=1 leaves the
// composer on a new, empty prompt after writing, CORVANE_SOAK_KEEP_TASKS=n
// deletes the oldest task beyond n (a library that does not grow),
// CORVANE_SOAK_STEP_TIMES=1 prints each step's time, CORVANE_SOAK_SHOTS=dir
// saves the workspace with the long prompt, the open board, the open drawer
// and the quick-search overlay in the first round as PNGs (to compare what is drawn before and
// after a change),
// CORVANE_SOAK_HELD_AT_EXIT=1 ends the process right after the figures
// without tearing anything down, so a heap profiler (heaptrack) reports as
// leaked exactly what the session still holds: compare a short and a long run.
#include "bench_support.h"
#include "app/app_scope.h"
#include "app/corvane_app_shell.h"
#include "app/qml_modules.h"
#include "app/workspace_scope.h"
#include "application/services/composer_text_controller.h"
#include "application/services/conversation_editor_service.h"
#include "application/services/text_editing_controller.h"
#include "application/services/workspace_quick_search_service.h"
#include "infrastructure/backup/app_data_backup_service.h"
#include "infrastructure/storage/app_storage_layout_loader.h"
#include "infrastructure/storage/app_storage_manager.h"
#include "presentation/kanban/workspace_board_state.h"
#include "presentation/screens/drawer/workspace_drawer_state.h"
#include "presentation/screens/pane/workspace_pane_state.h"
#include "presentation/screens/sidebar/sidebar_conversation_list_state.h"
#include "presentation/screens/sidebar/workspace_sidebar_state.h"
#include "presentation/screens/workspace/workspace_navigation_state.h"
#include "presentation/widgets/workspace_dialog_host.h"
#include "presentation/screens/workspace/workspace_quick_search_state.h"
#include "presentation/screens/workspace/workspace_screen_state.h"

#include <qcoro/qcorotask.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace corvane;
using bench::findItem;
using bench::idleUntil;

namespace {

constexpr double kTargetMbPer100 = 5;

double residentMb()
{
    const qint64 kib = bench::statusKiB("VmRSS:");
    return kib < 0 ? -1 : double(kib) / 1024.0;
}

// The heap's bytes in use (arenas and mapped blocks): what RSS shows without
// the noise of freed pages that glibc has or has not handed back yet. Under
// Mesa's software OpenGL the driver's buffers are on this heap too.
double heapInUseMb()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// A prompt of about `length` characters in lines of ordinary words; the seed
// shifts the words so no two prompts are the same text.
QString longText(int length, int seed)
{
    static const QStringList words = QStringLiteral(
        "refactor the parser so that each token keeps its source range and the error messages point at the "
        "offending column then add tests for unterminated strings nested comments and a file without newline")
                                         .split(QLatin1Char(' '));
    QString text = QStringLiteral("Round %1\n").arg(seed);
    for (int i = seed; text.size() < length; ++i) {
        text += words[i % words.size()];
        text += i % 13 == 12 ? QStringLiteral("\n") : i % 41 == 40 ? QStringLiteral("\n\t") : QStringLiteral(" ");
    }
    text.truncate(length);
    return text;
}

QCoro::Task<std::optional<QString>> answer(std::optional<QString> path)
{
    co_return path;
}

class Session {
public:
    Session(QString home, int backupEvery)
        : home_(std::move(home)), backupEvery_(backupEvery), window_(home_)
    {
        QDir().mkpath(home_ + QStringLiteral("/backups"));
        const QString backups = home_ + QStringLiteral("/backups");
        AppStorageManager::setDefaultFolderChooser(
            [backups](QString, std::optional<QString>) { return answer(backups); });
        AppDataBackupService::setDefaultFileChooser([this](FileTypeGroup, std::optional<QString>, QString) {
            return answer(lastArchive_.isEmpty() ? std::nullopt : std::optional<QString>(lastArchive_));
        });
        QObject::connect(&view_, &QQuickWindow::frameSwapped, &view_, [this] { ++frames_; });
    }

    bool start()
    {
        return window_.start(QSize(1200, 800)) && workspaceReady() && step("first task", [&] { return newTask(); });
    }

    // One round of the session; false when a step did not finish.
    bool round(int index)
    {
        return step("write", [&] { return writePrompts(index); }) && step("new task", [&] { return newTask(); }) &&
               step("switch", [&] { return switchTasks(index); }) && step("board", [&] { return openBoard(); }) &&
               step("drawer", [&] { return openDrawer(); }) && step("resize", [&] { return resize(index); }) &&
               step("search", [&] { return search(); }) &&
               (backupEvery_ <= 0 || index % backupEvery_ != backupEvery_ - 1 ||
                step("backup and import", [&] { return backupAndImport(); }));
    }

    void releaseResources()
    {
        view_.releaseResources();
        frames(1);
    }

private:
    WorkspaceScreenState* state() const
    {
        return window_.state();
    }
    ConversationEditorService& editor() const { return window_.workspace().conversationEditorService(); }

    static bool step(const char* name, const std::function<bool()>& run)
    {
        static const bool timed = qEnvironmentVariableIsSet("CORVANE_SOAK_STEP_TIMES");
        static const QStringList skipped = qEnvironmentVariable("CORVANE_SOAK_SKIP").split(QLatin1Char(','));
        if (skipped.contains(QLatin1String(name))) {
            return true;
        }
        QElapsedTimer timer;
        timer.start();
        const bool done = run();
        if (timed) {
            std::fprintf(stderr, "  %-18s %6lld ms\n", name, timer.elapsed());
        }
        if (done) {
            return true;
        }
        std::fprintf(stderr, "soak: the step \"%s\" did not finish\n", name);
        return false;
    }

    bool workspaceReady()
    {
        return idleUntil([&] {
            WorkspaceScreenState* s = state();
            return s != nullptr && s->navigation()->ready() && s->sidebar()->list()->hasRecords() &&
                   findItem(view_.rootObject(), QStringLiteral("workspaceMainShortcutScope")) != nullptr;
        }) && frames(2);
    }

    // Asks for frames and waits until that many more were drawn.
    bool frames(int count)
    {
        const int target = frames_ + count;
        return idleUntil([&] {
            view_.update();
            return frames_ >= target;
        });
    }

    void shoot(const QString& name)
    {
        static const QString folder = qEnvironmentVariable("CORVANE_SOAK_SHOTS");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            view_.grabWindow().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
        }
    }

    bool newTask()
    {
        const QString before = editor().selectedConversationId().value_or(QString());
        QCoro::waitFor(editor().createConversation(3));
        const QString now = editor().selectedConversationId().value_or(QString());
        if (now.isEmpty() || now == before) {
            return false;
        }
        tasks_.append(now);
        // A bounded library: the oldest task goes once there are more than asked.
        static const int keep = qEnvironmentVariableIntValue("CORVANE_SOAK_KEEP_TASKS");
        while (keep > 0 && tasks_.size() > keep) {
            QCoro::waitFor(editor().deleteConversation(tasks_.takeFirst()));
        }
        return frames(2);
    }

    // A long prompt set whole (a paste), a few keys typed after it, saved;
    // then a second prompt in the same task.
    bool writePrompts(int index)
    {
        ComposerTextController* composer = state()->pane()->composerController();
        static const int length = qEnvironmentVariableIntValue("CORVANE_SOAK_PROMPT_CHARS") > 0
                                      ? qEnvironmentVariableIntValue("CORVANE_SOAK_PROMPT_CHARS")
                                      : 20000;
        composer->setText(longText(length + (index % 5) * (length / 20), index));
        if (!frames(2)) {
            return false;
        }
        if (index == 0) {
            shoot(QStringLiteral("workspace"));
        }
        if (QQuickItem* input = findItem(view_.rootObject(), QStringLiteral("composerInput"))) {
            input->forceActiveFocus();
            composer->moveCaretTo(composer->text().size());
            for (QChar c : QStringLiteral(" and more")) {
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
                QCoreApplication::sendEvent(&view_, &press);
                QCoreApplication::sendEvent(&view_, &release);
            }
        }
        QCoro::waitFor(editor().flush());
        QCoro::waitFor(editor().startNewDialogInSelectedConversation());
        composer->setText(longText(length * 3 / 10, index + 7));
        QCoro::waitFor(editor().flush());
        if (qEnvironmentVariableIsSet("CORVANE_SOAK_EMPTY_COMPOSER")) {
            QCoro::waitFor(editor().startNewDialogInSelectedConversation());
        }
        return frames(2);
    }

    // Back to three earlier tasks, then to the newest.
    bool switchTasks(int index)
    {
        for (int i = 1; i <= 3 && i < tasks_.size(); ++i) {
            const QString& id = tasks_[(index * 7 + i * 3) % tasks_.size()];
            QCoro::waitFor(editor().selectConversation(id));
            if (!frames(2)) {
                return false;
            }
        }
        QCoro::waitFor(editor().selectConversation(tasks_.last()));
        return frames(2);
    }

    bool openBoard()
    {
        WorkspaceNavigationState* navigation = state()->navigation();
        navigation->openKanbanBoard();
        if (!idleUntil([&] { return navigation->showKanbanBoard() && !state()->board()->loading(); }) ||
            !frames(3)) {
            return false;
        }
        if (boardShots_++ == 0) {
            shoot(QStringLiteral("board"));
        }
        navigation->closeKanbanBoard();
        return idleUntil([&] { return !navigation->showKanbanBoard(); }) && frames(2);
    }

    bool openDrawer()
    {
        // The drawer is made the first time it opens.
        state()->navigation()->openNavigationDrawer();
        QObject* drawer = nullptr;
        if (!idleUntil([&] {
                drawer = view_.rootObject()->findChild<QObject*>(QStringLiteral("navigationDrawer"));
                return drawer != nullptr && drawer->property("progress").toDouble() >= 1.0;
            }) ||
            !frames(2)) {
            return false;
        }
        if (drawerShots_++ == 0) {
            shoot(QStringLiteral("drawer"));
        }
        state()->drawer()->closeDrawer();
        return idleUntil([&] { return !drawer->property("visible").toBool(); }) && frames(2);
    }

    bool resize(int index)
    {
        static const QSize sizes[] = {QSize(1600, 1000), QSize(900, 700), QSize(700, 900), QSize(1400, 900)};
        view_.resize(sizes[index % 4]);
        if (!frames(3)) {
            return false;
        }
        view_.resize(1200, 800);
        return frames(3);
    }

    bool search()
    {
        WorkspaceQuickSearchService& quick = state()->quickSearch()->service();
        quick.open();
        quick.queryController()->setText(QStringLiteral("parser"));
        if (!frames(3)) {
            return false;
        }
        quick.nextMatch();
        if (!frames(2)) {
            return false;
        }
        if (searchShots_++ == 0) {
            shoot(QStringLiteral("search"));
        }
        quick.queryController()->setText(QString());
        quick.close();
        return frames(2);
    }

    bool backupAndImport()
    {
        const QDir backups(home_ + QStringLiteral("/backups"));
        for (const QString& old : backups.entryList({QStringLiteral("*.zip")})) {
            QFile::remove(backups.filePath(old));
        }
        state()->drawer()->backupData();
        if (!idleUntil([&] { return !backups.entryList({QStringLiteral("*.zip")}).isEmpty(); }, 120000) ||
            !idleUntil([&] { return state()->drawer()->dataOperationMessage().isEmpty(); }, 120000)) {
            return false;
        }
        lastArchive_ = backups.filePath(backups.entryList({QStringLiteral("*.zip")}).first());
        const int generation = window_.shell().storageScopeGeneration();
        state()->drawer()->importBackup();
        const auto asked = [&] {
            WorkspaceDialogRequest* shown = state()->dialogs()->current();
            return shown && shown->dialogKey() == QStringLiteral("importBackupDialog");
        };
        if (!idleUntil(asked)) {
            return false;
        }
        state()->dialogs()->current()->pressButton(1);
        // The import reloads the library: a new workspace over the same tasks.
        return idleUntil([&] { return window_.shell().storageScopeGeneration() != generation; }, 120000) && workspaceReady() &&
               step("select after import", [&] {
                   QCoro::waitFor(editor().selectConversation(tasks_.last()));
                   return frames(2);
               });
    }

    QString home_;
    int backupEvery_;
    bench::WorkspaceWindow window_;
    QQuickView& view_ = window_.view();
    int frames_ = 0;
    int boardShots_ = 0;
    int drawerShots_ = 0;
    int searchShots_ = 0;
    QStringList tasks_;
    QString lastArchive_;
};

// Least-squares growth per round of the values.
double slope(const std::vector<double>& values)
{
    const double n = static_cast<double>(values.size());
    double sx = 0;
    double sy = 0;
    double sxx = 0;
    double sxy = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        sx += i;
        sy += values[i];
        sxx += double(i) * i;
        sxy += i * values[i];
    }
    const double d = n * sxx - sx * sx;
    return d == 0 ? 0 : (n * sxy - sx * sy) / d;
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
    const int backupEvery = argc > 2 ? std::atoi(argv[2]) : 25;
    // The settings, the log and the library live in a private home.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Corvane"));

    const QString platform = QGuiApplication::platformName();
    const bool releaseEachRound = qEnvironmentVariableIsSet("CORVANE_SOAK_RELEASE");
    const bool trimEachRound = qEnvironmentVariableIsSet("CORVANE_SOAK_TRIM");
    Session session(home.path(), backupEvery);
    const double startMb = residentMb();
    if (!session.start()) {
        return 1;
    }
    std::printf("soak on %s: %d rounds, backup and import every %d; RSS %.1f MB before the window, %.1f MB once "
                "the library shows\n",
                qPrintable(platform), rounds, backupEvery, startMb, residentMb());
    std::vector<double> rss;
    std::vector<double> heap;
    std::vector<double> trimWallNs;
    std::vector<double> trimCpuNs;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i) {
        if (!session.round(i)) {
            return 1;
        }
        if (releaseEachRound) {
            session.releaseResources();
        }
        if (trimEachRound) {
            const qint64 cpuBefore = bench::threadCpuNs();
            QElapsedTimer trimTimer;
            trimTimer.start();
            malloc_trim(0);
            trimWallNs.push_back(double(trimTimer.nsecsElapsed()));
            trimCpuNs.push_back(double(bench::threadCpuNs() - cpuBefore));
        }
        rss.push_back(residentMb());
        heap.push_back(heapInUseMb());
        std::printf("round %4d  RSS %7.1f MB  heap in use %7.1f MB  %6.1f s\n", i + 1, rss.back(), heap.back(),
                    timer.elapsed() / 1000.0);
        std::fflush(stdout);
    }
    // The first rounds fill caches (the QML components, the font glyphs, the
    // database pages): the slope is taken after them.
    const size_t warmUp = std::min<size_t>(rss.size() / 5, 20);
    const std::vector<double> settled(rss.begin() + warmUp, rss.end());
    const double per100 = slope(settled) * 100;
    // The second half alone: where a long warm-up (the OpenGL path's) has ended.
    const std::vector<double> lastHalf(rss.begin() + rss.size() / 2, rss.end());
    const double lastHalfPer100 = slope(lastHalf) * 100;
    std::printf("\nsoak on %-10s first round %7.1f MB, last %7.1f MB; after round %zu: %+.2f MB per 100 rounds "
                "(target < %.0f: %s); second half: %+.2f MB per 100 rounds\n",
                qPrintable(platform), rss.front(), rss.back(), warmUp, per100, kTargetMbPer100,
                per100 < kTargetMbPer100 ? "ok" : "MISSED", lastHalfPer100);
    const std::vector<double> settledHeap(heap.begin() + warmUp, heap.end());
    const std::vector<double> lastHalfHeap(heap.begin() + heap.size() / 2, heap.end());
    std::printf("heap in use on %-10s first round %7.1f MB, last %7.1f MB; after round %zu: %+.2f MB per 100 rounds; "
                "second half: %+.2f MB per 100 rounds\n",
                qPrintable(platform), heap.front(), heap.back(), warmUp, slope(settledHeap) * 100,
                slope(lastHalfHeap) * 100);
    if (!trimWallNs.empty()) {
        // What handing the freed heap back costs the UI thread, each time.
        std::sort(trimWallNs.begin(), trimWallNs.end());
        std::sort(trimCpuNs.begin(), trimCpuNs.end());
        std::printf("heap trim after each round: median %.2f ms (UI thread CPU %.2f ms), longest %.2f ms (CPU %.2f "
                    "ms)\n",
                    trimWallNs[trimWallNs.size() / 2] / 1e6, trimCpuNs[trimCpuNs.size() / 2] / 1e6,
                    trimWallNs.back() / 1e6, trimCpuNs.back() / 1e6);
    }
    if (qEnvironmentVariableIsSet("CORVANE_SOAK_HELD_AT_EXIT")) {
        std::fflush(nullptr);
        std::_Exit(0);
    }
    return 0;
}
