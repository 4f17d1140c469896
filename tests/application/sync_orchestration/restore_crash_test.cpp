// A child process re-seeds the cloud from its library (a restore reset, as a
// backup import leaves it to do) against the peer running here and is killed
// with SIGKILL at a random moment: before the start, during the local reset,
// between baseline slices, around the completion. After each kill the
// library passes its integrity check and the marker says where to resume;
// restarted, the next run finishes the reset, and then the library holds
// everything it had and the peer holds exactly that, each entity once.
// A second child replaces its library by the cloud's and is killed right
// after each step of that reload and in its pull: nothing is wiped before a
// safety backup holds the whole library, and the next start finishes the
// replacement.
#include "app/storage_scope.h"
#include "app/workspace_scope.h"
#include "application/sync_orchestration/stale_sync_generation_reload_service.h"
#include "application/sync_orchestration/sync_orchestrator.h"
#include "core/utils/app_logger.h"
#include "infrastructure/backup/restore_reset_marker_store.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/repositories/conversation_repository.h"
#include "infrastructure/repositories/dialog_repository.h"
#include "infrastructure/repositories/project_repository.h"
#include "infrastructure/repositories/sync/restore_baseline_repository.h"
#include "support/cloud_peer/cloud_peer.h"
#include "support/cloud_peer/cloud_peer_sync.h"
#include "support/crash_child.h"
#include "support/fake_time.h"
#include "support/sync_device.h"
#include "support/test_helpers.h"
#include "infrastructure/backup/app_data_backup_service.h"
#include "infrastructure/backup/backup_archive.h"
#include "infrastructure/database/sql_connection.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>
#include <set>
#include <string>

using namespace corvane;
using namespace corvane::testing;

namespace {

using D = SyncOrchestratorResultDisposition;
const QString kEmail = QStringLiteral("ada@example.com");
const QString kPassword = QStringLiteral("analytical engine 1843");
// About eight baseline slices of 100.
constexpr int kTasks = 25;
constexpr int kPromptsPerTask = 30;

int trialCount()
{
    const int asked = qEnvironmentVariableIntValue("CORVANE_CRASH_TRIALS");
    return asked > 0 ? asked : 3;
}

// The test's clock, timers and logger for the installations of one trial.
struct TrialTime {
    ManualClock clock{QDateTime::currentMSecsSinceEpoch() * 1000};
    FakeTimerFactory timers{clock};
    AppLogger logger{[] { return nullptr; }, clock, [](const QString&) {}};
};

// "type:id" of every visible entity.
std::set<std::string> localLibrary(AppDatabase& db)
{
    return await(db.execute([](SqlConnection& c) {
        std::set<std::string> ids;
        for (const auto& [type, sql] : std::initializer_list<std::pair<const char*, const char*>>{
                 {"project", "SELECT id FROM projects WHERE archived_at IS NULL AND is_default_no_project = 0"},
                 {"conversation", "SELECT id FROM conversations WHERE archived_at IS NULL"},
                 {"dialog", "SELECT id FROM dialogs"}}) {
            for (const SqlRow& row : c.select(QString::fromLatin1(sql))) {
                ids.insert(std::string(type) + ':' + row.text(QStringLiteral("id")).toStdString());
            }
        }
        return ids;
    }));
}

std::set<std::string> peerLibrary(CloudPeer& peer, const QString& accountId)
{
    std::set<std::string> ids;
    for (const auto& [key, entity] : peer.sync().account(accountId).entities) {
        if (!entity.deletedAtMs) {
            ids.insert(key.first.toStdString() + ':' + key.second.toStdString());
        }
    }
    return ids;
}

// A library of kTasks tasks with their prompts in two projects.
void seedLibrary(SyncDevice& device)
{
    WorkspaceScope workspace(device.storage());
    const QString first = await(workspace.projectRepository().createProject(QStringLiteral("First")));
    const QString second = await(workspace.projectRepository().createProject(QStringLiteral("Second")));
    for (int t = 0; t < kTasks; ++t) {
        const QString task = await(workspace.conversationRepository().createConversation(
            2, t % 2 == 0 ? first : second, MutationDependency::none()));
        for (int p = 0; p < kPromptsPerTask; ++p) {
            DialogsCompanion row = DialogsCompanion::insert(task + QStringLiteral("-%1").arg(p), task, 1000 + p, 1000 + p);
            row.draftText = QStringLiteral("prompt %1 of task %2").arg(p).arg(t);
            row.sortOrder = qint64{p};
            await(workspace.dialogRepository().upsert(row));
        }
    }
}

// That library, waiting to re-seed the cloud as a backup import leaves it.
std::set<std::string> seedLibraryToReseed(SyncDevice& device)
{
    seedLibrary(device);
    AppDatabase& db = device.storage().database();
    RestoreResetMarker marker;
    marker.restoreResetRequired = true;
    marker.clientRestoreId = QStringLiteral("crash-restore");
    marker.phase = QStringLiteral("LOCAL_REPLACED_BACKEND_RESET_REQUIRED");
    marker.expectedCounts = await(db.execute(&RestoreBaselineRepository::readCanonicalCounts));
    device.storage().restoreResetMarkerStore().write(marker);
    return localLibrary(db);
}

// Project names in the newest safety backup's library; none without one.
std::optional<std::set<std::string>> projectsInNewestSafetyBackup(const QString& libraryPath, const QString& scratch)
{
    const QFileInfoList archives =
        QDir(libraryPath + QLatin1Char('/') + QLatin1String(AppDataSafetyBackupService::kFolderName))
            .entryInfoList({QStringLiteral("*.zip")}, QDir::Files, QDir::Time);
    if (archives.isEmpty()) {
        return std::nullopt;
    }
    const BackupArchiveExtraction unpacked = extractBackupArchive(archives.first().filePath(), scratch);
    sqlite3* handle = nullptr;
    const QByteArray path = QFile::encodeName(unpacked.appDirectory + QStringLiteral("/data.sqlite"));
    EXPECT_EQ(sqlite3_open_v2(path.constData(), &handle, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::set<std::string> names;
    {
        SqlConnection c(handle);
        for (const SqlRow& row : c.select(QStringLiteral(
                 "SELECT name FROM projects WHERE archived_at IS NULL AND is_default_no_project = 0"))) {
            names.insert(row.text(QStringLiteral("name")).toStdString());
        }
    }
    sqlite3_close(handle);
    return names;
}

}  // namespace

TEST(RestoreCrashTest, AKilledRestoreResetIsFinishedByTheNextRunWithNothingLostOrDoubled)
{
    int killedMidway = 0;
    for (int trial = 0; trial < trialCount(); ++trial) {
        SCOPED_TRACE(trial);
        CrashTrialPeer world(kEmail, kPassword);
        CloudPeer& peer = world.peer;
        const QString& accountId = world.accountId;
        const QString& folder = world.folder;
        TrialTime time;
        ManualClock& clock = time.clock;
        FakeTimerFactory& timers = time.timers;
        AppLogger& logger = time.logger;
        std::set<std::string> library;
        {
            SyncDevice device(folder, peer, clock, timers, logger);
            library = seedLibraryToReseed(device);
        }

        // Anywhere from before the start to past the completion (a whole reset
        // takes under a second here).
        CrashChildProcess child(QStringLiteral("restore_crash_helper"), folder, peer.port(), kEmail, kPassword,
                                {QStringLiteral("reset")});
        child.runUntil([&] { return !child.lines().isEmpty(); }, 60'000);
        child.pause(QRandomGenerator::global()->bounded(800));
        killedMidway += child.kill() ? 1 : 0;
        ASSERT_FALSE(child.lines().isEmpty()) << child.errors().toStdString();

        SyncDevice device(folder, peer, clock, timers, logger);
        AppDatabase& db = device.storage().database();
        EXPECT_EQ(await(db.execute([](SqlConnection& c) {
                      return c.selectFirst(QStringLiteral("PRAGMA integrity_check"))->text(QStringLiteral("integrity_check"));
                  })),
                  QStringLiteral("ok"));
        EXPECT_EQ(localLibrary(db), library) << "the reset changes nothing the person sees";
        // The marker says where to resume: a started restore keeps its id and generation.
        const std::optional<RestoreResetMarker> marker = device.storage().restoreResetMarkerStore().read();
        // Where the kills land, in the test's XML output.
        RecordProperty("phase" + std::to_string(trial),
                       marker ? marker->phase.toStdString() : std::string("gone"));
        if (marker && marker->restoreResetRequired) {
            if (marker->phase != QStringLiteral("LOCAL_REPLACED_BACKEND_RESET_REQUIRED")) {
                EXPECT_TRUE(marker->phase == QStringLiteral("BACKEND_RESET_STARTED")
                            || marker->phase == QStringLiteral("BASELINE_UPLOADING"))
                    << marker->phase.toStdString();
                EXPECT_FALSE(marker->restoreId.value_or(QString()).isEmpty());
                EXPECT_FALSE(marker->syncGenerationId.value_or(QString()).isEmpty());
            }
        } else {
            EXPECT_FALSE(peer.sync().account(accountId).restore.isInProgress()) << "only a finished reset lets go";
        }

        device.signIn(kEmail, kPassword);
        const SyncOrchestratorRunResult resumed =
            await(device.storage().syncOrchestrator().run({.trigger = SyncOrchestratorTrigger::startup}));
        EXPECT_NE(resumed.disposition, D::failed) << resumed.errorMessage().toStdString();
        const SyncOrchestratorRunResult next =
            await(device.storage().syncOrchestrator().run({.trigger = SyncOrchestratorTrigger::manualSync}));
        EXPECT_TRUE(next.disposition == D::noOp || next.disposition == D::synced) << int(next.disposition);

        const std::optional<RestoreResetMarker> after = device.storage().restoreResetMarkerStore().read();
        EXPECT_FALSE(after.has_value()) << "the reset is finished and its marker gone";
        EXPECT_FALSE(peer.sync().account(accountId).restore.isInProgress());
        EXPECT_EQ(localLibrary(db), library);
        EXPECT_EQ(peerLibrary(peer, accountId), library);
        EXPECT_EQ(peer.sync().account(accountId).entities.size(), library.size()) << "each entity once";
        EXPECT_EQ(await(db.execute([](SqlConnection& c) {
                      return c.selectFirst(QStringLiteral("SELECT COUNT(*) AS n FROM pending_mutations"))
                          ->integer(QStringLiteral("n"));
                  })),
                  0);
    }
    RecordProperty("killedMidway", killedMidway);
}

TEST(RestoreCrashTest, AKilledReplacementFromTheCloudKeepsASafetyBackupAndIsFinishedByTheNextStart)
{
    using Step = StaleSyncGenerationReloadStep;
    // Where the child dies: held right after a step of the reload, held in the
    // pull with part of the library applied (the peer keeps the last page
    // back), or at a random moment of the pull.
    struct KillPoint {
        const char* name;
        std::optional<Step> holdAfter;
        bool holdLastPullPage = false;
    };
    std::vector<KillPoint> points{{"after the safety backup", Step::safetyBackup},
                                  {"after the wipe", Step::wiped},
                                  {"after the re-binding", Step::rebound},
                                  {"after the sync state is prepared", Step::statePrepared},
                                  {"in the pull, part of it applied", std::nullopt, true}};
    for (int trial = 0; trial < trialCount(); ++trial) {
        points.push_back({"at a random moment of the pull", std::nullopt});
    }
    std::map<int, int> killedAfterStep;
    const QString pullPath = QStringLiteral("/api/v1/sync/pull");
    for (const KillPoint& point : points) {
        SCOPED_TRACE(point.name);
        CrashTrialPeer world(kEmail, kPassword);
        CloudPeer& peer = world.peer;
        const QString& accountId = world.accountId;
        const QString& folder = world.folder;
        TrialTime time;
        ManualClock& clock = time.clock;
        FakeTimerFactory& timers = time.timers;
        AppLogger& logger = time.logger;
        std::set<std::string> cloud;
        std::set<std::string> mine;
        {
            // This library became the cloud's; another device then reset the
            // cloud, and a project made here since is this device's alone.
            SyncDevice device(folder, peer, clock, timers, logger);
            seedLibrary(device);
            device.signIn(kEmail, kPassword);
            ASSERT_EQ(await(device.storage().syncOrchestrator().run({.trigger = SyncOrchestratorTrigger::postAuth}))
                          .disposition,
                      D::promotedLocalLibrary);
            peer.sync().resetAsAnotherDevice(accountId, QStringLiteral("device-elsewhere"));
            cloud = peerLibrary(peer, accountId);
            WorkspaceScope workspace(device.storage());
            await(workspace.projectRepository().createProject(QStringLiteral("Only here")));
            mine = localLibrary(device.storage().database());
            ASSERT_EQ(await(device.storage().syncOrchestrator().run({.trigger = SyncOrchestratorTrigger::startup}))
                          .disposition,
                      D::needsSyncRecovery);
        }
        ASSERT_NE(mine, cloud);

        QStringList own{QStringLiteral("replace")};
        if (point.holdAfter) {
            own << QString::number(int(*point.holdAfter));
        }
        peer.clearRequests();
        CrashChildProcess child(QStringLiteral("restore_crash_helper"), folder, peer.port(), kEmail, kPassword, own);
        auto pullsSent = [&] {
            return std::count_if(peer.requests().begin(), peer.requests().end(),
                                 [&](const PeerRequest& r) { return r.path == pullPath; });
        };
        if (point.holdAfter) {
            const QString awaited = QStringLiteral("STEP %1").arg(int(*point.holdAfter));
            child.runUntil([&] { return child.lines().contains(awaited) || !child.running(); }, 120'000);
        } else if (point.holdLastPullPage) {
            // The pull asks for three pages before it applies any, and for the
            // fourth (the library's last) once its first slice is in. That one
            // waits far longer than the test: the child dies with part applied.
            child.runUntil([&] { return pullsSent() >= 3 || !child.running(); }, 120'000, 1);
            peer.scriptFault("POST", pullPath, {.lateMs = 600'000, .realAnswer = true});
            child.runUntil([&] { return pullsSent() >= 4 || !child.running(); }, 120'000, 1);
            child.pause(50);
        } else {
            child.runUntil([&] {
                return child.lines().contains(QStringLiteral("STEP %1").arg(int(Step::statePrepared)))
                       || !child.running();
            }, 120'000, 1);
            child.pause(QRandomGenerator::global()->bounded(300));
        }
        const bool killed = child.kill();
        ASSERT_TRUE(child.lines().contains(QStringLiteral("READY"))) << child.errors().toStdString();
        int lastStep = -1;
        for (const QString& line : child.lines()) {
            if (line.startsWith(QStringLiteral("STEP "))) {
                lastStep = line.mid(5).toInt();
            }
        }
        ++killedAfterStep[killed ? lastStep : 99];
        if (point.holdAfter || point.holdLastPullPage) {
            ASSERT_TRUE(killed) << "the child ended before the kill: " << child.lines().join(u'|').toStdString();
            EXPECT_EQ(lastStep, point.holdAfter ? int(*point.holdAfter) : int(Step::statePrepared));
        }
        if (point.holdLastPullPage) {
            ASSERT_EQ(pullsSent(), 4) << "killed with the last page asked for and not yet answered";
        }

        SyncDevice device(folder, peer, clock, timers, logger);
        AppDatabase& db = device.storage().database();
        EXPECT_EQ(await(db.execute([](SqlConnection& c) {
                      return c.selectFirst(QStringLiteral("PRAGMA integrity_check"))->text(QStringLiteral("integrity_check"));
                  })),
                  QStringLiteral("ok"));
        const std::set<std::string> left = localLibrary(db);
        if (point.holdAfter == Step::safetyBackup) {
            EXPECT_EQ(left, mine) << "nothing is wiped yet";
        }
        if (point.holdLastPullPage) {
            EXPECT_FALSE(left.empty());
            EXPECT_NE(left, cloud) << "only part of the cloud's library has come";
        }
        // Every kill lands after the safety backup: a copy of all this device had is kept.
        const std::optional<std::set<std::string>> kept =
            projectsInNewestSafetyBackup(device.libraryPath(), world.dir.filePath(QStringLiteral("unpacked")));
        ASSERT_TRUE(kept.has_value()) << "no safety backup";
        EXPECT_EQ(*kept, (std::set<std::string>{"First", "Second", "Only here"}));

        // The next start finishes a replacement that wiped the library; one
        // killed before the wipe leaves the recovery to be chosen again.
        device.signIn(kEmail, kPassword);
        SyncOrchestratorRunResult start =
            await(device.storage().syncOrchestrator().run({.trigger = SyncOrchestratorTrigger::startup}));
        if (left == mine) {
            EXPECT_EQ(start.disposition, D::needsSyncRecovery) << "an automatic run wipes nothing";
            start = await(device.storage().syncOrchestrator().run(
                {.trigger = SyncOrchestratorTrigger::resolutionAction,
                 .resolutionAction = SyncOrchestratorResolutionAction::replaceLocalFromCloud}));
        }
        EXPECT_NE(start.disposition, D::failed) << start.errorMessage().toStdString();
        EXPECT_NE(start.disposition, D::needsSyncRecovery);
        EXPECT_NE(start.disposition, D::needsSourceChoice) << "a half-pulled library is the cloud's, not a rival";
        const SyncOrchestratorRunResult next =
            await(device.storage().syncOrchestrator().run({.trigger = SyncOrchestratorTrigger::manualSync}));
        EXPECT_TRUE(next.disposition == D::noOp || next.disposition == D::synced) << int(next.disposition);

        EXPECT_EQ(localLibrary(db), cloud) << "this device holds the cloud's library";
        EXPECT_EQ(peerLibrary(peer, accountId), cloud) << "and sent nothing of its own";
        EXPECT_EQ(peer.sync().account(accountId).entities.size(), cloud.size()) << "each entity once";
        EXPECT_EQ(await(db.execute([](SqlConnection& c) {
                      return c.selectFirst(QStringLiteral("SELECT COUNT(*) AS n FROM pending_mutations"))
                          ->integer(QStringLiteral("n"));
                  })),
                  0);
    }
    for (const auto& [step, count] : killedAfterStep) {
        RecordProperty("killedAfterStep" + std::to_string(step), count);
    }
}
