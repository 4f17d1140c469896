// Hostile answers from the cloud met by a real "Sync now" run, route by
// route: the run ends with the error, the rows it was sending wait for
// their retry or the pull stops with its position intact, nothing is lost,
// and the next run recovers everything, the device's own commits included.
#include "app/workspace_scope.h"
#include "application/services/conversation_editor_service.h"
#include "application/sync_orchestration/sync_orchestrator.h"
#include "core/utils/app_logger.h"
#include "core/utils/id_generator.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/network/api_endpoints.h"
#include "infrastructure/repositories/conversation_repository.h"
#include "support/cloud_peer/cloud_peer.h"
#include "support/fake_time.h"
#include "support/sync_device.h"
#include "support/test_helpers.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::testing;

namespace {

const QString kEmail = QStringLiteral("ada@example.com");
const QString kPassword = QStringLiteral("analytical engine 1843");

enum class Route { push, pull };

struct HostileCase {
    const char* name;
    Route route;
    PeerFault fault;
    // Text that the error of the run or of the rows contains.
    QString error;
};

class SyncHostileAnswers : public ::testing::Test {
protected:
    SyncHostileAnswers()
        : timers(clock),
          peer(timers, clock),
          logger([] { return nullptr; }, clock, [](const QString&) {}),
          laptop(dir.filePath(QStringLiteral("laptop")), peer, clock, timers, logger)
    {
        peer.start();
    }
    ~SyncHostileAnswers() override { workspace.reset(); }

    AppDatabase& db() { return laptop.storage().database(); }
    qint64 integer(const QString& sql)
    {
        return await(db().execute([sql](SqlConnection& c) { return c.selectFirst(sql)->integer(QStringLiteral("n")); }));
    }
    SyncOrchestratorRunResult syncNow()
    {
        return await(laptop.storage().syncOrchestrator().run({.trigger = SyncOrchestratorTrigger::manualSync}));
    }
    // A task written here and one made by another device, both waiting.
    std::pair<QString, QString> workOnBothSides(int round)
    {
        ConversationEditorService& editor = workspace->conversationEditorService();
        await(editor.createConversation(3));
        const QString mine = editor.selectedConversationId().value_or(QString());
        await(editor.renameConversation(mine, QStringLiteral("mine %1").arg(round)));
        await(editor.flushPendingWork());
        const QString theirs = ids.newId();
        peer.sync().applyAsDevice(accountId, {.deviceId = QStringLiteral("device-other"),
                                              .entityType = QStringLiteral("conversation"),
                                              .entityId = theirs,
                                              .operation = QStringLiteral("create"),
                                              .changedFields = {{"projectId", nullptr},
                                                                {"title", toJsonString(QStringLiteral("theirs %1").arg(round))},
                                                                {"taskNotes", nullptr},
                                                                {"status", "OPEN"},
                                                                {"pinned", false},
                                                                {"priority", 3},
                                                                {"createdAt", 1},
                                                                {"updatedAt", 1}}});
        return {mine, theirs};
    }
    bool hasTask(const QString& id)
    {
        return await(workspace->conversationRepository().getById(id)).has_value();
    }
    qint64 position()
    {
        return integer(QStringLiteral("SELECT COALESCE(MAX(last_applied_commit_id), 0) AS n FROM sync_state"));
    }

    ManualClock clock;
    FakeTimerFactory timers;
    CloudPeer peer;
    QTemporaryDir dir;
    AppLogger logger;
    SyncDevice laptop;
    std::unique_ptr<WorkspaceScope> workspace;
    IdGenerator ids;
    QString accountId;
};

}  // namespace

TEST_F(SyncHostileAnswers, EachRouteStopsCleanlyAndTheNextSyncRecovers)
{
    laptop.signIn(kEmail, kPassword);
    ASSERT_EQ(await(laptop.storage().syncOrchestrator().run({.trigger = SyncOrchestratorTrigger::postAuth})).disposition,
              SyncOrchestratorResultDisposition::noOp);
    accountId = peer.account(kEmail)->accountId;
    workspace = std::make_unique<WorkspaceScope>(laptop.storage());
    await(workspace->conversationEditorService().initialize());

    const HttpHeaderList json{{"content-type", "application/json"}};
    const HttpHeaderList html{{"content-type", "text/html"}};
    const QByteArray tenMegabytes(10 * 1024 * 1024, 'x');
    const QString pushUri = configuredSyncPushUri(peer.endpointSettings())->toString();
    const QString pullUri = configuredSyncPullUri(peer.endpointSettings())->toString();
    std::vector<HostileCase> cases;
    for (Route route : {Route::push, Route::pull}) {
        const QString uri = route == Route::push ? pushUri : pullUri;
        const QString what = route == Route::push ? QStringLiteral("push") : QStringLiteral("pull");
        cases.push_back({"201 with a well-formed body", route,
                         {.status = 201, .headers = json, .body = route == Route::push ? "{\"results\":[]}" : "{}"},
                         QStringLiteral("sync %1 failed with HTTP 201 at %2").arg(what, uri)});
        cases.push_back({"an HTML page with 200", route,
                         {.status = 200, .headers = html, .body = "<html><body>Welcome</body></html>"}, QString()});
        cases.push_back({"invalid UTF-8", route, {.status = 200, .headers = json, .body = "{\"a\":\"\xc3\x28\"}"},
                         QStringLiteral("The answer is not valid UTF-8 text.")});
        cases.push_back({"10 MB of junk", route, {.status = 200, .headers = json, .body = tenMegabytes}, QString()});
        // The server did the work: its answer is lost on the way.
        cases.push_back({"a body cut mid-way", route, {.cutAfterBodyBytes = 20, .realAnswer = true}, QString()});
    }

    int round = 0;
    for (HostileCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.route == Route::push ? " on push" : " on pull"));
        const auto [mine, theirs] = workOnBothSides(++round);
        const qint64 waiting = integer(QStringLiteral("SELECT COUNT(*) AS n FROM pending_mutations"));
        ASSERT_GT(waiting, 0);
        const qint64 before = position();
        peer.scriptFault("POST", QUrl(c.route == Route::push ? pushUri : pullUri).path(), c.fault);

        const SyncOrchestratorRunResult hit = syncNow();
        if (c.route == Route::push) {
            // Every row waits for its retry with the reason; the pull still ran.
            EXPECT_EQ(integer(QStringLiteral("SELECT COUNT(*) AS n FROM pending_mutations WHERE status = 'retryScheduled' "
                                             "AND last_error_code = 'transport_exception'")),
                      waiting);
            if (!c.error.isEmpty()) {
                const qint64 named = integer(QStringLiteral("SELECT COUNT(*) AS n FROM pending_mutations WHERE "
                                                            "instr(last_error_message, '%1') > 0")
                                                 .arg(QString(c.error).replace(QLatin1Char('\''), QStringLiteral("''"))));
                EXPECT_EQ(named, waiting);
            }
            EXPECT_TRUE(hasTask(theirs));
        } else {
            EXPECT_EQ(hit.disposition, SyncOrchestratorResultDisposition::failed);
            EXPECT_FALSE(hit.errorMessage().isEmpty());
            if (!c.error.isEmpty()) {
                EXPECT_TRUE(hit.errorMessage().contains(c.error)) << hit.errorMessage().toStdString();
            }
            EXPECT_EQ(position(), before) << "the position stays before what was not applied";
            EXPECT_FALSE(hasTask(theirs));
            EXPECT_EQ(integer(QStringLiteral("SELECT COUNT(*) AS n FROM pending_mutations")), 0) << "the push went through";
        }
        EXPECT_TRUE(hasTask(mine));

        // The server is well again: one run settles everything.
        peer.clearFaults();
        const SyncOrchestratorRunResult recovered = syncNow();
        EXPECT_NE(recovered.disposition, SyncOrchestratorResultDisposition::failed) << recovered.errorMessage().toStdString();
        EXPECT_EQ(integer(QStringLiteral("SELECT COUNT(*) AS n FROM pending_mutations")), 0);
        EXPECT_TRUE(hasTask(theirs));
        EXPECT_EQ(position(), peer.sync().findAccount(accountId)->lastCommitId);
        const PeerSyncEntity* sent = peer.sync().entity(accountId, QStringLiteral("conversation"), mine);
        ASSERT_NE(sent, nullptr);
        EXPECT_EQ(sent->snapshot["title"], toJsonString(QStringLiteral("mine %1").arg(round)));
        EXPECT_EQ(integer(QStringLiteral("SELECT COUNT(*) AS n FROM conversations WHERE "
                                         "conflict_origin_conversation_id IS NOT NULL")),
                  0)
            << "no copy of the device's own work";
        EXPECT_EQ(integer(QStringLiteral("SELECT COUNT(*) AS n FROM conflict_staging WHERE resolved_at IS NULL")), 0);
    }
}
