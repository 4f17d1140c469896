// The sync routes of the test cloud peer over the real HTTP layer, where a
// mistake in the peer would mislead every sync test after it: row versions
// and the stale rule, a resent mutation, and the generation answers.
#include "infrastructure/network/json_http_client.h"
#include "infrastructure/network/sync_protocol_errors.h"
#include "support/cloud_peer/cloud_peer.h"
#include "support/fake_time.h"
#include "support/test_helpers.h"

#include <QtNetwork/QNetworkAccessManager>

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

namespace corvane {
namespace {

using testing::CloudPeer;

// The constructor registers, logs in and looks up the account by this one address, so the three
// uses have to agree.
constexpr const char* kEmail = "ada@example.com";

// Each test gets a new peer with one verified account that is already logged in over HTTP. The
// helpers then send mutations and read the feed through the same client, while the tests reach
// into `peer` directly to act as another device or to bend its answers.
class CloudPeerSyncTest : public ::testing::Test {
protected:
    CloudPeerSyncTest() : timers(clock), peer(timers, clock), client(manager, timers)
    {
        // The peer is started before anything asks it for a URL, because the login below already
        // goes over the network.
        peer.start();
        peer.addVerifiedAccount(QString::fromLatin1(kEmail), QStringLiteral("analytical engine"));
        const HttpResponse login = testing::await(client.send(
            {.method = HttpMethod::post,
             .url = peer.url(QStringLiteral("/api/v1/auth/login")),
             .body = dumpJson({{"email", kEmail}, {"password", "analytical engine"}, {"clientDeviceId", "device-a"}})}));
        token = fromJsonString(decodeJsonBody(login.body)["accessToken"]);
        // The id is read from the peer itself, not from the login reply. The result is
        // dereferenced unchecked, which relies on the account having been added above.
        accountId = peer.account(QString::fromLatin1(kEmail))->accountId;
        // This is a copy taken once. A test that gives the account another generation must not use
        // push() or pull() afterwards, since both would still send this one.
        generation = peer.sync().generationId(accountId);
    }

    // Sends with the login's token and returns the status unchecked, so that callers decide what
    // they expect. A reply that is not JSON makes decodeJsonBody throw here instead of returning.
    std::pair<int, OrderedJson> post(const QString& path, const OrderedJson& body)
    {
        const HttpResponse response = testing::await(client.send(
            {.method = HttpMethod::post, .url = peer.url(path), .body = dumpJson(body), .bearerToken = token}));
        return {response.statusCode, decodeJsonBody(response.body)};
    }

    // Builds one mutation without sending it. The device is always "device-a", which the feed
    // later reports as the origin. Without `entityId`, successive mutations hit the same "task-1",
    // which is how the tests build up row versions. `base` is the row version the writer believes
    // is current.
    OrderedJson mutation(const QString& id, const char* operation, std::optional<qint64> base, OrderedJson fields,
                         const QString& entityId = QStringLiteral("task-1"))
    {
        return {{"clientMutationId", toJsonString(id)},
                {"accountId", toJsonString(accountId)},
                {"deviceId", "device-a"},
                {"entityType", "conversation"},
                {"entityId", toJsonString(entityId)},
                {"operation", operation},
                {"changedFields", std::move(fields)},
                {"baseRowVersion", base ? OrderedJson(*base) : OrderedJson(nullptr)},
                {"dependencyMutationId", nullptr},
                {"localEnqueueSeq", 1}};
    }

    // The results of one push of `mutations` under the account's generation.
    OrderedJson push(std::vector<OrderedJson> mutations)
    {
        // Starting from an explicit array keeps an empty push as [] where a default JSON value
        // would be null.
        OrderedJson list = OrderedJson::array();
        for (auto& item : mutations) {
            list.push_back(std::move(item));
        }
        const auto [status, body] = post(QStringLiteral("/api/v1/sync/push"),
                                         {{"syncProtocolVersion", 2},
                                          {"syncGenerationId", toJsonString(generation)},
                                          {"mutations", list}});
        // A non-fatal check, because the ASSERT macros cannot be used in a function that returns a
        // value.
        EXPECT_EQ(status, 200) << body.dump();
        // `body` is const, and a const look-up needs the key to exist, so a reply without results
        // is turned into an empty array first.
        return body.contains("results") ? body["results"] : OrderedJson::array();
    }

    // `after` is exclusive: with commits 1 to 3, pull(0, 2) gives 1 and 2, and pull(2, 2) gives
    // only 3. The whole reply is returned because callers also read hasMore and nextCommitId.
    OrderedJson pull(qint64 after, qint64 limit)
    {
        const auto [status, body] = post(QStringLiteral("/api/v1/sync/pull"),
                                         {{"afterCommitId", after},
                                          {"limit", limit},
                                          {"syncProtocolVersion", 2},
                                          {"syncGenerationId", toJsonString(generation)}});
        EXPECT_EQ(status, 200) << body.dump();
        return body;
    }

    // Members are built in this order and destroyed in reverse, so the clock stays ahead of the
    // timers, both ahead of the peer, and the manager ahead of the client that is given it.
    testing::ManualClock clock;
    testing::FakeTimerFactory timers;
    CloudPeer peer;
    QNetworkAccessManager manager;
    JsonHttpClient client;
    QString token;
    QString accountId;
    QString generation;
};

// The entity goes through version 1 (create), 2 (update) and 3 (delete by the other device). The
// refused mutations m3, m4 and m5 leave no commit, which is why the feed at the end holds exactly
// three.
TEST_F(CloudPeerSyncTest, WritesApplyOnlyOnTheCurrentRowVersionAndEveryCommitIsInTheFeed)
{
    const OrderedJson created = push({mutation(QStringLiteral("m1"), "create", std::nullopt,
                                               {{"title", "Plan"}, {"status", "OPEN"}, {"priority", 3}})})[0];
    EXPECT_EQ(created["status"], "success");
    EXPECT_EQ(created["resolvedRowVersion"], 1);

    // Both updates name base 1 and travel in one push. The peer takes them in order: m2 matches
    // and moves the row to 2, so m3 is then compared with 2 and refused.
    const OrderedJson results = push({mutation(QStringLiteral("m2"), "update", 1, {{"title", "Plan B"}}),
                                      mutation(QStringLiteral("m3"), "update", 1, {{"title", "Plan C"}})});
    EXPECT_EQ(results[0]["status"], "success");
    EXPECT_EQ(results[0]["resolvedRowVersion"], 2);
    // The second was based on version 1, which is no longer current.
    EXPECT_EQ(results[1]["status"], "permanentFailure");
    EXPECT_EQ(results[1]["errorCode"], "stale_row_version");
    // A refusal carries the current version and snapshot, enough for a client to rebase. The
    // snapshot is merged: the title comes from m2, while priority 3 survives from m1 because m2
    // did not name it.
    EXPECT_EQ(results[1]["resolvedRowVersion"], 2);
    EXPECT_EQ(results[1]["remoteSnapshot"]["title"], "Plan B");
    EXPECT_EQ(results[1]["remoteSnapshot"]["priority"], 3);
    EXPECT_EQ(results[1]["remoteSnapshot"]["rowVersion"], 2);

    // Applied on the peer directly, without HTTP, so it counts as a write by a second device. It
    // takes the row from version 2 to 3.
    peer.sync().applyAsDevice(accountId, {.deviceId = QStringLiteral("device-b"),
                                          .entityType = QStringLiteral("conversation"),
                                          .entityId = QStringLiteral("task-1"),
                                          .operation = QStringLiteral("deleteEntity"),
                                          .changedFields = {{"deletedAt", 1'700'000'123'000}}});
    // Base 3 is the current version, so only the deletion can be the reason for this refusal. With
    // an older base the check would prove nothing about deleted entities.
    const OrderedJson afterDelete = push({mutation(QStringLiteral("m4"), "update", 3, {{"title", "Plan D"}})})[0];
    EXPECT_EQ(afterDelete["errorCode"], "stale_row_version") << "a deleted entity takes no further writes";
    EXPECT_EQ(afterDelete["remoteSnapshot"]["deletedAt"], 1'700'000'123'000);
    // An entity that was never created gets its own error code, distinct from a stale base.
    EXPECT_EQ(push({mutation(QStringLiteral("m5"), "update", 1, OrderedJson::object(), QStringLiteral("nobody"))})[0]["errorCode"],
              "entity_not_found");

    // Own commits and the other device's, in commit order, each with its snapshot then.
    const OrderedJson page = pull(0, 2);
    // Fatal, because the lines below index into the page.
    ASSERT_EQ(page["changes"].size(), 2u);
    EXPECT_TRUE(page["hasMore"].get<bool>());
    // The cursor is the last commit of this page, and it is what the next pull passes as `after`.
    EXPECT_EQ(page["nextCommitId"], 2);
    EXPECT_EQ(page["changes"][0]["originClientDeviceId"], "device-a");
    EXPECT_EQ(page["changes"][0]["snapshot"]["title"], "Plan");
    const OrderedJson rest = pull(2, 2);
    ASSERT_EQ(rest["changes"].size(), 1u);
    EXPECT_FALSE(rest["hasMore"].get<bool>());
    const OrderedJson& deletion = rest["changes"][0];
    EXPECT_EQ(deletion["commitId"], 3);
    EXPECT_EQ(deletion["operation"], "deleteEntity");
    EXPECT_EQ(deletion["originClientDeviceId"], "device-b");
    EXPECT_EQ(deletion["rowVersion"], 3);
    EXPECT_EQ(deletion["deletedAt"], 1'700'000'123'000);
    // A deletion still carries the last fields, here the title from m2.
    EXPECT_EQ(deletion["snapshot"]["title"], "Plan B");

    peer.sync().setIsoTimestamps(true);
    // The same stored commit is now rendered differently, so the setting acts when a page is
    // built. 1'700'000'000 s is 22:13:20 on that day, and another 123 s gives 22:15:23.
    EXPECT_EQ(pull(2, 2)["changes"][0]["deletedAt"], "2023-11-14T22:15:23.000Z");
}

// The hostile feed is what the pull tests rely on: each knob must really bend the page.
TEST_F(CloudPeerSyncTest, FeedKnobsBendThePagesAndTheMeterCountsPerMinute)
{
    // Six separate pushes to six different entities give commit ids 1 to 6, the numbers every
    // expectation below is based on.
    for (int i = 1; i <= 6; ++i) {
        push({mutation(QStringLiteral("m%1").arg(i), "create", std::nullopt, {{"title", "T"}},
                       QStringLiteral("task-%1").arg(i))});
    }
    // Keeps the page's own order and duplicates, since those are what the knobs change.
    const auto ids = [](const OrderedJson& page) {
        std::vector<qint64> out;
        for (const OrderedJson& change : page["changes"]) {
            out.push_back(change["commitId"].get<qint64>());
        }
        return out;
    };
    // The reference is used again after each clearFeedKnobs(), so that call has to reset this same
    // object and not replace it.
    testing::PeerFeedKnobs& knobs = peer.sync().feedKnobs();

    knobs.shuffled = true;
    std::vector<qint64> shuffled = ids(pull(0, 6));
    // The order must differ while the sorted ids stay the same: shuffling neither loses nor adds a
    // commit.
    EXPECT_NE(shuffled, (std::vector<qint64>{1, 2, 3, 4, 5, 6}));
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(shuffled, (std::vector<qint64>{1, 2, 3, 4, 5, 6}));
    peer.sync().clearFeedKnobs();

    // After commit 4 only 5 and 6 remain, and each comes twice in a row.
    knobs.repeated = true;
    EXPECT_EQ(ids(pull(4, 6)), (std::vector<qint64>{5, 5, 6, 6}));
    peer.sync().clearFeedKnobs();

    // The page starts 2 commits before the requested cursor: 4 - 2 = 2, so it begins at commit 3.
    knobs.regressBy = 2;
    EXPECT_EQ(ids(pull(4, 6)), (std::vector<qint64>{3, 4, 5, 6}));
    // Set on top of regressBy, which is still 2. The page now stops at the cursor and holds just
    // the already seen 3 and 4, yet claims there is more.
    knobs.nothingNew = true;
    const OrderedJson stale = pull(4, 6);
    EXPECT_EQ(ids(stale), (std::vector<qint64>{3, 4}));
    EXPECT_TRUE(stale["hasMore"].get<bool>());
    peer.sync().clearFeedKnobs();

    // A count, not a flag: the first pull uses it up and the second is answered normally.
    knobs.emptyPagesSayingMore = 1;
    const OrderedJson empty = pull(0, 6);
    EXPECT_TRUE(empty["changes"].empty());
    EXPECT_TRUE(empty["hasMore"].get<bool>());
    EXPECT_EQ(ids(pull(0, 6)).size(), 6u) << "only the next pull is empty";

    // Requests per minute of the peer's clock, by route.
    const QString pullPath = QStringLiteral("/api/v1/sync/pull");
    // Drops the six pushes and the earlier pulls, so the counts below, including zero pushes,
    // start from here.
    peer.clearMeter();
    // Integer division numbers the minutes. Advancing by exactly 60'000 ms moves to the next
    // number wherever in the minute the clock stands: 90'000 is minute 1 and 150'000 is minute 2.
    const qint64 minute = clock.nowMs() / 60'000;
    pull(0, 1);
    pull(0, 1);
    clock.advanceMs(60'000);
    pull(0, 1);
    EXPECT_EQ(peer.requestsPerMinute("POST", pullPath), (std::map<qint64, int>{{minute, 2}, {minute + 1, 1}}));
    EXPECT_EQ(peer.busiestMinute("POST", pullPath), 2);
    // With the present time given, the two pulls from before the advance are left out.
    EXPECT_EQ(peer.requestCount("POST", pullPath, clock.nowMs()), 1);
    EXPECT_EQ(peer.requestCount("POST", QStringLiteral("/api/v1/sync/push")), 0);

    // Refused while not listening, on the same address once it listens again.
    peer.stopListening();
    // The immediately called lambda turns a thrown connection error into status -1, which no HTTP
    // answer can have, so one comparison covers both outcomes.
    const HttpResponse none = [&] {
        try {
            return testing::await(client.send({.method = HttpMethod::get, .url = peer.url(QStringLiteral("/x"))}));
        } catch (const std::exception&) {
            return HttpResponse{.statusCode = -1};
        }
    }();
    EXPECT_EQ(none.statusCode, -1);
    peer.resumeListening();
    // The old token still works and commit 6 is still there, so the pause cost the peer no state.
    EXPECT_EQ(ids(pull(5, 6)), (std::vector<qint64>{6}));
}

// A resend is recognised by its clientMutationId before any version check. Otherwise the second
// create would meet an existing entity, and m2 would fail on base 1 while the row is at 2.
TEST_F(CloudPeerSyncTest, AResentMutationGetsItsFirstResultAndNoSecondCommit)
{
    const OrderedJson first = push({mutation(QStringLiteral("m1"), "create", std::nullopt, {{"title", "Plan"}})})[0];
    push({mutation(QStringLiteral("m2"), "update", 1, {{"title", "Plan B"}})});
    // The reply to m1 was lost; its resend (and a resend of m2 on an old base) change nothing.
    const OrderedJson again = push({mutation(QStringLiteral("m1"), "create", std::nullopt, {{"title", "Plan"}}),
                                    mutation(QStringLiteral("m2"), "update", 1, {{"title", "Plan B"}})});
    // Compares the whole result, so the resend still reports version 1 although the entity has
    // since moved to 2.
    EXPECT_EQ(again[0], first);
    EXPECT_EQ(again[1]["status"], "success");
    EXPECT_EQ(again[1]["resolvedRowVersion"], 2);
    // Four mutations were sent but only two commits exist.
    EXPECT_EQ(peer.sync().findAccount(accountId)->commits.size(), 2u);
    EXPECT_EQ(peer.sync().entity(accountId, QStringLiteral("conversation"), QStringLiteral("task-1"))->rowVersion, 2);
}

TEST_F(CloudPeerSyncTest, GenerationAnswersMapToTheClientsErrors)
{
    // An empty `requiredAction` means the answer must not name any action.
    struct Case {
        const char* name;
        OrderedJson generation;
        const char* code;
        std::optional<QString> requiredAction;
    };
    // A generation of blanks counts as none given, while a non-blank wrong one is a mismatch that
    // also tells the client to reset.
    const Case cases[] = {
        {"blank", "  ", "sync_generation_required", std::nullopt},
        {"stale", "gen-old", "sync_generation_mismatch", QStringLiteral("reset_local_library")},
    };
    const QUrl pushUrl = peer.url(QStringLiteral("/api/v1/sync/push"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OrderedJson body = {{"syncProtocolVersion", 2}, {"syncGenerationId", c.generation},
                                  {"mutations", OrderedJson::array()}};
        // Sent without the helpers because the raw body is needed below, and push() would expect
        // 200 and use the valid generation.
        const HttpResponse response = testing::await(client.send(
            {.method = HttpMethod::post, .url = pushUrl, .body = dumpJson(body), .bearerToken = token}));
        EXPECT_EQ(response.statusCode, 409);
        EXPECT_EQ(decodeJsonBody(response.body)["errorCode"], c.code);
        try {
            // The mapper hands back an exception pointer instead of throwing, so it is rethrown
            // here to check its type. Both error codes have to arrive as the same exception, with
            // the current generation in it.
            std::rethrow_exception(syncProtocolExceptionFromResponseBody(response.body, pushUrl, 409));
        } catch (const SyncGenerationMismatchException& error) {
            EXPECT_EQ(error.currentGenerationId(), generation);
            EXPECT_EQ(error.requiredAction(), c.requiredAction);
        } catch (...) {
            ADD_FAILURE() << "not a generation mismatch";
        }
    }

    // The state names the current generation and, for a stale one (read as a
    // form-decoding server reads it), what the client must do.
    const QString odd = QStringLiteral("gen a+b");
    peer.sync().setGenerationId(accountId, odd);
    const auto state = [&](const QString& query) {
        QUrl url = peer.url(QStringLiteral("/api/v1/sync/state"));
        // The query is passed already percent-encoded. Strict mode takes it as written, without
        // the corrections that tolerant mode makes.
        url.setQuery(query, QUrl::StrictMode);
        const HttpResponse response =
            testing::await(client.send({.method = HttpMethod::get, .url = url, .bearerToken = token}));
        EXPECT_EQ(response.statusCode, 200);
        return decodeJsonBody(response.body);
    };
    // Here %20 becomes a space and %2B a plus, giving "gen a+b", which matches. In the next line
    // the bare plus is also read as a space, giving "gen a b", which does not.
    EXPECT_EQ(state(QStringLiteral("clientGenerationId=gen%20a%2Bb"))["requiredAction"], "none");
    EXPECT_EQ(state(QStringLiteral("clientGenerationId=gen%20a+b"))["requiredAction"], "reset_local_library");
    // Without a client generation the peer still describes the account. The pushes above were
    // refused and carried no mutations, so there is no commit to report.
    const OrderedJson fresh = state(QString());
    EXPECT_EQ(fresh["activeGenerationId"], "gen a+b");
    EXPECT_TRUE(fresh["isPristine"].get<bool>());
    EXPECT_FALSE(fresh["hasCloudHistory"].get<bool>());
    EXPECT_TRUE(fresh["latestCommitId"].is_null());
    EXPECT_EQ(fresh["restore"]["status"], "NONE");
}

}  // namespace
}  // namespace corvane
