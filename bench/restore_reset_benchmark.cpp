// A restore reset of the benchmark library (100,000 prompts in 25,000 tasks)
// against the test cloud peer on loopback, as a backup import leaves it to
// do: the real storage scope, signed in, runs one sync, which starts the
// restore, purges and resets the sync tables, sends the baseline slice by
// slice and completes. Prints the mutations per second, the baseline's
// requests and largest body, and the resident memory of the idle app (the
// storage scope open and signed in) and at the peak of the reset. The peer
// runs as a process of its own (it keeps a copy of everything sent), so the
// figures are the app's alone; its own peak is printed beside them.
// Not a Google Benchmark: one run takes long and is measured once.
#include "app/app_scope.h"
#include "app/storage_scope.h"
#include "application/sync_orchestration/auth_session_manager.h"
#include "application/sync_orchestration/sync_orchestrator.h"
#include "bench_library.h"
#include "bench_support.h"
#include "core/utils/app_logger.h"
#include "infrastructure/backup/restore_reset_marker_store.h"
#include "infrastructure/repositories/sync/restore_baseline_repository.h"
#include "bench_peer_process.h"
#include "support/in_memory_secure_value_store.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>

#include <malloc.h>

#include <cstdio>
#include <cstring>

using namespace corvane;

namespace {

using bench::resetPeak;
using bench::statusKiB;

}  // namespace

int main(int argc, char** argv)
{
    if (const int peerExit = bench::runPeerProcessIfAsked(argc, argv); peerExit >= 0) {
        return peerExit;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Corvane"));
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("library"));
    QDir().mkpath(root);
    const AppStorageLayout layout(root);
    {
        // The library as an import leaves it: a copy of the benchmark library in place.
        bench::BenchLibrary library;
        const QString target = layout.databaseFilePath();
        library.onWorker([target](SqlConnection& c) { c.execute(QStringLiteral("VACUUM INTO ?"), {target}); });
    }

    bench::PeerProcess peer;
    const QString email = QStringLiteral("restore@example.com");
    const QString password = QStringLiteral("bench-password");
    const QString accountId = peer.addVerifiedAccount(email, password);
    testing::InMemorySecureValueStore secrets;
    AppLogger logger([] { return nullptr; }, Clock::system(), [](const QString&) {});
    AppScope scope(dir.filePath(QStringLiteral("preferences.json")));
    scope.setSecureValueStore(secrets);
    scope.setLogger(logger);
    StorageScope storage(scope, layout, 0, nullptr, peer.endpointSettings());
    bench::wait(storage.authSessionManager().login(email, password), "sign-in");

    RestoreResetMarker marker;
    marker.restoreResetRequired = true;
    marker.clientRestoreId = QStringLiteral("bench-restore");
    marker.phase = QStringLiteral("LOCAL_REPLACED_BACKEND_RESET_REQUIRED");
    marker.expectedCounts = bench::wait(storage.database().execute(&RestoreBaselineRepository::readCanonicalCounts),
                                        "counts");
    storage.restoreResetMarkerStore().write(marker);
    qint64 entities = 0;
    for (const auto& [name, count] : marker.expectedCounts) {
        entities += count;
    }

    // What building the library freed goes back to the system first: kept
    // by the allocator, it would be reused unseen and hide the reset's growth.
    malloc_trim(0);
    const qint64 idleKiB = statusKiB("VmRSS:");
    resetPeak();
    QElapsedTimer timer;
    timer.start();
    const qint64 cpuBefore = bench::threadCpuNs();
    const SyncOrchestratorRunResult run =
        bench::wait(storage.syncOrchestrator().run({.trigger = SyncOrchestratorTrigger::manualSync}), "restore reset");
    const double seconds = timer.nsecsElapsed() / 1e9;
    const double uiCpu = (bench::threadCpuNs() - cpuBefore) / 1e9;
    const qint64 peakKiB = statusKiB("VmHWM:");
    if (run.disposition != SyncOrchestratorResultDisposition::promotedLocalLibrary) {
        bench::failWith("restore reset", run.errorMessage());
    }
    const auto [baselineRequests, largestBody] = peer.requestsEndingWith(QStringLiteral("/baseline"));
    std::printf("restore reset of %lld entities (%lld live on the peer after it)\n", static_cast<long long>(entities),
                static_cast<long long>(peer.liveEntities(accountId)));
    std::printf("%-22s %8.2f s  %9.0f mutations/s  (UI thread CPU %.2f s)\n", "reset", seconds,
                seconds > 0 ? entities / seconds : 0.0, uiCpu);
    std::printf("%-22s %8lld requests  largest body %lld KiB\n", "baseline", static_cast<long long>(baselineRequests),
                static_cast<long long>(largestBody / 1024));
    std::printf("%-22s %8lld KiB idle  %8lld KiB peak  %+8lld KiB above idle\n", "app resident memory",
                static_cast<long long>(idleKiB), static_cast<long long>(peakKiB),
                static_cast<long long>(peakKiB - idleKiB));
    std::printf("%-22s %8lld KiB peak (its own process)\n", "peer resident memory",
                static_cast<long long>(peer.peakKiB()));
    return 0;
}
