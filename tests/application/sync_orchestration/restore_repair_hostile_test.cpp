// The two repairs of a device whose cloud was reset elsewhere ("Use this
// device as cloud" and "Replace this device from cloud"), run as the drawer
// runs them, against hostile answers of the peer: each row ends in a failed
// run with a clear error, leaves the library as it was or resumable (the
// restore's marker kept, a safety backup before any wipe), and a fault-free
// run afterwards ends with the library and the peer equal.
#include "app/workspace_scope.h"
#include "application/sync_orchestration/sync_orchestrator.h"
#include "core/utils/detached_task.h"
#include "infrastructure/backup/restore_reset_marker_store.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/repositories/project_repository.h"
#include "support/cloud_peer/cloud_peer_sync.h"
#include "account_fixture.h"

#include <QtCore/QDir>

#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace corvane;
using namespace corvane::testing;

namespace {

using D = SyncOrchestratorResultDisposition;
using Action = SyncOrchestratorResolutionAction;

const QString kStart = QStringLiteral("/api/v1/sync/restore-reset/start");
const QString kBaseline = QStringLiteral("*/baseline");
const QString kComplete = QStringLiteral("*/complete");
const QString kState = QStringLiteral("/api/v1/sync/state");
const QString kPull = QStringLiteral("/api/v1/sync/pull");

QCoro::Task<> runInto(StorageScope* scope, SyncOrchestratorRequest request,
                      std::shared_ptr<std::optional<SyncOrchestratorRunResult>> out)
{
    *out = co_await scope->syncOrchestrator().run(request);
}

QByteArray startAnswer(const char* restoreId)
{
    return QByteArray(R"({"restoreId":")") + restoreId
           + R"(","syncGenerationId":"gen-hostile","status":"STARTED","baselineUploadRequired":true})";
}

class RestoreRepairHostileTest : public AccountFixture {
protected:
    RestoreRepairHostileTest() { open(); }

    QString accountId() const { return peer.account(QString::fromLatin1(kEmail))->accountId; }
    QString addProject(const QString& name)
    {
        WorkspaceScope workspace(*storage);
        return await(workspace.projectRepository().createProject(name));
    }
    // The run, with the fake time moving on so that late answers and the
    // client's time-outs fall due.
    SyncOrchestratorRunResult run(SyncOrchestratorRequest request = {.trigger = SyncOrchestratorTrigger::manualSync})
    {
        auto out = std::make_shared<std::optional<SyncOrchestratorRunResult>>();
        runDetached(runInto(storage.get(), request, out));
        // Each fake second waits 200 ms of real time first, so a request
        // slowed by a loaded machine is not timed out before its answer.
        for (int step = 0; step < 120 && !out->has_value(); ++step) {
            processEventsUntil([&] { return out->has_value(); }, 200);
            if (!out->has_value()) {
                timers.advance(1000);
            }
        }
        EXPECT_TRUE(out->has_value()) << "the run ends";
        return out->value_or(SyncOrchestratorRunResult{});
    }
    SyncOrchestratorRunResult repair(Action action)
    {
        return run({.trigger = SyncOrchestratorTrigger::resolutionAction, .resolutionAction = action});
    }
    std::set<std::string> localLibrary()
    {
        auto read = [](SqlConnection& c) {
            std::set<std::string> names;
            for (const SqlRow& row : c.select(QStringLiteral(
                     "SELECT name FROM projects WHERE archived_at IS NULL AND is_default_no_project = 0"))) {
                names.insert(row.text(QStringLiteral("name")).toStdString());
            }
            return names;
        };
        return await(storage->database().execute(read));
    }
    std::set<std::string> peerLibrary()
    {
        std::set<std::string> names;
        for (const auto& [key, entity] : peer.sync().account(accountId()).entities) {
            if (!entity.deletedAtMs && key.first == QLatin1String("project")) {
                names.insert(entity.snapshot["name"].get<std::string>());
            }
        }
        return names;
    }
    int safetyBackups() const
    {
        return int(QDir(libraryPath() + QStringLiteral("/Corvane Safety Backups"))
                       .entryList({QStringLiteral("*.zip")}, QDir::Files)
                       .size());
    }
    std::optional<RestoreResetMarker> marker() { return storage->restoreResetMarkerStore().read(); }
};

enum class Left {
    // Nothing here changed; the run may simply be asked for again.
    unchanged,
    // This library is to become the cloud's: the marker says so, and the
    // next run, whatever its trigger, finishes the reset.
    resetResumable,
    // The library was saved and emptied for the cloud's: the next run pulls it.
    reloadResumable,
};

struct HostileRepairCase {
    std::string name;
    Action action;
    QByteArray method;
    QString path;
    PeerFault fault;
    Left left;
    // Set on the peer before the run (given the project added this round),
    // cleared with the faults.
    std::function<void(CloudPeer&, const QString&)> arm{};
};

TEST_F(RestoreRepairHostileTest, EachHostileAnswerFailsClearlyAndAFaultFreeRunFinishes)
{
    const HttpHeaderList html{{"content-type", "text/html"}};
    const QByteArray page = "<html><body><h1>502 Bad Gateway</h1></body></html>";
    const QByteArray inProgress =
        R"({"error":"restore_in_progress","message":"Another device is restoring this account."})";
    std::vector<HostileRepairCase> cases{
        {"a blank restore id", Action::useLocalAsCloud, "POST", kStart, {.status = 200, .body = startAnswer("")},
         Left::resetResumable},
        {"a restore id of \"..\"", Action::useLocalAsCloud, "POST", kStart, {.status = 200, .body = startAnswer("..")},
         Left::resetResumable},
        {"409 restore in progress on another device", Action::useLocalAsCloud, "POST", kStart,
         {.status = 409, .body = inProgress}, Left::resetResumable},
        {"a start answered past 20 s", Action::useLocalAsCloud, "POST", kStart, {.lateMs = 21'000, .realAnswer = true},
         Left::resetResumable},
        {"a baseline result left out", Action::useLocalAsCloud, "POST", QString(), {}, Left::resetResumable,
         [](CloudPeer& peer, const QString& added) { peer.sync().restoreKnobs().dropResultForEntityId = added; }},
        {"a baseline answered with a failed result", Action::useLocalAsCloud, "POST", kBaseline,
         {.status = 200, .body = R"({"results":[{"clientMutationId":"x","status":"permanentFailure"}]})"},
         Left::resetResumable},
        {"a baseline answered past 20 s", Action::useLocalAsCloud, "POST", kBaseline,
         {.lateMs = 21'000, .realAnswer = true}, Left::resetResumable},
        {"a completion without a generation", Action::useLocalAsCloud, "POST", kComplete,
         {.status = 200, .body = R"({"status":"COMPLETED"})"}, Left::resetResumable},
        {"a completion answered past 20 s", Action::useLocalAsCloud, "POST", kComplete,
         {.lateMs = 21'000, .realAnswer = true}, Left::resetResumable},
        {"a completion as an HTML page", Action::useLocalAsCloud, "POST", kComplete,
         {.status = 502, .headers = html, .body = page}, Left::resetResumable},
        {"a state answered past 20 s", Action::replaceLocalFromCloud, "GET", kState,
         {.lateMs = 21'000, .realAnswer = true}, Left::unchanged},
        {"a state without an active generation", Action::replaceLocalFromCloud, "GET", kState,
         {.status = 200, .body = R"({"activeGenerationId":""})"}, Left::unchanged},
        {"a pull as an HTML page", Action::replaceLocalFromCloud, "POST", kPull,
         {.status = 502, .headers = html, .body = page}, Left::reloadResumable},
        {"a pull cut mid-way", Action::replaceLocalFromCloud, "POST", kPull,
         {.cutAfterBodyBytes = 10, .realAnswer = true}, Left::reloadResumable},
        {"a pull answered past 20 s", Action::replaceLocalFromCloud, "POST", kPull,
         {.lateMs = 21'000, .realAnswer = true}, Left::reloadResumable},
    };

    signIn();
    addProject(QStringLiteral("Shared"));
    ASSERT_EQ(run({.trigger = SyncOrchestratorTrigger::postAuth}).disposition, D::promotedLocalLibrary);
    int round = 0;
    for (const HostileRepairCase& c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        // Safety backups are named by the clock's time: a round starts on a
        // later second than the last one's backup, as a person's would.
        timers.advance(1000);
        // The cloud was reset elsewhere while this device kept working.
        peer.sync().resetAsAnotherDevice(accountId(), QStringLiteral("device-elsewhere-%1").arg(round));
        const QString added = addProject(QStringLiteral("Here %1").arg(round));
        ASSERT_EQ(run({.trigger = SyncOrchestratorTrigger::startup}).disposition, D::needsSyncRecovery)
            << "an automatic run changes nothing";
        const std::set<std::string> before = localLibrary();
        const std::set<std::string> cloudBefore = peerLibrary();
        const int backupsBefore = safetyBackups();

        if (c.arm) {
            c.arm(peer, added);
        }
        if (!c.path.isEmpty()) {
            peer.scriptFault(c.method, c.path, c.fault);
        }
        const SyncOrchestratorRunResult hit = repair(c.action);
        EXPECT_TRUE(hit.disposition == D::failed || hit.disposition == D::blockedRestoreInProgress)
            << int(hit.disposition);
        if (hit.disposition == D::failed) {
            const QString shown = hit.errorMessage();
            EXPECT_FALSE(shown.trimmed().isEmpty());
            EXPECT_FALSE(shown.contains(QLatin1String("<html"))) << shown.toStdString();
        }
        switch (c.left) {
        case Left::unchanged:
            EXPECT_EQ(localLibrary(), before);
            EXPECT_EQ(safetyBackups(), backupsBefore) << "nothing was started";
            break;
        case Left::resetResumable:
            EXPECT_EQ(localLibrary(), before);
            ASSERT_TRUE(marker().has_value()) << "the restore is not forgotten";
            EXPECT_TRUE(marker()->restoreResetRequired);
            break;
        case Left::reloadResumable:
            EXPECT_EQ(safetyBackups(), backupsBefore + 1) << "a copy of the library is kept before the wipe";
            EXPECT_FALSE(marker().has_value());
            break;
        }

        peer.clearFaults();
        peer.sync().restoreKnobs() = {};
        const SyncOrchestratorRunResult next =
            c.left == Left::unchanged ? repair(c.action) : run({.trigger = SyncOrchestratorTrigger::startup});
        EXPECT_NE(next.disposition, D::failed) << next.errorMessage().toStdString();
        EXPECT_FALSE(marker().has_value());
        EXPECT_FALSE(peer.sync().account(accountId()).restore.isInProgress());
        EXPECT_EQ(localLibrary(), peerLibrary());
        if (c.action == Action::useLocalAsCloud) {
            EXPECT_EQ(peerLibrary(), before) << "the cloud holds this library";
        } else {
            EXPECT_EQ(localLibrary(), cloudBefore) << "this device holds the cloud's library";
        }
        // A restore the server finished while its answer was lost is taken as
        // one that needed no baseline: the next pull brings the row versions.
        const D settle = run().disposition;
        EXPECT_TRUE(settle == D::noOp || settle == D::synced) << int(settle);
        EXPECT_EQ(run().disposition, D::noOp) << "then a normal sync with nothing to do";
    }
}

}  // namespace
