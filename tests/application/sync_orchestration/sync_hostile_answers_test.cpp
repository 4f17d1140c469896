// A hostile cloud met by a real "Sync now" run, knob by knob on the state,
// push and pull routes: the run ends with a clear error or takes the answer
// in its stride, the rows it was sending wait for their retry or the pull
// stops with its position intact, nothing is taken from a bad answer,
// nothing is lost, and the next run against a well server recovers
// everything, the device's own commits included.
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

#include <functional>

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::testing;

namespace {

const QString kEmail = QStringLiteral("ada@example.com");
const QString kPassword = QStringLiteral("analytical engine 1843");

// What a knob does to the run it is met by.
enum class Outcome {
    // The push fails: every row waits for its retry; the pull still runs.
    pushWaits,
    // The pull fails: the push went through, nothing of the bad page is
    // stored and the position stays.
    pullFails,
    // The run fails before anything is sent or taken.
    runFails,
    // The terms could not be checked: the run is held before anything is sent.
    runBlocked,
    // The pass ends early without error: nothing taken, the position stays.
    pullEndsEarly,
    // Nothing the person sees: the client absorbs it and the run settles all.
    absorbed,
};

struct HostileCase {
    std::string name;
    Outcome outcome;
    // Sets the knob on the peer; cleared for the recovery round.
    std::function<void()> arm;
    // Text that the error of the run or of the rows contains.
    QString error{};
    // The rows' error code, when it matters.
    QString code{};
    // The session is gone after the knob: the next round signs in again.
    bool signsOut = false;
    // The token was refreshed on the way.
    bool refreshes = false;
    // The server rotated the refresh token but its answer was lost: the old
    // one is refused at the next refresh and the session ends there.
    bool endsAtNextRefresh = false;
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
    // A task written here and three made by another device, all waiting.
    std::pair<QString, QStringList> workOnBothSides(int round)
    {
        ConversationEditorService& editor = workspace->conversationEditorService();
        await(editor.createConversation(3));
        const QString mine = editor.selectedConversationId().value_or(QString());
        await(editor.renameConversation(mine, QStringLiteral("mine %1").arg(round)));
        await(editor.flushPendingWork());
        QStringList theirs;
        for (int i = 0; i < 3; ++i) {
            theirs.append(ids.newId());
            peer.sync().applyAsDevice(accountId, {.deviceId = QStringLiteral("device-other"),
                                                  .entityType = QStringLiteral("conversation"),
                                                  .entityId = theirs.back(),
                                                  .operation = QStringLiteral("create"),
                                                  .changedFields = {{"projectId", nullptr},
                                                                    {"title", toJsonString(QStringLiteral("theirs %1.%2")
                                                                                               .arg(round)
                                                                                               .arg(i))},
                                                                    {"taskNotes", nullptr},
                                                                    {"status", "OPEN"},
                                                                    {"pinned", false},
                                                                    {"priority", 3},
                                                                    {"createdAt", 1},
                                                                    {"updatedAt", 1}}});
        }
        return {mine, theirs};
    }
    int theirsHere(const QStringList& theirs)
    {
        return int(std::count_if(theirs.begin(), theirs.end(), [this](const QString& id) { return hasTask(id); }));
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
    const QByteArray htmlPage = "<!DOCTYPE html><html><head><title>502 Bad Gateway</title></head><body><h1>Bad "
                                "Gateway</h1></body></html>";
    const QString pushUri = configuredSyncPushUri(peer.endpointSettings())->toString();
    const QString pullUri = configuredSyncPullUri(peer.endpointSettings())->toString();
    const QString pushPath = QUrl(pushUri).path();
    const QString pullPath = QUrl(pullUri).path();
    const QString statePath = QStringLiteral("/api/v1/sync/state");
    const auto fault = [this](QByteArray method, QString path, PeerFault f) {
        return [this, method, path, f] { peer.scriptFault(method, path, f); };
    };
    std::vector<HostileCase> cases;
    for (bool push : {true, false}) {
        const QString uri = push ? pushUri : pullUri;
        const QString path = push ? pushPath : pullPath;
        const QString what = push ? QStringLiteral("push") : QStringLiteral("pull");
        const Outcome fails = push ? Outcome::pushWaits : Outcome::pullFails;
        const auto row = [&](std::string name, PeerFault f, QString error = {}) {
            cases.push_back({name + " on " + what.toStdString(), fails, fault("POST", path, f), error,
                             push ? QStringLiteral("transport_exception") : QString()});
        };
        row("201 with a well-formed body",
            {.status = 201, .headers = json, .body = push ? "{\"results\":[]}" : "{}"},
            QStringLiteral("sync %1 failed with HTTP 201 at %2").arg(what, uri));
        row("204 without a body", {.status = 204});
        row("an HTML page with 200", {.status = 200, .headers = html, .body = "<html><body>Welcome</body></html>"});
        row("invalid UTF-8", {.status = 200, .headers = json, .body = "{\"a\":\"\xc3\x28\"}"},
            QStringLiteral("The answer is not valid UTF-8 text."));
        row("10 MB of junk", {.status = 200, .headers = json, .body = tenMegabytes});
        // The server did the work: its answer is lost on the way.
        row("a body cut mid-way", {.cutAfterBodyBytes = 20, .realAnswer = true});
        row("429 with a body and Retry-After",
            {.status = 429,
             .headers = {{"content-type", "application/json"}, {"Retry-After", "1"}},
             .body = "{\"errorCode\":\"rate_limited\",\"errorMessage\":\"Slow down.\"}"});
        row("429 without a body", {.status = 429});
        row("500 without a body", {.status = 500});
        row("503 with a body", {.status = 503, .headers = json, .body = "{\"error\":\"maintenance\"}"});
        row("502 as an HTML page", {.status = 502, .headers = html, .body = htmlPage});
        // The token dies while the run is under way: one refresh and the same request again.
        cases.push_back({"the access token revoked at the " + what.toStdString(), Outcome::absorbed,
                         [this, path] { peer.revokeOnNextRequest("POST", path, false); }, QString(), QString(),
                         false, true});
    }
    for (const auto& [name, f] : std::vector<std::pair<std::string, PeerFault>>{
             {"503 as an HTML page", {.status = 503, .headers = html, .body = htmlPage}},
             {"429 without a body", {.status = 429}},
             {"invalid UTF-8", {.status = 200, .headers = json, .body = "{\"a\":\"\xff\"}"}},
             {"202 with a well-formed body", {.status = 202, .headers = json, .body = "{}"}}}) {
        cases.push_back({name + " on the state", Outcome::runFails, fault("GET", statePath, f)});
    }

    // The feed misbehaves: the pass reads what is sound and never moves back.
    cases.push_back({"a shuffled feed", Outcome::absorbed, [this] { peer.sync().feedKnobs().shuffled = true; }});
    cases.push_back({"a feed repeating every commit", Outcome::absorbed,
                     [this] { peer.sync().feedKnobs().repeated = true; }});
    cases.push_back({"a feed starting before the position", Outcome::absorbed,
                     [this] { peer.sync().feedKnobs().regressBy = 2; }});
    cases.push_back({"a feed with nothing past the position", Outcome::pullFails,
                     [this] {
                         peer.sync().feedKnobs().regressBy = 2;
                         peer.sync().feedKnobs().nothingNew = true;
                     },
                     QStringLiteral("did not advance")});
    cases.push_back({"an empty page saying hasMore", Outcome::pullEndsEarly,
                     [this] { peer.sync().feedKnobs().emptyPagesSayingMore = 1; }});

    // Retry times the server gives for a mutation.
    cases.push_back({"a retry time in the past", Outcome::pushWaits, [this] {
                         peer.sync().scriptPushResults({.retryAfterAt = clock.nowMs() - 60'000,
                                                        .errorCode = QStringLiteral("busy"),
                                                        .errorMessage = QStringLiteral("Try later.")});
                     }});
    cases.push_back({"a retry time 50 ms ahead", Outcome::pushWaits, [this] {
                         peer.sync().scriptPushResults({.retryAfterAt = clock.nowMs() + 50,
                                                        .errorCode = QStringLiteral("busy"),
                                                        .errorMessage = QStringLiteral("Try later.")});
                     }});

    // The access token has run out and its refresh meets a hostile answer:
    // the run ends, the session stays for the next round.
    const QString refreshPath = QStringLiteral("/api/v1/auth/refresh");
    for (const auto& [name, f] : std::vector<std::pair<std::string, PeerFault>>{
             {"503 as an HTML page", {.status = 503, .headers = html, .body = htmlPage}},
             {"429 without a body", {.status = 429}},
             {"500 without a body", {.status = 500}},
             {"a body cut mid-way", {.status = 200, .headers = json, .body = "{\"accessToken\":\"at\"}",
                                     .cutAfterBodyBytes = 10}}}) {
        cases.push_back({name + " on the refresh", Outcome::runFails, [this, statePath, refreshPath, f] {
                             peer.revokeOnNextRequest("GET", statePath, false);
                             peer.scriptFault("POST", refreshPath, f);
                         }});
    }
    cases.push_back({"the refresh's answer lost after the server rotated the token", Outcome::runFails,
                     [this, statePath, refreshPath] {
                         peer.revokeOnNextRequest("GET", statePath, false);
                         peer.scriptFault("POST", refreshPath, {.cutAfterBodyBytes = 10, .realAnswer = true});
                     }});
    cases.back().endsAtNextRefresh = true;
    // The day-old terms check meets a hostile answer.
    const QString legalPath = QStringLiteral("/api/v1/legal/status");
    for (const auto& [name, f] : std::vector<std::pair<std::string, PeerFault>>{
             {"503 as an HTML page", {.status = 503, .headers = html, .body = htmlPage}},
             {"429 with a body", {.status = 429, .headers = json, .body = "{\"error\":\"rate_limited\"}"}},
             {"invalid UTF-8", {.status = 200, .headers = json, .body = "{\"requiresAcceptance\":\"\xff\"}"}},
             {"an HTML page with 200", {.status = 200, .headers = html, .body = htmlPage}}}) {
        cases.push_back({name + " on the terms check", Outcome::runBlocked, [this, legalPath, f] {
                             clock.advanceMs(25LL * 60 * 60 * 1000);
                             peer.scriptFault("GET", legalPath, f);
                         }});
    }

    // Nobody answers at all.
    cases.push_back({"a refused connection", Outcome::runFails, [this] { peer.stopListening(); }});
    // Every session of the account ends mid-run (a password reset elsewhere).
    cases.push_back({"every token revoked at the pull", Outcome::pullFails,
                     [this, pullPath] { peer.revokeOnNextRequest("POST", pullPath, true); }, QString(), QString(),
                     true});

    int round = 0;
    for (HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [mine, theirs] = workOnBothSides(++round);
        const qint64 waiting = integer(QStringLiteral("SELECT COUNT(*) AS n FROM pending_mutations"));
        ASSERT_GT(waiting, 0);
        const qint64 before = position();
        const qint64 now = clock.nowMs();
        const int refreshes = peer.refreshCount();
        c.arm();

        const SyncOrchestratorRunResult hit = syncNow();
        switch (c.outcome) {
        case Outcome::pushWaits: {
            // Every row waits for its retry with the reason, never sooner than
            // now; the pull still ran.
            EXPECT_EQ(integer(QStringLiteral("SELECT COUNT(*) AS n FROM pending_mutations WHERE status = "
                                             "'retryScheduled' AND retry_after_at >= %1")
                                  .arg(now)),
                      waiting);
            if (!c.code.isEmpty()) {
                EXPECT_EQ(integer(QStringLiteral("SELECT COUNT(*) AS n FROM pending_mutations WHERE "
                                                 "last_error_code = '%1'")
                                      .arg(c.code)),
                          waiting);
            }
            if (!c.error.isEmpty()) {
                const qint64 named = integer(QStringLiteral("SELECT COUNT(*) AS n FROM pending_mutations WHERE "
                                                            "instr(last_error_message, '%1') > 0")
                                                 .arg(QString(c.error).replace(QLatin1Char('\''), QStringLiteral("''"))));
                EXPECT_EQ(named, waiting);
            }
            EXPECT_EQ(theirsHere(theirs), 3);
            break;
        }
        case Outcome::pullFails:
        case Outcome::runFails:
        case Outcome::runBlocked:
        case Outcome::pullEndsEarly:
            if (c.outcome == Outcome::pullEndsEarly) {
                EXPECT_NE(hit.disposition, SyncOrchestratorResultDisposition::failed) << hit.errorMessage().toStdString();
            } else if (c.outcome == Outcome::runBlocked) {
                EXPECT_EQ(hit.disposition, SyncOrchestratorResultDisposition::blockedLegal);
                EXPECT_FALSE(hit.errorMessage().isEmpty());
            } else {
                EXPECT_EQ(hit.disposition, SyncOrchestratorResultDisposition::failed);
                EXPECT_FALSE(hit.errorMessage().isEmpty());
                if (!c.error.isEmpty()) {
                    EXPECT_TRUE(hit.errorMessage().contains(c.error)) << hit.errorMessage().toStdString();
                }
            }
            EXPECT_EQ(position(), before) << "the position stays before what was not applied";
            EXPECT_EQ(theirsHere(theirs), 0) << "nothing is taken from the bad answer";
            EXPECT_EQ(integer(QStringLiteral("SELECT COUNT(*) AS n FROM pending_mutations")),
                      c.outcome == Outcome::runFails || c.outcome == Outcome::runBlocked ? waiting : 0);
            break;
        case Outcome::absorbed:
            EXPECT_NE(hit.disposition, SyncOrchestratorResultDisposition::failed) << hit.errorMessage().toStdString();
            EXPECT_EQ(integer(QStringLiteral("SELECT COUNT(*) AS n FROM pending_mutations")), 0);
            EXPECT_EQ(theirsHere(theirs), 3);
            EXPECT_EQ(position(), peer.sync().findAccount(accountId)->lastCommitId);
            break;
        }
        EXPECT_TRUE(hasTask(mine));
        if (c.refreshes) {
            EXPECT_EQ(peer.refreshCount(), refreshes + 1);
        }

        // The server is well again: one run settles everything.
        peer.clearFaults();
        peer.sync().clearFeedKnobs();
        peer.sync().clearPushResultFaults();
        peer.resumeListening();
        if (c.signsOut) {
            EXPECT_FALSE(laptop.session().currentSession().has_value()) << "a revoked session ends";
            laptop.signIn(kEmail, kPassword);
        } else {
            EXPECT_TRUE(laptop.session().currentSession().has_value()) << "the session outlives a bad answer";
        }
        if (c.endsAtNextRefresh) {
            // The old refresh token now reads as stolen: the session ends
            // with a clear error and nothing of the library goes.
            peer.revokeOnNextRequest("GET", statePath, false);
            EXPECT_EQ(syncNow().disposition, SyncOrchestratorResultDisposition::failed);
            EXPECT_FALSE(laptop.session().currentSession().has_value());
            EXPECT_TRUE(hasTask(mine));
            laptop.signIn(kEmail, kPassword);
        }
        // Past any retry time the server gave.
        clock.advanceMs(60'000);
        const SyncOrchestratorRunResult recovered = syncNow();
        EXPECT_NE(recovered.disposition, SyncOrchestratorResultDisposition::failed) << recovered.errorMessage().toStdString();
        EXPECT_EQ(integer(QStringLiteral("SELECT COUNT(*) AS n FROM pending_mutations")), 0);
        EXPECT_EQ(theirsHere(theirs), 3);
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
