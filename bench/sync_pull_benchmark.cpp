// The pull of 10,000 remote changes (creates and edits of tasks and prompts
// with realistic text, made on the test cloud peer by another device) into a
// library of 10,000 tasks whose workspace window is open, beside its floor:
// the same HTTP exchanges with the same bodies, and the same SQL statements
// in the same transactions (the applier's own in-transaction functions), run
// directly on one connection without the database worker, the watched
// queries or a window. Prints the pass's wall time and changes per second,
// the ratio to the floor, the floor's peak resident memory, the app's with
// the workspace open before the pass, at its peak and after it, the longest
// gap between two turns of the UI thread's 1 ms timer while the pass runs
// (with the UI thread's CPU time in it) and the thread's CPU time in all,
// the database workers' CPU time beside the floor thread's (figures a
// loaded machine does not stretch), and how many watched queries ran again
// meanwhile. The peer is a process of its own (bench_peer_process.h), so
// neither its work nor the copy it keeps of every change is counted here.
// Not a Google Benchmark: one run takes seconds and the interest is the
// figures.
// Usage: corvane_sync_pull_bench [changes] [tasks] [remote tasks at most]:
// past that many remote tasks the changes edit the tasks made before, so a
// long pull leaves the library as large as a short one (100000 10000 2500
// against 10000 10000 tells the pull's memory from the library's). With
// PULL_BENCH_GAP_DEBUG set, each new longest gap's end is printed on the
// monotonic clock, to find it in a profile taken with
// `perf record -k CLOCK_MONOTONIC`; with PULL_BENCH_GAP_LIST=<ms>, every gap
// in which the UI thread ran longer than that is printed ("LIST", its start
// and end on that clock, its CPU ms), to profile the worst gaps together.
#include "bench_peer_process.h"
#include "bench_support.h"
#include "sync_bench_support.h"
#include "app/app_scope.h"
#include "app/corvane_app_shell.h"
#include "app/qml_modules.h"
#include "app/storage_scope.h"
#include "app/workspace_scope.h"
#include "application/services/canonical_sync_snapshot_applier.h"
#include "application/services/local_delete_purge_service.h"
#include "application/services/local_sync_pull_service.h"
#include "core/utils/json.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/database/app_database_connection_native.h"
#include "infrastructure/database/legacy_database_key.h"
#include "infrastructure/database/schema_steps.h"
#include "infrastructure/database/sql_statement.h"
#include "infrastructure/database/watched_query_runs.h"
#include "infrastructure/network/api_endpoints.h"
#include "infrastructure/network/json_http_client.h"
#include "infrastructure/network/sync_pull_client.h"
#include "infrastructure/repositories/sync/sync_state_repository.h"
#include "infrastructure/storage/app_storage_layout_loader.h"
#include "presentation/screens/sidebar/sidebar_conversation_list_state.h"
#include "presentation/screens/sidebar/workspace_sidebar_state.h"
#include "presentation/screens/workspace/workspace_navigation_state.h"
#include "presentation/screens/workspace/workspace_screen_state.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtNetwork/QNetworkAccessManager>
#include <QtQuick/QQuickView>
#include <qcoro/qcorotask.h>

#include <sqlite3.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>

using namespace corvane;
using bench::idleUntil;
using bench::paragraph;

namespace {

const QString kDevice = QStringLiteral("device-bench");
constexpr int kPageLimit = 200;  // what a sync run asks for

using bench::resetPeak;
using bench::statusKiB;

// The CPU time the database's worker threads ("corvane-db") have run so
// far, from the scheduler's own count: unlike wall time it does not grow
// while a loaded machine keeps them waiting for a core.
qint64 databaseThreadsCpuNs()
{
    qint64 total = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "corvane-db") {
            continue;
        }
        QFile schedstat(tasks.filePath(tid + QStringLiteral("/schedstat")));
        if (schedstat.open(QIODevice::ReadOnly)) {
            total += schedstat.readAll().split(' ').value(0).toLongLong();
        }
    }
    return total;
}

// The account's generation, never pulled.
QCoro::Task<> storeGeneration(AppDatabase* db, QString accountId, QString generation)
{
    const WriteContext context{nullptr, &Clock::system()};
    return db->transaction([context, accountId, generation](SqlConnection& c) {
        SyncStateRepository::upsertSyncState(c, context,
                                             {.accountId = accountId,
                                              .bootstrapState = SyncBootstrapState::ready,
                                              .syncGenerationId = Value<std::optional<QString>>(generation)});
    });
}

// A library of `tasks` tasks with one prompt each, and the account's sync
// state when one is named (a library with it opens only signed in, so the
// window's library gets it once its workspace shows).
void makeLibrary(const QString& path, int tasks, const QString& accountId, const QString& generation)
{
    AppDatabase db(path);
    bench::wait(db.ready(), "opening the library");
    auto fill = [tasks](SqlConnection& c) {
        std::mt19937 random(5);
        const qint64 base = 1'600'000'000'000;
        for (int i = 0; i < tasks; ++i) {
            const qint64 at = base + i * 1000;
            const QString task = QStringLiteral("t%1").arg(i);
            ConversationsCompanion row =
                ConversationsCompanion::insert(task, QStringLiteral("project_no_project"), at, at, at);
            const QString title = paragraph(random, 5).trimmed();
            row.title = std::optional<QString>(title);
            row.derivedTitle = title;
            row.status = QStringLiteral("OPEN");
            row.priority = 1 + i % 5;
            row.dialogCount = 1;
            row.openDialogCount = 1;
            c.insert(row);
            DialogsCompanion prompt = DialogsCompanion::insert(QStringLiteral("d%1").arg(i), task, at, at);
            prompt.draftText = paragraph(random, 60);
            prompt.sortOrder = 1;
            c.insert(prompt);
        }
    };
    bench::wait(db.transaction(std::move(fill)), "filling the library");
    if (!accountId.isEmpty()) {
        bench::wait(storeGeneration(&db, accountId, generation), "the sync state");
    }
    db.close();
}

struct Run {
    double seconds = 0;
    qint64 peakKiB = 0;
    qint64 applied = 0;
    int passes = 0;
    QString error;
};

// Pass after pass, as sync runs would: a pass ends at its 30-second budget
// and the next one resumes after the last change it applied.
QCoro::Task<> pullAll(LocalSyncPullService* service, AppDatabase* db, QString accountId, Run* run)
{
    try {
        for (;;) {
            ++run->passes;
            try {
                co_await service->pullChanges(accountId, kPageLimit, kDevice, std::nullopt);
                break;
            } catch (const HttpTimeoutError&) {
                if (run->passes >= 100) {
                    throw;
                }
            }
        }
        auto applied = [accountId](SqlConnection& c) {
            return SyncStateRepository::getByAccountId(c, accountId)->lastAppliedCommitId.value_or(0);
        };
        run->applied = co_await db->execute(std::move(applied));
    } catch (const std::exception& e) {
        run->error = QString::fromUtf8(e.what());
    }
}

// ---- the floor: one connection, the pass's statements and transactions, plain HTTP -----------

template<typename F>
void inTransaction(SqlConnection& c, F fn)
{
    SqlTransaction transaction(c);
    fn();
    transaction.commit();
}

QCoro::Task<> floorPullAll(QString path, QUrl pullUri, QString token, QString accountId, QString generation, Run* run)
{
    sqlite3* handle = nullptr;
    try {
        handle = openAppDatabaseConnection(path, LegacyDatabaseKey::currentHexKey());
        SqlConnection c(handle);
        // The settings every open of the library makes.
        runBeforeOpen(c);
        IdGenerator ids;
        const WriteContext writes{&ids, &Clock::system()};
        const SyncApplyContext context{&ids, &Clock::system()};
        QNetworkAccessManager manager;
        qint64 position = 0;
        SyncStateRepository::getByAccountId(c, accountId);
        for (bool hasMore = true; hasMore;) {
            const SyncPullRequest request{.afterCommitId = position, .limit = kPageLimit, .syncGenerationId = generation};
            const QByteArray body = co_await bench::postJson(&manager, pullUri, token, dumpJson(request.toJson()));
            SyncPullResponse page = SyncPullResponse::fromJson(decodeJsonBody(body));
            hasMore = page.hasMore;
            if (page.changes.empty()) {
                break;
            }
            const std::optional<qint64> watermark = page.nextCommitId;
            inTransaction(c, [&] { SyncStateRepository::updateCursor(c, writes, accountId, watermark, position); });
            for (SyncPullChange& change : page.changes) {
                const qint64 commitId = change.commitId;
                const SyncApplyRequest apply{.accountId = accountId, .change = std::move(change), .deviceId = kDevice};
                inTransaction(c, [&] {
                    CanonicalSyncSnapshotApplier::applyChangeInCurrentTransaction(c, context, apply,
                                                                                  [](const LocalDeletePurgeResult&) {});
                });
                inTransaction(c, [&] { SyncStateRepository::updateCursor(c, writes, accountId, watermark, commitId); });
                position = commitId;
                ++run->applied;
            }
        }
        inTransaction(c, [&] {
            SyncStateRepository::updatePullSuccess(c, writes, accountId, position, Clock::system().nowMs());
        });
    } catch (const std::exception& e) {
        run->error = QString::fromUtf8(e.what());
    }
    sqlite3_close_v2(handle);
}

void print(const char* name, const Run& run, int changes)
{
    std::printf("  %-26s %8.2f s  %9.0f changes/s  peak RSS %7lld KiB  position %lld%s%s\n", name, run.seconds,
                run.seconds > 0 ? changes / run.seconds : 0.0, static_cast<long long>(run.peakKiB),
                static_cast<long long>(run.applied), run.error.isEmpty() ? "" : "  error: ",
                run.error.toUtf8().constData());
}

}  // namespace

int main(int argc, char** argv)
{
    if (const int peerExit = bench::runPeerProcessIfAsked(argc, argv); peerExit >= 0) {
        return peerExit;
    }
    QGuiApplication application(argc, argv);
    const int changes = argc > 1 ? std::max(4, std::atoi(argv[1])) : 10'000;
    const int tasks = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10'000;
    const int remoteTasks = argc > 3 ? std::max(1, std::atoi(argv[3])) : std::numeric_limits<int>::max();

    // The peer is a process of its own: what it does to answer is the
    // server's time, and the copy it keeps of every change is not counted
    // in this process's memory.
    bench::PeerProcess peer;
    struct Side {
        const char* email;
        QString accountId;
        QString generation;
        QString token;
    };
    Side sides[] = {{"floor@example.com", {}, {}, {}}, {"pass@example.com", {}, {}, {}}};
    const QUrl pullUri(peer.endpointSettings().syncPullUrl);
    const QUrl loginUrl = peer.url(QStringLiteral("/api/v1/auth/login"));
    // Each side pulls from an account of its own, seeded alike.
    for (Side& side : sides) {
        side.accountId = peer.addVerifiedAccount(QString::fromLatin1(side.email), bench::kPeerPassword);
        side.generation = peer.generationId(side.accountId);
        peer.seedChanges(side.accountId, changes, remoteTasks);
    }
    QNetworkAccessManager manager;
    JsonHttpClient http(manager, TimerFactory::system());
    for (Side& side : sides) {
        side.token = bench::signIn(http, loginUrl, side.email);
    }

    QTemporaryDir home;
    const QString floorLibrary = home.filePath(QStringLiteral("floor.sqlite"));
    makeLibrary(floorLibrary, tasks, sides[0].accountId, sides[0].generation);
    const QString libraryRoot = home.filePath(QStringLiteral("library"));
    const QString supportRoot = home.filePath(QStringLiteral("support"));
    const AppStorageLayout layout =
        bench::wait(loadConfiguredAppStorageLayout(libraryRoot, supportRoot), "the library's folder");
    makeLibrary(layout.databaseFilePath(), tasks, QString(), QString());

    if (remoteTasks < changes / 4) {
        std::printf("sync pull of %d remote changes (%d task creates and as many prompt creates, the rest edits "
                    "of them) into %d tasks, pages of %d\n",
                    changes, remoteTasks, tasks, kPageLimit);
    } else {
        std::printf("sync pull of %d remote changes (a quarter task creates, a quarter prompt creates, half edits) "
                    "into %d tasks, pages of %d\n",
                    changes, tasks, kPageLimit);
    }

    Run floor;
    resetPeak();
    QElapsedTimer timer;
    timer.start();
    const qint64 floorCpuBefore = bench::threadCpuNs();
    bench::wait(floorPullAll(floorLibrary, pullUri, sides[0].token, sides[0].accountId, sides[0].generation, &floor),
                "the floor");
    floor.seconds = double(timer.nsecsElapsed()) / 1e9;
    // Its SQL and its side of the HTTP exchanges, all on this thread.
    const qint64 floorCpuNs = bench::threadCpuNs() - floorCpuBefore;
    floor.peakKiB = statusKiB("VmHWM:");

    // The pass, into the library the workspace window shows.
    bench::WorkspaceWindow window(home.filePath(QStringLiteral("preferences.json")), libraryRoot, supportRoot);
    if (!window.start(QSize(1400, 900))) {
        return 1;
    }
    auto state = [&window] { return window.state(); };
    if (!idleUntil([&] { return state()->sidebar()->list()->taskCount() > 0; })) {
        std::fprintf(stderr, "the workspace did not show the library\n");
        return 1;
    }
    AppDatabase& db = window.shell().storageScope()->database();
    bench::wait(storeGeneration(&db, sides[1].accountId, sides[1].generation), "the sync state");
    // Lets the start's reads and first frames finish before counting.
    idleUntil([] { return false; }, 1000);

    Run pass;
    QElapsedTimer gapClock;
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    // The UI thread's own CPU time at the last tick: how much of the longest
    // gap it spent working rather than waiting for a core of a loaded machine.
    qint64 lastTickCpu = 0;
    qint64 longestGapCpu = 0;
    qint64 mostGapCpu = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 at = gapClock.nsecsElapsed();
        const qint64 cpu = bench::threadCpuNs();
        if (at - lastTick > longestGap) {
            longestGap = at - lastTick;
            longestGapCpu = cpu - lastTickCpu;
            if (qEnvironmentVariableIsSet("PULL_BENCH_GAP_DEBUG")) {
                timespec t{};
                clock_gettime(CLOCK_MONOTONIC, &t);
                std::fprintf(stderr, "gap %.1f ms ending at %ld.%09ld\n", double(longestGap) / 1e6, long(t.tv_sec),
                             long(t.tv_nsec));
            }
        }
        // The most work between two ticks, whatever the wall clock says.
        if (cpu - lastTickCpu > mostGapCpu) {
            mostGapCpu = cpu - lastTickCpu;
            if (qEnvironmentVariableIsSet("PULL_BENCH_GAP_DEBUG")) {
                timespec t{};
                clock_gettime(CLOCK_MONOTONIC, &t);
                std::fprintf(stderr, "CPU %.1f ms in a gap ending at %ld.%09ld\n", double(mostGapCpu) / 1e6,
                             long(t.tv_sec), long(t.tv_nsec));
            }
        }
        if (const int floorMs = qEnvironmentVariableIntValue("PULL_BENCH_GAP_LIST"); floorMs > 0
            && cpu - lastTickCpu > qint64(floorMs) * 1'000'000) {
            timespec t{};
            clock_gettime(CLOCK_MONOTONIC, &t);
            const double end = double(t.tv_sec) + double(t.tv_nsec) / 1e9;
            std::fprintf(stderr, "LIST %.6f %.6f %.1f\n", end - double(at - lastTick) / 1e9, end,
                         double(cpu - lastTickCpu) / 1e6);
        }
        lastTick = at;
        lastTickCpu = cpu;
    });
    qint64 uiCpuNs = 0;
    qint64 workerCpuNs = 0;
    quint64 watchRuns = 0;
    qint64 openKiB = 0;
    qint64 afterKiB = 0;
    qint64 mostHeld = 0;
    {
        LocalDeletePurgeService purge(db, {});
        bench::FixedTokenProvider token(sides[1].token);
        HttpSyncPullTransport transport(http, pullUri, token, 30'000);
        LocalSyncPullService service(db, purge, transport);
        const quint64 runsBefore = watchedQueryRunCount();
        // What the open workspace over this library holds, without the
        // pages glibc keeps after the start's reads.
        malloc_trim(0);
        openKiB = statusKiB("VmRSS:");
        resetPeak();
        gapClock.start();
        lastTick = 0;
        lastTickCpu = bench::threadCpuNs();
        const qint64 uiCpuBefore = lastTickCpu;
        const qint64 workerCpuBefore = databaseThreadsCpuNs();
        ticker.start();
        timer.restart();
        bench::wait(pullAll(&service, &db, sides[1].accountId, &pass), "the pull");
        pass.seconds = double(timer.nsecsElapsed()) / 1e9;
        uiCpuNs = bench::threadCpuNs() - uiCpuBefore;
        workerCpuNs = databaseThreadsCpuNs() - workerCpuBefore;
        ticker.stop();
        pass.peakKiB = statusKiB("VmHWM:");
        // The re-runs the pass's last commits queued.
        bench::wait(db.execute([](SqlConnection&) {}), "the worker's queue");
        watchRuns = watchedQueryRunCount() - runsBefore;
        mostHeld = service.mostChangesHeld();
    }
    // What the workspace holds once the pass is over: the library's growth
    // (the sidebar keeps a record per task), not the pull's.
    idleUntil([] { return false; }, 1000);
    malloc_trim(0);
    afterKiB = statusKiB("VmRSS:");
    const int shown = state()->sidebar()->list()->taskCount();

    print("floor (SQL + HTTP)", floor, changes);
    print("pull pass, workspace open", pass, changes);
    if (floor.seconds > 0) {
        std::printf("  ratio to floor             %8.2fx (goal < 1.5x)\n", pass.seconds / floor.seconds);
    }
    std::printf("  passes (30-second budget)  %8d\n", pass.passes);
    std::printf("  app resident memory        %8lld KiB with the workspace open before the pass, peak %lld KiB "
                "(%+lld KiB), %lld KiB after it (%+lld KiB)\n",
                static_cast<long long>(openKiB), static_cast<long long>(pass.peakKiB),
                static_cast<long long>(pass.peakKiB - openKiB), static_cast<long long>(afterKiB),
                static_cast<long long>(afterKiB - openKiB));
    std::printf("  most changes held at once  %8lld received and not yet applied (pages of %d)\n",
                static_cast<long long>(mostHeld), kPageLimit);
    std::printf("  peer process's peak RSS    %8lld KiB (not counted above)\n", static_cast<long long>(peer.peakKiB()));
    std::printf("  longest UI-thread gap      %8.1f ms (goal < 16 ms), %.1f ms of it on the UI thread's CPU\n",
                double(longestGap) / 1e6, double(longestGapCpu) / 1e6);
    std::printf("  most UI-thread CPU in a gap %7.1f ms (goal < 16 ms)\n", double(mostGapCpu) / 1e6);
    std::printf("  UI thread's CPU time       %8.2f s during the pass\n", double(uiCpuNs) / 1e9);
    std::printf("  database workers' CPU time %8.2f s during the pass (%.2fx the floor thread's %.2f s)\n",
                double(workerCpuNs) / 1e9, floorCpuNs > 0 ? double(workerCpuNs) / double(floorCpuNs) : 0.0,
                double(floorCpuNs) / 1e9);
    std::printf("  watched queries re-run     %8llu (%.2f per change); the sidebar lists %d tasks after\n",
                static_cast<unsigned long long>(watchRuns), double(watchRuns) / std::max(1, changes), shown);

    return floor.error.isEmpty() && pass.error.isEmpty() ? 0 : 1;
}
