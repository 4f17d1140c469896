// Two libraries of one account against the test cloud peer on loopback, on
// the real clock and timers, as a person uses two computers: they type into
// prompts in bursts with pauses, now and then start or rename a task, and
// every minute or two move to the other computer (it becomes active, the one
// left becomes inactive). Nothing presses "Sync now": the auto-sync
// dispatcher and the lifecycle bridge do all the syncing. Then both stay
// open, signed in and idle.
//
// Prints, for each route, the requests per minute while editing and while
// idle (from the peer's request meter), the process's CPU time while idle,
// and the resident memory every 30 s with its least-squares slope (the goal
// is flat). The peer runs in this process: it does nothing while nobody asks
// it anything, so the idle CPU time is the app's.
// Not a Google Benchmark: one run takes minutes and is measured once.
//
// Usage: corvane_sync_soak_bench [editing minutes = 10] [idle minutes = 5]
#include "app/app_scope.h"
#include "app/storage_scope.h"
#include "app/workspace_scope.h"
#include "application/services/app_lifecycle_events.h"
#include "application/services/composer_text_controller.h"
#include "application/services/conversation_editor_service.h"
#include "application/sync_orchestration/auth_session_manager.h"
#include "application/sync_orchestration/foreground_pull_lifecycle_bridge.h"
#include "application/sync_orchestration/local_foreground_auto_sync_dispatcher.h"
#include "application/sync_orchestration/sync_orchestrator.h"
#include "bench_support.h"
#include "core/utils/app_logger.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/repositories/sync/pending_mutation_repository.h"
#include "support/cloud_peer/cloud_peer.h"
#include "support/in_memory_secure_value_store.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>

#include <sys/resource.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <vector>

using namespace corvane;

namespace {

const QString kEmail = QStringLiteral("soak@example.com");
const QString kPassword = QStringLiteral("soak bench password");
constexpr qint64 kSampleEveryMs = 30'000;

// One computer: its own preferences (so its own device id), secrets, library
// and workspace, on the real clock and timers.
struct Library {
    QString name;
    testing::InMemorySecureValueStore secrets;
    std::unique_ptr<AppScope> app;
    std::unique_ptr<StorageScope> storage;
    std::unique_ptr<WorkspaceScope> workspace;
    std::vector<QString> tasks;
    QString text;

    ConversationEditorService& editor() { return workspace->conversationEditorService(); }
    void lifecycle(AppLifecycleState state) { emit app->lifecycleEvents().stateChanged(state); }
};

qint64 processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (qint64(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

struct Sample {
    double minute = 0;
    double residentMb = 0;
};

// Runs the event loop for `ms` of real time (the timers of both libraries
// fire meanwhile), sampling the resident memory on the way.
class Session {
public:
    explicit Session(std::vector<Sample>& samples) : samples_(samples) { started_.start(); }

    void pump(qint64 ms)
    {
        QEventLoop loop;
        QTimer::singleShot(int(ms), &loop, &QEventLoop::quit);
        loop.exec();
        if (started_.elapsed() >= nextSampleMs_) {
            samples_.push_back({double(started_.elapsed()) / 60'000.0, double(bench::rssKiB()) / 1024.0});
            nextSampleMs_ += kSampleEveryMs;
        }
    }
    qint64 elapsedMs() const { return started_.elapsed(); }

private:
    std::vector<Sample>& samples_;
    QElapsedTimer started_;
    qint64 nextSampleMs_ = 0;
};

// Least-squares slope of the samples from `fromMinute` on, in MB per 10 minutes.
double slopePer10Minutes(const std::vector<Sample>& samples, double fromMinute, double toMinute)
{
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const Sample& s : samples) {
        if (s.minute < fromMinute || s.minute > toMinute) {
            continue;
        }
        n += 1;
        sx += s.minute;
        sy += s.residentMb;
        sxx += s.minute * s.minute;
        sxy += s.minute * s.residentMb;
    }
    const double d = n * sxx - sx * sx;
    return n < 3 || d == 0 ? 0 : 10 * (n * sxy - sx * sy) / d;
}

qint64 waitingRows(Library& library)
{
    return bench::wait(library.storage->database().execute(&PendingMutationRepository::countPendingOutboxMutations),
                       "outbox count");
}

std::vector<QString> taskIds(Library& library)
{
    auto read = [](SqlConnection& c) {
        std::vector<QString> ids;
        for (const SqlRow& row : c.select(QStringLiteral("SELECT id FROM conversations ORDER BY created_at"))) {
            ids.push_back(row.text(QStringLiteral("id")));
        }
        return ids;
    };
    return bench::wait(library.storage->database().execute(read), "task ids");
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Corvane"));
    const double editingMinutes = argc > 1 ? QString::fromLocal8Bit(argv[1]).toDouble() : 10;
    const double idleMinutes = argc > 2 ? QString::fromLocal8Bit(argv[2]).toDouble() : 5;

    QTemporaryDir dir;
    testing::CloudPeer peer;
    peer.start();
    peer.addVerifiedAccount(kEmail, kPassword);
    AppLogger logger([] { return nullptr; }, Clock::system(), [](const QString&) {});

    std::vector<std::unique_ptr<Library>> libraries;
    for (const char* name : {"laptop", "desktop"}) {
        auto library = std::make_unique<Library>();
        library->name = QString::fromLatin1(name);
        const QString folder = dir.filePath(library->name);
        QDir().mkpath(folder + QStringLiteral("/library"));
        library->app = std::make_unique<AppScope>(folder + QStringLiteral("/preferences.json"));
        library->app->setSecureValueStore(library->secrets);
        library->app->setLogger(logger);
        library->storage = std::make_unique<StorageScope>(*library->app, AppStorageLayout(folder + QStringLiteral("/library")),
                                                          0, nullptr, peer.endpointSettings());
        bench::wait(library->storage->authSessionManager().login(kEmail, kPassword), "sign-in");
        bench::wait(library->storage->syncOrchestrator().run({.trigger = SyncOrchestratorTrigger::postAuth}),
                    "first sync");
        library->workspace = std::make_unique<WorkspaceScope>(*library->storage);
        bench::wait(library->editor().initialize(), "editor");
        // As the workspace screen does: the dispatcher and the bridge (its start-up run follows the first frame).
        library->workspace->foregroundAutoSyncDispatcher();
        if (!library->workspace->foregroundPullLifecycleBridge()) {
            bench::failWith("lifecycle bridge", QStringLiteral("no push address"));
        }
        libraries.push_back(std::move(library));
    }

    std::vector<Sample> samples;
    Session session(samples);
    session.pump(2'000);
    peer.clearMeter();
    const qint64 editingStartedAt = QDateTime::currentMSecsSinceEpoch();

    // The script: a seeded person at one computer at a time.
    std::mt19937 random(37);
    const auto between = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    size_t active = 0;
    libraries[0]->lifecycle(AppLifecycleState::resumed);
    qint64 switchAtMs = session.elapsedMs() + between(60, 120) * 1000;
    int keystrokes = 0;
    int pauses = 0;
    int switches = 0;
    const qint64 editingMs = qint64(editingMinutes * 60'000);
    while (session.elapsedMs() < editingMs) {
        Library& here = *libraries[active];
        ConversationEditorService& editor = here.editor();
        const int choice = between(0, 99);
        if (here.tasks.empty() || choice < 12) {
            bench::wait(editor.createConversation(3), "new task");
            here.tasks.push_back(editor.selectedConversationId().value_or(QString()));
            here.text.clear();
        } else if (choice < 20) {
            const QString task = here.tasks[size_t(between(0, int(here.tasks.size()) - 1))];
            bench::wait(editor.renameConversation(task, QStringLiteral("Task %1").arg(between(1, 1'000'000))),
                        "rename");
        } else if (choice < 30) {
            // Another task, or one the other computer made and this one has pulled since.
            const QString task = here.tasks[size_t(between(0, int(here.tasks.size()) - 1))];
            bench::wait(editor.selectConversation(task), "select");
            here.text = editor.composerController()->text();
        }
        // A sentence typed at a person's pace, then a pause to think.
        const int length = between(20, 90);
        for (int k = 0; k < length && session.elapsedMs() < editingMs; ++k) {
            here.text += QChar(k % 7 == 6 ? ' ' : QChar(u'a' + between(0, 25)));
            editor.composerController()->setText(here.text);
            ++keystrokes;
            session.pump(between(90, 260));
        }
        ++pauses;
        session.pump(qint64(between(4, 25)) * 1000);
        if (session.elapsedMs() >= switchAtMs) {
            // Over to the other computer: this one goes to the background, that one comes forward.
            here.lifecycle(AppLifecycleState::inactive);
            active = 1 - active;
            libraries[active]->lifecycle(AppLifecycleState::resumed);
            ++switches;
            switchAtMs = session.elapsedMs() + between(60, 120) * 1000;
            session.pump(2'000);
            // What the person can pick from there: its tasks, with those the resume run brought in.
            libraries[active]->tasks = taskIds(*libraries[active]);
        }
    }
    // The last edits leave after their debounce; each computer is looked at once more.
    session.pump(5'000);
    for (auto& library : libraries) {
        library->lifecycle(AppLifecycleState::inactive);
    }
    session.pump(61'000);
    for (auto& library : libraries) {
        library->lifecycle(AppLifecycleState::resumed);
        session.pump(5'000);
        library->lifecycle(AppLifecycleState::inactive);
    }
    const double editingEndMinute = double(session.elapsedMs()) / 60'000.0;
    const qint64 idleStartedAt = QDateTime::currentMSecsSinceEpoch();

    // Idle, both signed in and open.
    const qint64 cpuBefore = processCpuMs();
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < qint64(idleMinutes * 60'000)) {
        session.pump(5'000);
    }
    const qint64 idleCpuMs = processCpuMs() - cpuBefore;
    const double idleWallMinutes = double(idle.elapsed()) / 60'000.0;
    const qint64 idleEndedAt = QDateTime::currentMSecsSinceEpoch();

    std::printf("sync soak: %.1f min of editing (%d keystrokes, %d pauses, %d switches between the computers), "
                "then %.1f min idle\n",
                editingEndMinute, keystrokes, pauses, switches, idleWallMinutes);
    std::printf("%-34s %14s %12s %12s %12s\n", "route", "editing total", "per minute", "busiest min", "idle total");
    const double editingWallMinutes = double(idleStartedAt - editingStartedAt) / 60'000.0;
    for (const auto& [method, path] : peer.meteredRoutes()) {
        const int editing = peer.requestCount(method, path, editingStartedAt) - peer.requestCount(method, path, idleStartedAt);
        const int idleCount = peer.requestCount(method, path, idleStartedAt) - peer.requestCount(method, path, idleEndedAt);
        int busiest = 0;
        for (const auto& [minute, count] : peer.requestsPerMinute(method, path)) {
            if (minute * 60'000 < idleStartedAt) {
                busiest = std::max(busiest, count);
            }
        }
        std::printf("%-34s %14d %12.1f %12d %12d\n", (QString::fromLatin1(method) + QLatin1Char(' ') + path).toUtf8().constData(),
                    editing, editing / editingWallMinutes, busiest, idleCount);
    }
    std::printf("pushes per pause of typing: %.2f\n",
                pauses == 0 ? 0.0 : double(peer.requestCount("POST", QStringLiteral("/api/v1/sync/push"), editingStartedAt)
                                           - peer.requestCount("POST", QStringLiteral("/api/v1/sync/push"), idleStartedAt))
                                        / pauses);
    std::printf("idle CPU time: %lld ms over %.1f min (%.1f ms per minute)\n", static_cast<long long>(idleCpuMs),
                idleWallMinutes, idleWallMinutes > 0 ? idleCpuMs / idleWallMinutes : 0.0);
    std::printf("outbox rows left: %lld (laptop), %lld (desktop)\n", static_cast<long long>(waitingRows(*libraries[0])),
                static_cast<long long>(waitingRows(*libraries[1])));
    std::printf("resident memory (MB) every %lld s:", static_cast<long long>(kSampleEveryMs / 1000));
    for (const Sample& s : samples) {
        std::printf(" %.1f", s.residentMb);
    }
    std::printf("\nmemory slope: %+.2f MB per 10 min while editing (after the first 2 min), %+.2f MB per 10 min idle\n",
                slopePer10Minutes(samples, 2, editingEndMinute), slopePer10Minutes(samples, editingEndMinute, 1e9));

    for (auto& library : libraries) {
        library->workspace.reset();
        library->storage.reset();
    }
    return 0;
}
