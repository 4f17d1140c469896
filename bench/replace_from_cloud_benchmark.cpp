// "Replace this device from cloud" after another device reset the cloud: a
// library of 10,000 tasks with a prompt of realistic length each, synced from
// the test cloud peer, is told it needs recovery and is replaced with the
// cloud's new generation (the same 10,000 tasks) through the real storage
// scope and the orchestrator's resolution action. Prints the safety backup,
// the wipe, the re-binding and the pull apart (the reload's own steps), the
// whole action, the archive's size, and the app's resident memory at idle
// (the storage scope open and signed in) and at the peak. The peer runs as a
// process of its own, so the figures are the app's alone.
// Not a Google Benchmark: one run takes long and is measured once.
// Usage: corvane_replace_from_cloud_bench [tasks]
#include "app/app_scope.h"
#include "app/storage_scope.h"
#include "application/sync_orchestration/auth_session_manager.h"
#include "application/sync_orchestration/stale_sync_generation_reload_service.h"
#include "application/sync_orchestration/sync_orchestrator.h"
#include "bench_peer_process.h"
#include "bench_support.h"
#include "core/utils/app_logger.h"
#include "infrastructure/backup/app_data_backup_service.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/repositories/sync/restore_baseline_repository.h"
#include "support/in_memory_secure_value_store.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>

#include <malloc.h>

#include <cstdio>
#include <map>

using namespace corvane;
using bench::resetPeak;
using bench::statusKiB;

namespace {

using Disposition = SyncOrchestratorResultDisposition;

qint64 visibleEntities(StorageScope& storage)
{
    qint64 total = 0;
    for (const auto& [name, count] :
         bench::wait(storage.database().execute(&RestoreBaselineRepository::readCanonicalCounts), "counts")) {
        total += count;
    }
    return total;
}

SyncOrchestratorRunResult runSync(StorageScope& storage, SyncOrchestratorRequest request, const char* what)
{
    return bench::wait(storage.syncOrchestrator().run(request), what);
}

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
    const int tasks = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;

    bench::PeerProcess peer;
    const QString email = QStringLiteral("replace@example.com");
    const QString password = QStringLiteral("bench-password");
    const QString accountId = peer.addVerifiedAccount(email, password);
    peer.seedTasks(accountId, tasks);

    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("library"));
    QDir().mkpath(root);
    const AppStorageLayout layout(root);
    testing::InMemorySecureValueStore secrets;
    AppLogger logger([] { return nullptr; }, Clock::system(), [](const QString&) {});
    AppScope scope(dir.filePath(QStringLiteral("preferences.json")));
    scope.setSecureValueStore(secrets);
    scope.setLogger(logger);
    StorageScope storage(scope, layout, 0, nullptr, peer.endpointSettings());
    QElapsedTimer timer;
    // Wall time and the UI thread's CPU time at each step of the reload.
    std::map<StaleSyncGenerationReloadStep, std::pair<double, double>> reachedAt;
    qint64 cpuStart = 0;
    storage.setReloadStepObserver([&](StaleSyncGenerationReloadStep step) {
        reachedAt[step] = {timer.nsecsElapsed() / 1e9, (bench::threadCpuNs() - cpuStart) / 1e9};
    });
    bench::wait(storage.authSessionManager().login(email, password), "sign-in");

    // The device holds the cloud's library, then another device resets the cloud.
    const SyncOrchestratorRunResult first = runSync(storage, {.trigger = SyncOrchestratorTrigger::postAuth}, "first sync");
    if (first.disposition != Disposition::pulledCloudLibrary) {
        bench::failWith("first sync", QStringLiteral("ended as %1: %2").arg(int(first.disposition)).arg(first.errorMessage()));
    }
    const qint64 before = visibleEntities(storage);
    peer.resetAsAnotherDevice(accountId);
    // The next start finds the generation changed and asks for a recovery (a
    // manual sync would reload the cloud's library by itself).
    const SyncOrchestratorRunResult mismatch = runSync(storage, {.trigger = SyncOrchestratorTrigger::startup}, "sync");
    if (mismatch.disposition != Disposition::needsSyncRecovery) {
        bench::failWith("sync after the reset", QStringLiteral("ended as %1: %2")
                                                   .arg(int(mismatch.disposition))
                                                   .arg(mismatch.errorMessage()));
    }

    malloc_trim(0);
    const qint64 idleKiB = statusKiB("VmRSS:");
    resetPeak();
    timer.start();
    cpuStart = bench::threadCpuNs();
    const SyncOrchestratorRunResult replaced =
        runSync(storage,
                {.trigger = SyncOrchestratorTrigger::resolutionAction,
                 .resolutionAction = SyncOrchestratorResolutionAction::replaceLocalFromCloud},
                "replace from cloud");
    const double total = timer.nsecsElapsed() / 1e9;
    const double totalCpu = (bench::threadCpuNs() - cpuStart) / 1e9;
    const qint64 peakKiB = statusKiB("VmHWM:");
    if (replaced.disposition != Disposition::pulledCloudLibrary) {
        bench::failWith("replace from cloud", replaced.errorMessage());
    }
    using Step = StaleSyncGenerationReloadStep;
    for (Step step : {Step::safetyBackup, Step::wiped, Step::rebound, Step::statePrepared}) {
        if (!reachedAt.contains(step)) {
            bench::failWith("replace from cloud", QStringLiteral("step %1 was never reported").arg(int(step)));
        }
    }
    const qint64 after = visibleEntities(storage);
    const QDir backups(QDir(layout.appRootPath()).filePath(QString::fromLatin1(AppDataSafetyBackupService::kFolderName)));
    qint64 archiveBytes = 0;
    for (const QFileInfo& file : backups.entryInfoList(QDir::Files)) {
        archiveBytes += file.size();
    }
    const auto [backupAt, backupCpu] = reachedAt[Step::safetyBackup];
    const auto [wipedAt, wipedCpu] = reachedAt[Step::wiped];
    const auto [preparedAt, preparedCpu] = reachedAt[Step::statePrepared];
    const double pull = total - preparedAt;

    std::printf("replace this device from cloud: %d tasks, %lld entities here before, %lld after, %lld live on the peer\n",
                tasks, static_cast<long long>(before), static_cast<long long>(after),
                static_cast<long long>(peer.liveEntities(accountId)));
    std::printf("%-26s %8s    %s\n", "", "wall", "UI thread CPU");
    std::printf("%-26s %8.2f s  %6.2f s  (archive %lld KiB)\n", "safety backup", backupAt, backupCpu,
                static_cast<long long>(archiveBytes / 1024));
    std::printf("%-26s %8.2f s  %6.2f s\n", "wipe", wipedAt - backupAt, wipedCpu - backupCpu);
    std::printf("%-26s %8.2f s  %6.2f s\n", "re-bind and sync state", preparedAt - wipedAt, preparedCpu - wipedCpu);
    std::printf("%-26s %8.2f s  %6.2f s  %9.0f entities/s\n", "pull", pull, totalCpu - preparedCpu,
                pull > 0 ? after / pull : 0.0);
    std::printf("%-26s %8.2f s  %6.2f s\n", "whole action", total, totalCpu);
    std::printf("%-26s %8lld KiB idle  %8lld KiB peak  %+8lld KiB above idle\n", "app resident memory",
                static_cast<long long>(idleKiB), static_cast<long long>(peakKiB),
                static_cast<long long>(peakKiB - idleKiB));
    return 0;
}
