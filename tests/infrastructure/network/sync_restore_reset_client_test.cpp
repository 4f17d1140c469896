// The restore-reset client against the test peer over loopback HTTP: the
// three requests and what the peer makes of them (a new generation, one
// restore per account, its refusals), the restore's address, and hostile
// answers with the 20 s bound per attempt on the fake timers.
#include "core/utils/detached_task.h"
#include "infrastructure/network/api_endpoints.h"
#include "infrastructure/network/json_http_client.h"
#include "infrastructure/network/sync_access_token_provider.h"
#include "infrastructure/network/sync_http_exchange.h"
#include "infrastructure/network/sync_protocol_errors.h"
#include "infrastructure/network/sync_push_client.h"
#include "infrastructure/network/sync_restore_reset_client.h"
#include "infrastructure/network/sync_state_client.h"
#include "support/cloud_peer/cloud_peer.h"
#include "support/fake_time.h"
#include "support/test_helpers.h"

#include <QtNetwork/QNetworkAccessManager>

#include <gtest/gtest.h>

#include <memory>

namespace corvane {
namespace {

using testing::CloudPeer;
using testing::PeerFault;
using testing::processEventsUntil;

constexpr const char* kEmail = "ada@example.com";
constexpr const char* kPassword = "analytical engine";

class FixedTokens final : public SyncAccessTokenProvider {
public:
    QCoro::Task<std::optional<QString>> getAccessToken() override
    {
        std::optional<QString> copy = current;
        co_return copy;
    }
    QCoro::Task<std::optional<QString>> refreshAccessToken() override
    {
        ++refreshCalls;
        std::optional<QString> copy = current;
        co_return copy;
    }
    std::optional<QString> current;
    int refreshCalls = 0;
};

struct Ended {
    bool done = false;
    std::exception_ptr error;
};

template<typename T>
QCoro::Task<> finish(QCoro::Task<T> task, std::shared_ptr<Ended> ended)
{
    try {
        co_await std::move(task);
    } catch (...) {
        ended->error = std::current_exception();
    }
    ended->done = true;
}

QString describe(const std::exception_ptr& error)
{
    if (!error) {
        return {};
    }
    const auto with = [](const char* kind, const std::exception& e) {
        return QString::fromLatin1(kind) + QStringLiteral(": ") + QString::fromUtf8(e.what());
    };
    try {
        std::rethrow_exception(error);
    } catch (const JsonFormatError& e) {
        return with("format", e);
    } catch (const SyncHttpStatusError& e) {
        return with("status", e);
    } catch (const HttpTimeoutError& e) {
        return with("timeout", e);
    } catch (const SyncRestoreInProgressException& e) {
        return with("restore", e);
    } catch (const SyncRestoreBaselineIncompleteException& e) {
        return with("incomplete", e);
    } catch (const SyncGenerationMismatchException& e) {
        return with("generation", e);
    } catch (const std::exception& e) {
        return with("other", e);
    }
}

class SyncRestoreResetClientTest : public ::testing::Test {
protected:
    SyncRestoreResetClientTest()
        : timers(clock),
          peer(timers, clock),
          peerStarted((peer.start(), true)),
          http(manager, timers),
          startUri(*configuredRestoreResetStartUri(peer.endpointSettings())),
          client(http, startUri, tokens),
          push(http, *configuredSyncPushUri(peer.endpointSettings()), tokens, 10'000),
          state(http, *configuredSyncStateUri(peer.endpointSettings()), tokens, 10'000)
    {
        peer.addVerifiedAccount(QString::fromLatin1(kEmail), QString::fromLatin1(kPassword));
        accountId = peer.account(QString::fromLatin1(kEmail))->accountId;
        const HttpResponse login = testing::await(http.send(
            {.method = HttpMethod::post,
             .url = peer.url(QStringLiteral("/api/v1/auth/login")),
             .body = dumpJson({{"email", kEmail}, {"password", kPassword}, {"clientDeviceId", "device-a"}})}));
        tokens.current = fromJsonString(decodeJsonBody(login.body)["accessToken"]);
    }

    SyncPushMutationRequest create(const QString& id, SyncEntityType type, const QString& entityId,
                                   OrderedJson fields, qint64 seq = 1)
    {
        return {.clientMutationId = id,
                .accountId = accountId,
                .deviceId = QStringLiteral("device-a"),
                .entityType = type,
                .entityId = entityId,
                .operation = PendingMutationOperation::create,
                .changedFields = std::move(fields),
                .localEnqueueSeq = seq};
    }
    RestoreResetStartRequest startRequest(const QString& device = QStringLiteral("device-a"),
                                          std::vector<std::pair<QString, qint64>> counts = {})
    {
        return {.clientRestoreId = QStringLiteral("client-restore-1"),
                .deviceId = device,
                .expectedCounts = std::move(counts),
                .backupFingerprint = QStringLiteral("sha256:abc"),
                .backupCreatedAt = std::nullopt};
    }
    // How a call ended: "" on success, else the error's kind and text.
    template<typename T>
    QString outcome(QCoro::Task<T> task, qint64 advanceMs = 0)
    {
        auto ended = std::make_shared<Ended>();
        runDetached(finish(std::move(task), ended));
        if (advanceMs > 0) {
            EXPECT_TRUE(processEventsUntil([&] { return !peer.requests().isEmpty(); }));
            timers.advance(advanceMs);
        }
        EXPECT_TRUE(processEventsUntil([&] { return ended->done; }, 30000));
        return describe(ended->error);
    }

    testing::ManualClock clock;
    testing::FakeTimerFactory timers;
    CloudPeer peer;
    bool peerStarted;
    QNetworkAccessManager manager;
    JsonHttpClient http;
    FixedTokens tokens;
    QUrl startUri;
    HttpSyncRestoreResetClient client;
    HttpSyncPushTransport push;
    HttpSyncStateBootstrapClient state;
    QString accountId;
};

TEST_F(SyncRestoreResetClientTest, ARestoreReplacesTheCloudLibraryUnderANewGeneration)
{
    const QString oldGeneration = peer.sync().generationId(accountId);
    testing::await(push.pushMutationsForGeneration(
        {create(QStringLiteral("old"), SyncEntityType::snippet, QStringLiteral("s-old"), {{"title", "Old"}})},
        oldGeneration));

    const RestoreResetStartResponse started = testing::await(client.startRestore(
        startRequest(QStringLiteral("device-a"), {{QStringLiteral("projects"), 1}, {QStringLiteral("conversations"), 1}})));
    EXPECT_EQ(peer.requests().last().body,
              QByteArray(R"({"clientRestoreId":"client-restore-1","deviceId":"device-a",)"
                         R"("expectedCounts":{"projects":1,"conversations":1},"backupFingerprint":"sha256:abc",)"
                         R"("backupCreatedAt":null})"));
    EXPECT_EQ(peer.requests().last().header("authorization"), "Bearer " + tokens.current->toUtf8());
    EXPECT_TRUE(started.baselineUploadRequired);
    EXPECT_NE(started.syncGenerationId, oldGeneration);

    // While it runs the state says so, naming this device, and pushes wait.
    const SyncStateBootstrapResponse during = testing::await(state.fetchState(std::nullopt));
    EXPECT_TRUE(during.restore.isInProgress());
    EXPECT_EQ(during.restore.restoreId, started.restoreId);
    EXPECT_EQ(during.restore.initiatingDeviceId, QStringLiteral("device-a"));
    EXPECT_TRUE(outcome(push.pushMutationsForGeneration(
                            {create(QStringLiteral("late"), SyncEntityType::snippet, QStringLiteral("s2"), {})},
                            oldGeneration))
                    .startsWith(QStringLiteral("restore: ")));

    const auto results = testing::await(client.uploadBaseline(
        started.restoreId, started.syncGenerationId, QStringLiteral("device-a"),
        {create(QStringLiteral("b1"), SyncEntityType::project, QStringLiteral("p1"), {{"name", "Home"}}, 1),
         create(QStringLiteral("b2"), SyncEntityType::conversation, QStringLiteral("t1"), {{"title", "Plan"}}, 2)}));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].clientMutationId, QStringLiteral("b2"));
    EXPECT_EQ(results[1].status, SyncPushMutationResultStatus::success);
    EXPECT_EQ(peer.requests().last().path,
              QStringLiteral("/api/v1/sync/restore-reset/") + started.restoreId + QStringLiteral("/baseline"));

    const RestoreResetCompleteResponse completed =
        testing::await(client.completeRestore(started.restoreId, started.syncGenerationId, QStringLiteral("device-a")));
    EXPECT_EQ(completed.syncGenerationId, started.syncGenerationId);
    EXPECT_EQ(peer.sync().generationId(accountId), started.syncGenerationId);
    EXPECT_TRUE(peer.sync().entity(accountId, QStringLiteral("conversation"), QStringLiteral("t1")));
    EXPECT_FALSE(peer.sync().entity(accountId, QStringLiteral("snippet"), QStringLiteral("s-old")))
        << "the old library is gone";
    EXPECT_TRUE(outcome(push.pushMutationsForGeneration(
                            {create(QStringLiteral("m3"), SyncEntityType::snippet, QStringLiteral("s3"), {})},
                            oldGeneration))
                    .startsWith(QStringLiteral("generation: ")))
        << "a push naming the old generation is told to reset";
    EXPECT_FALSE(testing::await(state.fetchState(std::nullopt)).restore.isInProgress());
}

TEST_F(SyncRestoreResetClientTest, OneRestoreAtATimeWithItsLimits)
{
    const RestoreResetStartResponse first = testing::await(client.startRestore(
        startRequest(QStringLiteral("device-a"), {{QStringLiteral("snippets"), 2}})));
    // The same restore asked again (a run cut off after the start) is answered again.
    const RestoreResetStartResponse again = testing::await(client.startRestore(
        startRequest(QStringLiteral("device-a"), {{QStringLiteral("snippets"), 2}})));
    EXPECT_EQ(again, first);
    EXPECT_TRUE(outcome(client.startRestore(startRequest(QStringLiteral("device-b"))))
                    .startsWith(QStringLiteral("restore: sync restore is in progress at ")));
    EXPECT_TRUE(outcome(client.uploadBaseline(first.restoreId, first.syncGenerationId, QStringLiteral("device-b"), {}))
                    .startsWith(QStringLiteral("restore: ")));

    std::vector<SyncPushMutationRequest> tooMany;
    for (int i = 0; i < 101; ++i) {
        tooMany.push_back(create(QStringLiteral("m%1").arg(i), SyncEntityType::snippet, QStringLiteral("s%1").arg(i),
                                 {{"title", "x"}}, i + 1));
    }
    EXPECT_TRUE(outcome(client.uploadBaseline(first.restoreId, first.syncGenerationId, QStringLiteral("device-a"),
                                              tooMany))
                    .startsWith(QStringLiteral("status: restore reset request failed with HTTP 400 at ")));

    // One snippet sent twice counts once: the second send overwrites the first.
    testing::await(client.uploadBaseline(
        first.restoreId, first.syncGenerationId, QStringLiteral("device-a"),
        {create(QStringLiteral("a1"), SyncEntityType::snippet, QStringLiteral("s1"), {{"title", "one"}})}));
    testing::await(client.uploadBaseline(
        first.restoreId, first.syncGenerationId, QStringLiteral("device-a"),
        {create(QStringLiteral("a2"), SyncEntityType::snippet, QStringLiteral("s1"), {{"title", "one, again"}})}));
    EXPECT_TRUE(outcome(client.completeRestore(first.restoreId, first.syncGenerationId, QStringLiteral("device-a")))
                    .startsWith(QStringLiteral("incomplete: restore baseline is incomplete")));
    testing::await(client.uploadBaseline(
        first.restoreId, first.syncGenerationId, QStringLiteral("device-a"),
        {create(QStringLiteral("a3"), SyncEntityType::snippet, QStringLiteral("s2"), {{"title", "two"}})}));
    testing::await(client.completeRestore(first.restoreId, first.syncGenerationId, QStringLiteral("device-a")));
    EXPECT_EQ(peer.sync().entity(accountId, QStringLiteral("snippet"), QStringLiteral("s1"))->snapshot["title"],
              "one, again");
}

TEST_F(SyncRestoreResetClientTest, TheRestoreIdIsOneEncodedPathSegment)
{
    struct Case {
        QString start;
        QString id;
        QString path;
    };
    const Case cases[] = {
        {QStringLiteral("https://sync.example/api/v1/sync/restore-reset/start"), QStringLiteral("r 1/../x?y#z"),
         QStringLiteral("/api/v1/sync/restore-reset/r%201%2F..%2Fx%3Fy%23z/baseline")},
        {QStringLiteral("https://sync.example/api/v1/sync/restore-reset"), QStringLiteral("r1"),
         QStringLiteral("/api/v1/sync/restore-reset/r1/baseline")},
        {QStringLiteral("https://sync.example/tenant/restore-reset/start?x=1"), QStringLiteral("%2F"),
         QStringLiteral("/tenant/restore-reset/%252F/baseline")},
    };
    for (const Case& c : cases) {
        const QUrl url = restoreResetChildUri(QUrl(c.start), c.id, QStringLiteral("baseline"));
        EXPECT_EQ(url.path(QUrl::FullyEncoded), c.path) << c.start.toStdString();
        EXPECT_EQ(url.host(), QStringLiteral("sync.example"));
    }
    for (const QString& id : {QString(), QStringLiteral("."), QStringLiteral("..")}) {
        EXPECT_THROW(restoreResetChildUri(startUri, id, QStringLiteral("complete")), RestoreResetIdError)
            << id.toStdString();
    }
    // Nothing is sent for such an id.
    peer.clearRequests();
    EXPECT_TRUE(outcome(client.completeRestore(QStringLiteral(".."), QStringLiteral("g"), QStringLiteral("device-a")))
                    .startsWith(QStringLiteral("other: restore id must be one path segment")));
    EXPECT_TRUE(peer.requests().isEmpty());
    EXPECT_THROW(HttpSyncRestoreResetClient(http, QUrl(QStringLiteral("ftp://x/start")), tokens), SyncClientAddressError);
}

TEST_F(SyncRestoreResetClientTest, HostileAnswersEndWithAClearError)
{
    const QString start = startUri.path();
    const QString complete = QStringLiteral("/api/v1/sync/restore-reset/r1/complete");
    const QString baseline = QStringLiteral("/api/v1/sync/restore-reset/r1/baseline");
    const auto json = [](const char* text) { return QByteArray(text); };
    struct Case {
        const char* what;
        QString path;
        PeerFault fault;
        QString expected;  // a prefix of how the call ends; "" for success
    };
    const Case cases[] = {
        {"201 is a success", start,
         {.status = 201,
          .body = json(R"({"restoreId":"r1","syncGenerationId":"g1","status":"STARTED","baselineUploadRequired":true})")},
         QString()},
        {"blank restore id", start,
         {.status = 200,
          .body = json(R"({"restoreId":"  ","syncGenerationId":"g1","status":"STARTED","baselineUploadRequired":true})")},
         QStringLiteral("format: restore reset field \"restoreId\" must be a string.")},
        {"no baseline flag", start,
         {.status = 200, .body = json(R"({"restoreId":"r1","syncGenerationId":"g1","status":"STARTED"})")},
         QStringLiteral("format: restore reset field \"baselineUploadRequired\" must be a boolean.")},
        {"start answered with a list", start, {.status = 200, .body = json("[]")},
         QStringLiteral("format: restore reset start response must be a JSON object.")},
        {"another device's restore", start,
         {.status = 409, .body = json(R"({"errorCode":"restore_in_progress"})")},
         QStringLiteral("restore: sync restore is in progress at ")},
        {"server failure", start, {.status = 503, .body = json("{}")},
         QStringLiteral("status: restore reset request failed with HTTP 503 at ") + startUri.toString()},
        {"answer past 20 s", start,
         {.status = 200, .body = json("{}"), .lateMs = kRestoreResetRequestTimeoutMs + 1},
         QStringLiteral("timeout: ")},
        {"a byte a second for the baseline", baseline,
         {.status = 200, .body = QByteArray(100, ' '), .dripBytes = 1, .dripIntervalMs = 1000},
         QStringLiteral("timeout: ")},
        {"results not a list", baseline, {.status = 200, .body = json(R"({"results":{}})")},
         QStringLiteral("format: restore baseline response must contain a \"results\" list.")},
        {"completion without a generation", complete,
         {.status = 200, .body = json(R"({"status":"COMPLETED","syncGenerationId":" "})")},
         QStringLiteral("format: restore reset field \"syncGenerationId\" must be a string.")},
        {"completion of an incomplete baseline", complete,
         {.status = 409, .body = json(R"({"errorCode":"restore_baseline_incomplete"})")},
         QStringLiteral("incomplete: restore baseline is incomplete at ")},
    };
    for (const Case& c : cases) {
        peer.clearRequests();
        peer.scriptFault("POST", c.path, c.fault);
        QString ended;
        const qint64 advance = c.fault.lateMs > 0       ? c.fault.lateMs
                               : c.fault.dripBytes > 0 ? kRestoreResetRequestTimeoutMs
                                                       : 0;
        if (c.path == start) {
            ended = outcome(client.startRestore(startRequest()), advance);
        } else if (c.path == baseline) {
            ended = outcome(client.uploadBaseline(QStringLiteral("r1"), QStringLiteral("g1"), QStringLiteral("device-a"),
                                                  {}),
                            advance);
        } else {
            ended = outcome(client.completeRestore(QStringLiteral("r1"), QStringLiteral("g1"), QStringLiteral("device-a")),
                            advance);
        }
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(ended.isEmpty()) << c.what << ": " << ended.toStdString();
        } else {
            EXPECT_TRUE(ended.startsWith(c.expected)) << c.what << ": " << ended.toStdString();
        }
        EXPECT_EQ(peer.requests().size(), 1) << c.what << ": one attempt, no retry";
        peer.clearFaults();
    }
}

}  // namespace
}  // namespace corvane
