// The push, pull and state clients against the test peer over loopback HTTP:
// what they send, the one refresh and resend, hostile answers per route, and
// time-outs per attempt on the fake timers.
#include "core/utils/detached_task.h"
#include "infrastructure/network/api_endpoints.h"
#include "infrastructure/network/json_http_client.h"
#include "infrastructure/network/sync_access_token_provider.h"
#include "infrastructure/network/sync_http_exchange.h"
#include "infrastructure/network/sync_protocol_errors.h"
#include "infrastructure/network/sync_pull_client.h"
#include "infrastructure/network/sync_push_client.h"
#include "infrastructure/network/sync_state_client.h"
#include "support/cloud_peer/cloud_peer.h"
#include "support/fake_time.h"
#include "support/test_helpers.h"

#include <QtNetwork/QNetworkAccessManager>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

namespace corvane {
namespace {

using testing::CloudPeer;
using testing::PeerFault;
using testing::processEventsUntil;

// The fixture constructor registers the account with these two values and signIn() logs in with
// them, so both places have to use the same constants or the login gets no token.
constexpr const char* kEmail = "ada@example.com";
constexpr const char* kPassword = "analytical engine";

// Hands out the tokens a test gives it and counts the refreshes.
class ScriptedTokens final : public SyncAccessTokenProvider {
public:
    // Returns whatever current holds at that moment, so a test can switch tokens between calls on
    // clients that are already built.
    QCoro::Task<std::optional<QString>> getAccessToken() override
    {
        std::optional<QString> copy = current;  // co_return moves from a named value
        co_return copy;
    }
    QCoro::Task<std::optional<QString>> refreshAccessToken() override
    {
        // Counts the call before looking at the script, so a refresh that yields no token is
        // counted as well.
        ++refreshCalls;
        // The refreshed token replaces current, and later calls to getAccessToken() return it. An
        // exhausted script and a scripted nullopt both leave current empty, which the clients see
        // as a refresh that gave nothing.
        current = refreshes.empty() ? std::nullopt : refreshes.front();
        if (!refreshes.empty()) {
            refreshes.pop_front();
        }
        std::optional<QString> copy = current;
        co_return copy;
    }

    // nullopt stands for a signed-out client.
    std::optional<QString> current;
    // Used up from the front, one entry per refresh.
    std::deque<std::optional<QString>> refreshes;
    int refreshCalls = 0;
};

// Shared between the detached coroutine that fills it and the test that polls it. Once done is
// true, exactly one of value and error is set. The optional lets T be a type without a default
// constructor.
template<typename T>
struct Outcome {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
};

// Both parameters are taken by value because a coroutine keeps its by-value parameters in its own
// frame. References would dangle once start() has returned while the call is still suspended.
template<typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome)
{
    // Catching everything keeps the exception out of the detached task and stores it for the test
    // to read. A failed call therefore still reaches the line that sets done.
    try {
        T value = co_await std::move(task);
        outcome->value = std::move(value);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    // Set last, so code that sees done can read value or error without a further check on whether
    // they have been filled.
    outcome->done = true;
}

// The error's kind and text, e.g. "format: sync pull response must be a JSON object.".
QString describe(const std::exception_ptr& error)
{
    // The part before the first colon is the kind. Tables that expect just a kind, such as
    // "format", compare that prefix.
    const auto with = [](const char* kind, const std::exception& e) {
        return QString::fromLatin1(kind) + QStringLiteral(": ") + QString::fromUtf8(e.what());
    };
    // The pointer must hold an exception, because rethrowing a null one is undefined;
    // callAndDescribe() tests it first. Handlers are tried from top to bottom and all these types
    // convert to std::exception, so the general handler has to stay last or it would hide the
    // kinds above it.
    try {
        std::rethrow_exception(error);
    } catch (const JsonFormatError& e) {
        return with("format", e);
    } catch (const SyncHttpStatusError& e) {
        return with("status", e);
    } catch (const HttpTimeoutError& e) {
        return with("timeout", e);
    } catch (const HttpConnectionError& e) {
        return with("connection", e);
    } catch (const HttpResponseTooLargeError& e) {
        return with("too large", e);
    } catch (const SyncGenerationMismatchException& e) {
        return with("generation", e);
    } catch (const SyncLegalAcceptanceRequiredException& e) {
        return with("legal", e);
    } catch (const SyncAuthContextMismatchException& e) {
        return with("auth context", e);
    } catch (const SyncRestoreInProgressException& e) {
        return with("restore", e);
    } catch (const SyncClientUpdateRequiredException& e) {
        return with("update", e);
    } catch (const std::exception& e) {
        return with("other", e);
    }
}

// Picks the client to call, and through method() and path() also the address under which a fault
// is scripted.
enum class Route { push, pull, state };

// Each test gets its own peer, account and clients. Only the sockets run in real time; the
// time-outs and the peer's delays follow timers, so they pass when a test advances it.
class SyncClientsTest : public ::testing::Test {
protected:
    // The comma expression starts the peer in the middle of the initialiser list, because the
    // three addresses are built from endpointSettings() further down the same list. The 10'000
    // handed to each client is its bound in milliseconds for a single attempt.
    SyncClientsTest()
        : timers(clock),
          peer(timers, clock),
          peerStarted((peer.start(), true)),
          http(manager, timers),
          pushUri(*configuredSyncPushUri(peer.endpointSettings())),
          pullUri(*configuredSyncPullUri(peer.endpointSettings())),
          stateUri(*configuredSyncStateUri(peer.endpointSettings())),
          pushTransport(http, pushUri, tokens, 10'000),
          pullTransport(http, pullUri, tokens, 10'000),
          stateClient(http, stateUri, tokens, 10'000)
    {
        // The account has to exist before its id can be looked up and before signIn() can log in.
        // The generation is read once here, so a test that later changes it on the peer holds a
        // stale id in this field.
        peer.addVerifiedAccount(QString::fromLatin1(kEmail), QString::fromLatin1(kPassword));
        accountId = peer.account(QString::fromLatin1(kEmail))->accountId;
        generation = peer.sync().generationId(accountId);
        tokens.current = signIn();
    }

    // A fresh access token of the account, as the peer issues it.
    QString signIn()
    {
        // Goes through the same HTTP client and peer as the calls under test, so the token is one
        // the peer itself will accept.
        const HttpResponse login = testing::await(http.send(
            {.method = HttpMethod::post,
             .url = peer.url(QStringLiteral("/api/v1/auth/login")),
             .body = dumpJson({{"email", kEmail}, {"password", kPassword}, {"clientDeviceId", "device-a"}})}));
        return fromJsonString(decodeJsonBody(login.body)["accessToken"]);
    }

    // Builds a create for the fixture's account, with the same device id that signIn() sends. The
    // sequence number is 1 for every mutation, so tests tell mutations apart by their ids.
    SyncPushMutationRequest mutation(const QString& id, SyncEntityType type, const QString& entityId,
                                     OrderedJson fields)
    {
        return {.clientMutationId = id,
                .accountId = accountId,
                .deviceId = QStringLiteral("device-a"),
                .entityType = type,
                .entityId = entityId,
                .operation = PendingMutationOperation::create,
                .changedFields = std::move(fields),
                .localEnqueueSeq = 1};
    }

    // Begins the call and returns at once, leaving the caller to run the event loop until done is
    // set. Shared ownership keeps the outcome alive for the coroutine even if the test stops
    // waiting first.
    template<typename T>
    std::shared_ptr<Outcome<T>> start(QCoro::Task<T> task)
    {
        auto outcome = std::make_shared<Outcome<T>>();
        runDetached(capture(std::move(task), outcome));
        return outcome;
    }

    // Runs one call of the route and describes how it ended ("" on success).
    QString callAndDescribe(Route route, const std::function<void()>& drive = {})
    {
        // Generic because the three routes yield outcomes of different result types, while waiting
        // and describing are the same for all of them.
        const auto finish = [&](auto outcome) {
            if (drive) {
                // The drive may move the clock only after the request has reached the peer, or the
                // time would pass before there is an answer to delay. The check is for a non-empty
                // log, so a test with a drive clears the log first; an old entry would end this
                // wait too early.
                EXPECT_TRUE(processEventsUntil([&] { return !peer.requests().isEmpty(); }));
                // Points into the outcome held by this lambda, so it is valid just while the drive
                // runs and is set back to null straight after.
                callDone_ = &outcome->done;
                drive();
                callDone_ = nullptr;
            }
            EXPECT_TRUE(processEventsUntil([&] { return outcome->done; }, 30000));
            return outcome->error ? describe(outcome->error) : QString();
        };
        // Each call is the smallest that exercises its route: one create with mutation id m1, a
        // pull from commit 0, or a state fetch with the current generation.
        switch (route) {
        case Route::push:
            return finish(start(pushTransport.pushMutationsForGeneration(
                {mutation(QStringLiteral("m1"), SyncEntityType::conversation, QStringLiteral("t1"), {{"title", "A"}})},
                generation)));
        case Route::pull:
            return finish(start(pullTransport.pullChanges({.afterCommitId = 0, .limit = 200,
                                                            .syncGenerationId = generation})));
        case Route::state:
            return finish(start(stateClient.fetchState(generation)));
        }
        return {};
    }

    // Together with path() this forms the key for scriptFault(). Just the state route is a GET, so
    // a fault scripted under POST would not apply to it.
    static QByteArray method(Route route) { return route == Route::state ? "GET" : "POST"; }
    QString path(Route route) const
    {
        return (route == Route::push ? pushUri : route == Route::pull ? pullUri : stateUri).path();
    }

    // While a drive runs: whether the call under way has ended.
    const bool* callDone_ = nullptr;
    // Members are initialised in the order declared here, whatever the constructor's list says.
    // The clock and timers come before the peer that uses them, the started peer before the
    // addresses, and the HTTP client and tokens before the three clients. Destruction runs the
    // other way round, so the clients go first.
    testing::ManualClock clock;
    testing::FakeTimerFactory timers;
    CloudPeer peer;
    // The addresses below need the peer's port.
    bool peerStarted;
    QNetworkAccessManager manager;
    JsonHttpClient http;
    ScriptedTokens tokens;
    QUrl pushUri;
    QUrl pullUri;
    QUrl stateUri;
    HttpSyncPushTransport pushTransport;
    HttpSyncPullTransport pullTransport;
    HttpSyncStateBootstrapClient stateClient;
    QString accountId;
    QString generation;
};

TEST_F(SyncClientsTest, PushPullAndStateSpeakTheApi)
{
    // The first mutation creates conversation t1 and the second a dialog that names t1 as its
    // conversation, so the order in the batch matters.
    const std::vector<SyncPushMutationRequest> batch{
        mutation(QStringLiteral("m1"), SyncEntityType::conversation, QStringLiteral("t1"),
                 {{"title", "Plan"}, {"status", "OPEN"}}),
        mutation(QStringLiteral("m2"), SyncEntityType::dialog, QStringLiteral("d1"),
                 {{"conversationId", "t1"}, {"draftText", "Write the tests first."}}),
    };
    const auto results = testing::await(pushTransport.pushMutationsForGeneration(batch, generation));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].clientMutationId, QStringLiteral("m2"));
    EXPECT_EQ(results[1].status, SyncPushMutationResultStatus::success);
    EXPECT_EQ(results[1].resolvedRowVersion, 1);
    const testing::PeerRequest sent = peer.requests().last();
    // Comparing whole bodies shows that both mutations travel in one request, in the order given.
    // The bearer check below can use tokens.current because no refresh has replaced it.
    EXPECT_EQ(sent.body, dumpJson(syncPushRequestBody(generation, batch)));
    EXPECT_EQ(sent.header("accept"), QByteArray("application/json"));
    EXPECT_EQ(sent.header("content-type"), QByteArray("application/json"));
    EXPECT_EQ(sent.header("authorization"), "Bearer " + tokens.current->toUtf8());

    const SyncPullResponse page = testing::await(
        pullTransport.pullChanges({.afterCommitId = 0, .limit = 200, .syncGenerationId = generation}));
    // An exact byte comparison fixes the order of the fields and the absence of spaces. The raw
    // string ends inside the opening quote of the generation id, and the last piece closes both
    // the quote and the object.
    EXPECT_EQ(peer.requests().last().body,
              QByteArray(R"({"afterCommitId":0,"limit":200,"syncProtocolVersion":2,"syncGenerationId":")") +
                  generation.toUtf8() + "\"}");
    // The two creates became commits 1 and 2. Both fit in the limit of 200, so nothing more is
    // pending and the next pull would start after 2.
    ASSERT_EQ(page.changes.size(), 2u);
    EXPECT_FALSE(page.hasMore);
    EXPECT_EQ(page.nextCommitId, 2);
    const SyncPullChange& prompt = page.changes[1];
    EXPECT_EQ(prompt.commitId, 2);
    EXPECT_EQ(prompt.entityType, SyncEntityType::dialog);
    EXPECT_EQ(prompt.entityId, QStringLiteral("d1"));
    EXPECT_EQ(prompt.rowVersion, 1);
    EXPECT_FALSE(prompt.deletedAt);
    EXPECT_EQ(prompt.snapshot["draftText"], "Write the tests first.");

    // The id goes along trimmed and fully encoded, after the address's own query.
    const QString odd = QStringLiteral("gen a+b/c&d=e");
    // The peer must know the same odd id, or the answer would ask for a reset instead of "none".
    peer.sync().setGenerationId(accountId, odd);
    QUrl withQuery = stateUri;
    withQuery.setQuery(QStringLiteral("tenant=x"));
    HttpSyncStateBootstrapClient tenantClient(http, withQuery, tokens, 10'000);
    // Two leading spaces and one trailing space are dropped, while the space inside the id is kept
    // and encoded.
    const SyncStateBootstrapResponse state = testing::await(tenantClient.fetchState(QStringLiteral("  ") + odd + ' '));
    // Space becomes %20, + becomes %2B, / becomes %2F, & becomes %26 and = becomes %3D. A bare &
    // would end the parameter early, and a bare + is read as a space by many form decoders.
    EXPECT_EQ(peer.requests().last().query, QStringLiteral("tenant=x&clientGenerationId=gen%20a%2Bb%2Fc%26d%3De"));
    EXPECT_FALSE(peer.requests().last().header("content-type"));
    EXPECT_EQ(state.requiredAction, QStringLiteral("none"));
    EXPECT_EQ(state.activeGenerationId, odd);
    // Pushing the two mutations left commit 2 as the newest, one visible conversation and one
    // dialog, and a library that is no longer pristine. Changing the generation id kept that
    // history.
    EXPECT_EQ(state.latestCommitId, 2);
    EXPECT_FALSE(state.isPristine);
    EXPECT_TRUE(state.hasCloudHistory);
    EXPECT_EQ(state.visibleCounts, (SyncVisibleEntityCounts{.conversations = 1, .dialogs = 1}));
    EXPECT_FALSE(state.restore.isInProgress());
    // A wrong generation is a normal answer on this route and shows up as the required action.
    // Push and pull report the same situation by throwing.
    EXPECT_EQ(testing::await(stateClient.fetchState(QStringLiteral("gen a b"))).requiredAction,
              QStringLiteral("reset_local_library"));
    testing::await(stateClient.fetchState(QStringLiteral("   ")));
    EXPECT_TRUE(peer.requests().last().query.isEmpty()) << "a blank id sends no parameter";
}

TEST_F(SyncClientsTest, PushResultsComeBackAsTheServerListsThem)
{
    using Kind = testing::PeerPushResultFault::Kind;
    // Ids in the table carry no round number; the loop appends it to the entity ids, the mutation
    // ids and the expected ids alike.
    struct Case {
        const char* name;
        testing::PeerPushResultFault fault;
        // Per result: its mutation id and status.
        std::vector<std::pair<QString, SyncPushMutationResultStatus>> results;
    };
    using S = SyncPushMutationResultStatus;
    // Four ways a reply can differ from one success per mutation. Without an entity id the fault
    // hits the whole batch, so both a and b fail in "permanent". "missing" leaves one result and
    // "duplicate" gives three: the client neither fills the gap nor removes the repeat, and
    // matching results to mutations is left to its caller.
    const Case cases[] = {
        {"retryable with a time", {.kind = Kind::retryable, .entityId = QStringLiteral("b"), .retryAfterAt = 1234,
                                   .errorCode = QStringLiteral("busy")},
         {{"a", S::success}, {"b", S::retryableFailure}}},
        {"permanent", {.kind = Kind::permanent, .errorCode = QStringLiteral("quota")},
         {{"a", S::permanentFailure}, {"b", S::permanentFailure}}},
        {"missing", {.kind = Kind::missing, .entityId = QStringLiteral("a")}, {{"b", S::success}}},
        {"duplicate", {.kind = Kind::duplicate, .entityId = QStringLiteral("a")},
         {{"a", S::success}, {"a", S::success}, {"b", S::success}}},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh entities each round, so every create that is applied succeeds.
        const QString suffix = QString::number(++round);
        // The table is const, so the suffix goes onto a copy. In round 1 the fault for "b" becomes
        // "b1", which has to equal the entity id pushed below for the fault to hit it.
        testing::PeerPushResultFault fault = c.fault;
        if (fault.entityId) {
            *fault.entityId += suffix;
        }
        peer.sync().scriptPushResults(fault);
        const auto results = testing::await(pushTransport.pushMutationsForGeneration(
            {mutation(QStringLiteral("a") + suffix, SyncEntityType::project, QStringLiteral("a") + suffix,
                      {{"name", "A"}}),
             mutation(QStringLiteral("b") + suffix, SyncEntityType::project, QStringLiteral("b") + suffix,
                      {{"name", "B"}})},
            generation));
        // Stops the test on a different count, because the loop below indexes the expected list by
        // the position of each actual result.
        ASSERT_EQ(results.size(), c.results.size());
        for (size_t i = 0; i < results.size(); ++i) {
            EXPECT_EQ(results[i].clientMutationId, c.results[i].first + suffix);
            EXPECT_EQ(results[i].status, c.results[i].second);
        }
        // Only this case scripts a retry time, and its fault is on b, the second result.
        if (c.fault.kind == Kind::retryable) {
            EXPECT_EQ(results[1].retryAfterAt, 1234);
            EXPECT_EQ(results[1].errorCode, QStringLiteral("busy"));
            EXPECT_FALSE(peer.sync().entity(accountId, QStringLiteral("project"), QStringLiteral("b") + suffix))
                << "a mutation answered by a fault is not applied";
        }
    }
}

TEST_F(SyncClientsTest, AddressesThatCannotBeUsedAreRefused)
{
    // One address for each reason to refuse: a scheme other than http(s), an empty host, and a
    // relative path with neither scheme nor host.
    for (const char* address : {"ftp://127.0.0.1/api/v1/sync/push", "http:///api/v1/sync/push", "/api/v1/sync"}) {
        SCOPED_TRACE(address);
        const QUrl url(QString::fromLatin1(address));
        try {
            // The constructor itself throws, so a bad address surfaces before any request is made.
            HttpSyncPullTransport(http, url, tokens, 10'000);
            ADD_FAILURE() << "accepted";
        } catch (const SyncClientAddressError& error) {
            // The message names the route, and the error also carries the parameter name and the
            // address as given, so a caller can report which setting is wrong.
            EXPECT_STREQ(error.what(), "sync pull URI must be an absolute http(s) URL.");
            EXPECT_EQ(error.parameterName(), QStringLiteral("pullUri"));
            EXPECT_EQ(error.address(), url);
        }
    }
    EXPECT_THROW(HttpSyncPushTransport(http, QUrl(QStringLiteral("mailto:a@b")), tokens, 10'000),
                 SyncClientAddressError);
    EXPECT_THROW(HttpSyncStateBootstrapClient(http, QUrl(QStringLiteral("file:///tmp")), tokens, 10'000),
                 SyncClientAddressError);
}

TEST_F(SyncClientsTest, ARefusedTokenIsRefreshedOnceAndTheIdenticalRequestResent)
{
    // Saved because the cases overwrite tokens.current, and several of them need a token that the
    // peer accepts as the result of a refresh.
    const QString good = tokens.current.value();
    // As a 403 body this asks for the typed error, but the client still tries its one refresh
    // before it reports it.
    const QByteArray mismatch = R"({"errorCode":"auth_context_mismatch"})";
    // requests and refreshCalls are exact counts, which is how a second refresh or an extra resend
    // would be noticed.
    struct Case {
        const char* name;
        Route route;
        std::optional<QString> token;
        std::deque<std::optional<QString>> refreshes;
        std::vector<PeerFault> faults;
        QString expected;  // "" for success
        int requests;
        int refreshCalls;
    };
    const QString stale = QStringLiteral("at-expired");
    // With an expired token the peer answers 401, one refresh supplies the good token and the
    // resend succeeds: 2 requests, 1 refresh. Push and pull treat 403 the same way, whereas state
    // reports it at once. The mismatch fault has a count of 2 so that the resend meets it too.
    // When the refresh yields nothing there is no resend, and when no usable token was sent there
    // is no refresh either.
    const Case cases[] = {
        {"push with an expired token", Route::push, stale, {good}, {}, {}, 2, 1},
        {"pull refused with 403", Route::pull, good, {good}, {{.status = 403, .body = "{}"}}, {}, 2, 1},
        {"state with an expired token", Route::state, stale, {good}, {}, {}, 2, 1},
        {"state refused with 403: no refresh", Route::state, good, {good}, {{.status = 403, .body = "{}"}},
         "status: sync state failed with HTTP 403 at " + stateUri.toString(), 1, 0},
        {"auth context mismatch after the resend", Route::push, good, {good},
         {{.count = 2, .status = 403, .body = mismatch}},
         "auth context: sync auth context mismatch at " + pushUri.toString() + '.', 2, 1},
        {"refused again: no second refresh", Route::pull, stale, {QStringLiteral("at-also-expired")}, {},
         "status: sync pull failed with HTTP 401 at " + pullUri.toString(), 2, 1},
        {"a refresh that gives none: the first answer decides", Route::push, stale, {std::nullopt}, {},
         "status: sync push failed with HTTP 401 at " + pushUri.toString(), 1, 1},
        {"no token: sent without one and never refreshed", Route::push, std::nullopt, {good}, {},
         "status: sync push failed with HTTP 401 at " + pushUri.toString(), 1, 0},
        {"a blank token counts as none", Route::pull, QStringLiteral("  "), {good}, {},
         "status: sync pull failed with HTTP 401 at " + pullUri.toString(), 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counts below are per case, so earlier requests must be gone. The tokens are set
        // again as well, because a refresh in the previous case has replaced current and shortened
        // the queue.
        peer.clearRequests();
        tokens.current = c.token;
        tokens.refreshes = c.refreshes;
        tokens.refreshCalls = 0;
        for (const PeerFault& fault : c.faults) {
            peer.scriptFault(method(c.route), path(c.route), fault);
        }
        EXPECT_EQ(callAndDescribe(c.route), c.expected);
        // Has to stop the test on a mismatch, since first() and index 1 are read below.
        ASSERT_EQ(peer.requests().size(), c.requests);
        EXPECT_EQ(tokens.refreshCalls, c.refreshCalls);
        const auto firstAuthorization = peer.requests().first().header("authorization");
        // A blank token must leave the header out altogether rather than send "Bearer" with
        // nothing behind it.
        EXPECT_EQ(firstAuthorization.has_value(), c.token && !c.token->trimmed().isEmpty());
        if (c.requests == 2) {
            const testing::PeerRequest& first = peer.requests()[0];
            const testing::PeerRequest& resent = peer.requests()[1];
            EXPECT_EQ(resent.body, first.body);
            EXPECT_EQ(resent.query, first.query);
            // Only the token may differ between the two requests. The case still holds its full
            // list of refreshes because the provider used up a copy.
            EXPECT_EQ(resent.header("authorization"), "Bearer " + c.refreshes.front()->toUtf8());
        }
    }
}

TEST_F(SyncClientsTest, HostileAnswersEndWithTheRoutesError)
{
    // The expected kind for this body is "format", not "too large": the client takes in all
    // 10,485,760 bytes and fails at parsing.
    const QByteArray tenMegabytes(10 * 1024 * 1024, 'x');
    // A valid change, and the base for the pull rows: each row breaks one field, so the error can
    // come from that field alone.
    const QByteArray change =
        R"({"commitId":1,"entityType":"conversation","entityId":"t1","operation":"update","rowVersion":2,)"
        R"("deletedAt":null,"originClientDeviceId":"device-b","committedAt":1700000000000,"snapshot":{}})";
    // Replaces every occurrence of from in a valid page. The text must match the JSON byte for
    // byte; otherwise the page stays valid, the call succeeds and the row fails. Replacing "t1" by
    // itself, as the 201 row does, gives the untouched page.
    const auto page = [&change](QByteArray from, QByteArray to) {
        QByteArray whole = R"({"changes":[)" + change + R"(],"nextCommitId":1,"hasMore":false})";
        return whole.replace(from, to);
    };
    const QByteArray state =
        R"({"syncProtocolVersion":2,"activeGenerationId":"g","latestCommitId":null,"isPristine":true,)"
        R"("hasCloudHistory":false,"visibleCounts":{"projects":0,"conversations":0,"dialogs":0,"snippets":0},)"
        R"("restore":{"status":"NONE","restoreId":null,"initiatingDeviceId":null},"requiredAction":"none"})";
    // Same idea as page(), applied to a copy so that each row starts from the valid state.
    const auto stateWith = [&state](QByteArray from, QByteArray to) {
        QByteArray changed = state;
        changed.replace(from, to);
        return changed;
    };
    // Valid for the call that callAndDescribe() makes on push, so in the 201 row the status is the
    // sole reason to refuse it.
    const QByteArray pushOk = R"({"results":[{"status":"success","clientMutationId":"m1","resolvedRowVersion":1}]})";
    struct Case {
        const char* name;
        Route route;
        PeerFault fault;
        QString expected;  // a whole description, or only its kind ("format")
    };
    // For faults that are judged before the route's own fields are read, which lets one
    // expectation serve all three routes.
    const auto forEveryRoute = [&](const char* name, PeerFault fault, QString expected) {
        std::vector<Case> rows;
        for (Route route : {Route::push, Route::pull, Route::state}) {
            rows.push_back({name, route, fault, expected});
        }
        return rows;
    };
    // The first rows show that success means 200: a 201 with a valid body and a 204 are both
    // refused. The middle rows each break one field and expect the message that names it; turning
    // "commitId":1 into 1.5, for example, ends in "must be an integer". The last two pair a status
    // with a body code, 423 and 426, that map to typed errors.
    std::vector<Case> cases = {
        {"push answered 201", Route::push, {.status = 201, .body = pushOk},
         "status: sync push failed with HTTP 201 at " + pushUri.toString()},
        {"pull answered 201", Route::pull, {.status = 201, .body = page(R"("t1")", R"("t1")")},
         "status: sync pull failed with HTTP 201 at " + pullUri.toString()},
        {"state answered 204", Route::state, {.status = 204},
         "status: sync state failed with HTTP 204 at " + stateUri.toString()},
        {"push reply is a list", Route::push, {.status = 200, .body = "[]"},
         "format: sync push response must be a JSON object."},
        {"push results is an object", Route::push, {.status = 200, .body = R"({"results":{}})"},
         "format: sync push response must contain a \"results\" list."},
        {"push result with an unknown status", Route::push,
         {.status = 200, .body = R"({"results":[{"status":"ok","clientMutationId":"m1"}]})"},
         "format: Unsupported sync push result status: ok"},
        {"pull reply is a list", Route::pull, {.status = 200, .body = "[]"},
         "format: sync pull response must be a JSON object."},
        {"pull changes is an object", Route::pull, {.status = 200, .body = R"({"changes":{}})"},
         "format: sync pull response must contain a \"changes\" list."},
        {"pull change is no object", Route::pull,
         {.status = 200, .body = R"({"changes":[7],"nextCommitId":1,"hasMore":false})"},
         "format: sync pull change entries must be objects."},
        {"snapshot is a list", Route::pull, {.status = 200, .body = page(R"("snapshot":{})", R"("snapshot":[])")},
         "format: sync pull field \"snapshot\" must be a map."},
        {"entity id is a number", Route::pull, {.status = 200, .body = page(R"("t1")", "5")},
         "format: sync pull field \"entityId\" must be a string."},
        {"commit id with a fraction", Route::pull, {.status = 200, .body = page(R"("commitId":1)", R"("commitId":1.5)")},
         "format: sync pull field \"commitId\" must be an integer."},
        {"deletedAt a boolean", Route::pull, {.status = 200, .body = page(R"("deletedAt":null)", R"("deletedAt":true)")},
         "format: sync pull field \"deletedAt\" must be an integer, ISO-8601 timestamp, or null."},
        {"origin device a number", Route::pull, {.status = 200, .body = page(R"("device-b")", "7")},
         "format: sync pull field \"originClientDeviceId\" must be a string or null."},
        {"committedAt no timestamp", Route::pull, {.status = 200, .body = page("1700000000000", R"("soon")")},
         "format: sync pull field \"committedAt\" must be an integer or ISO-8601 timestamp."},
        {"hasMore a text", Route::pull, {.status = 200, .body = page(R"("hasMore":false)", R"("hasMore":"no")")},
         "format: sync pull field \"hasMore\" must be a boolean."},
        {"nextCommitId missing", Route::pull, {.status = 200, .body = page(R"("nextCommitId":1,)", "")},
         "format: sync pull field \"nextCommitId\" must be an integer."},
        {"state reply is a list", Route::state, {.status = 200, .body = "[1]"},
         "format: sync state response must be a JSON object."},
        {"latest commit with a fraction", Route::state,
         {.status = 200, .body = stateWith(R"("latestCommitId":null)", R"("latestCommitId":12.5)")},
         "format: sync state field \"latestCommitId\" must be an integer or null."},
        {"pristine as a text", Route::state,
         {.status = 200, .body = stateWith(R"("isPristine":true)", R"("isPristine":"yes")")},
         "format: sync state field \"isPristine\" must be a boolean."},
        {"counts a list", Route::state,
         {.status = 200, .body = stateWith(R"({"projects":0,"conversations":0,"dialogs":0,"snippets":0})", "[]")},
         "format: sync visible counts must be a JSON object."},
        {"restore missing", Route::state,
         {.status = 200,
          .body = stateWith(R"("restore":{"status":"NONE","restoreId":null,"initiatingDeviceId":null},)", "")},
         "format: sync restore state must be a JSON object."},
        {"restore in progress", Route::push, {.status = 423, .body = R"({"requiredAction":"wait_or_reset"})"},
         "restore: sync restore is in progress at " + pushUri.toString() + '.'},
        {"client update required", Route::pull, {.status = 426, .body = R"({"code":"client_update_required"})"},
         "update: sync client update required at " + pullUri.toString() + '.'},
    };
    // Five faults on three routes add 15 rows. In the UTF-8 row, byte C3 opens a two-byte
    // character but 28 is no continuation byte. In the cut row the connection ends after 20 bytes
    // of a longer body, which must be reported as a connection error and not as bad JSON.
    for (auto rows : {forEveryRoute("html page with 200", {.status = 200, .body = "<html><body>Hi</body></html>"},
                                    QStringLiteral("format")),
                      forEveryRoute("invalid UTF-8 with 200", {.status = 200, .body = "{\"a\":\"\xc3\x28\"}"},
                                    QStringLiteral("format: The answer is not valid UTF-8 text.")),
                      forEveryRoute("10 MB of junk", {.status = 200, .body = tenMegabytes}, QStringLiteral("format")),
                      forEveryRoute("cut mid-way", {.status = 200, .body = pushOk, .cutAfterBodyBytes = 20},
                                    QStringLiteral("connection")),
                      forEveryRoute("500 with a page", {.status = 500, .body = "<html>oops</html>"},
                                    QStringLiteral("status"))}) {
        cases.insert(cases.end(), rows.begin(), rows.end());
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + std::string(" on ") + path(c.route).toStdString());
        peer.clearRequests();
        peer.scriptFault(method(c.route), path(c.route), c.fault);
        const QString outcome = callAndDescribe(c.route);
        // A colon marks a full description to be matched exactly. A bare kind is matched as a
        // prefix with the colon added, because the rest of the text depends on the route or the
        // parser.
        if (c.expected.contains(QLatin1Char(':'))) {
            EXPECT_EQ(outcome, c.expected);
        } else {
            EXPECT_TRUE(outcome.startsWith(c.expected + ':')) << outcome.toStdString();
        }
        EXPECT_EQ(peer.requests().size(), 1) << "nothing is retried";
    }

    // Real refusals of the peer reach the caller typed.
    peer.withdrawLegalAcceptance(QString::fromLatin1(kEmail));
    // No fault is scripted for these two calls; the peer refuses the push by its own rules. The
    // withdrawal stays in force, so the table above has to run before it.
    EXPECT_EQ(callAndDescribe(Route::push), "legal: sync legal acceptance required at " + pushUri.toString() + '.');
    EXPECT_EQ(callAndDescribe(Route::state), QString()) << "the state is not held back";
}

TEST_F(SyncClientsTest, GenerationRefusalsCarryTheServersGeneration)
{
    peer.sync().setGenerationId(accountId, QStringLiteral("gen-new"));
    // Waits for the call, rethrows its error and returns the fields of a generation mismatch. A
    // different exception is recorded as a failure and gives nullopt, which the ASSERT_TRUE after
    // each use turns into a stop.
    const auto mismatchOf = [this](auto outcome) -> std::optional<SyncGenerationMismatchDetails> {
        EXPECT_TRUE(processEventsUntil([&] { return outcome->done; }));
        try {
            std::rethrow_exception(outcome->error);
        } catch (const SyncGenerationMismatchException& error) {
            // Copied into a plain struct so that the details can be returned and checked after the
            // handler has ended.
            return SyncGenerationMismatchDetails{.currentGenerationId = error.currentGenerationId(),
                                                 .requiredAction = error.requiredAction(),
                                                 .statusCode = error.statusCode(),
                                                 .uri = error.uri()};
        } catch (...) {
            ADD_FAILURE() << describe(std::current_exception()).toStdString();
        }
        return std::nullopt;
    };
    // The batch is empty, yet the request is still made: "gen-new" can only have come from the
    // peer. So an empty push also finds out whether the local generation is current.
    const auto stale = mismatchOf(start(pushTransport.pushMutationsForGeneration({}, generation)));
    ASSERT_TRUE(stale);
    EXPECT_EQ(stale->currentGenerationId, QStringLiteral("gen-new"));
    EXPECT_EQ(stale->requiredAction, QStringLiteral("reset_local_library"));
    EXPECT_EQ(stale->statusCode, 409);
    EXPECT_EQ(stale->uri, pushUri);
    // A blank id is refused too and the current generation is still reported, but without a
    // required action, so callers have to cope with that field being empty.
    const auto blank = mismatchOf(start(pushTransport.pushMutationsForGeneration({}, QStringLiteral(" "))));
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->currentGenerationId, QStringLiteral("gen-new"));
    EXPECT_FALSE(blank->requiredAction);
    const auto pulled = mismatchOf(
        start(pullTransport.pullChanges({.afterCommitId = 0, .limit = 10, .syncGenerationId = generation})));
    ASSERT_TRUE(pulled);
    EXPECT_EQ(pulled->uri, pullUri);
}

TEST_F(SyncClientsTest, EveryAttemptIsBoundedOnItsOwn)
{
    // The bound of 10'000 ms appears in the text as 0:00:10.000000, and each message names its own
    // route and address.
    const struct {
        Route route;
        QString message;
    } lateCases[] = {
        {Route::push, "timeout: sync push request timed out after 0:00:10.000000 at " + pushUri.toString()},
        {Route::pull, "timeout: sync pull request timed out after 0:00:10.000000 at " + pullUri.toString()},
        {Route::state, "timeout: sync state request timed out after 0:00:10.000000 at " + stateUri.toString()},
    };
    for (const auto& c : lateCases) {
        SCOPED_TRACE(path(c.route).toStdString());
        peer.clearRequests();
        // The peer would answer properly, but only after 60 s, so the 10 s bound passes first.
        peer.scriptFault(method(c.route), path(c.route), {.lateMs = 60'000, .realAnswer = true});
        EXPECT_EQ(callAndDescribe(c.route, [this] { timers.advance(10'000); }), c.message);
    }

    // A body dripped a byte a second keeps the connection busy: only the
    // total time-out ends the call, and not a moment before its bound.
    for (const auto& c : lateCases) {
        SCOPED_TRACE(path(c.route).toStdString() + " dripped");
        peer.clearRequests();
        // 100 bytes at one per second would take far longer than the bound, and no gap between
        // bytes exceeds a second, so a limit on idle time alone would not end the call.
        peer.scriptFault(method(c.route), path(c.route),
                         {.status = 200, .body = QByteArray(100, ' '), .dripBytes = 1, .dripIntervalMs = 1000});
        // The peer's counter runs on across the routes, so each round measures from its own
        // starting value.
        const qint64 before = peer.faultBodyBytesWritten();
        EXPECT_EQ(callAndDescribe(c.route,
                                  [&] {
                                      // Nine steps of one second, each followed by a wait until
                                      // more than that many bytes are out: at least 2 after the
                                      // first second, 10 after the ninth. The wait makes sure the
                                      // data really moved before the call is checked for having
                                      // ended early. The advance after the loop completes the 10
                                      // s.
                                      for (int second = 1; second < 10; ++second) {
                                          timers.advance(1000);
                                          EXPECT_TRUE(processEventsUntil(
                                              [&] { return peer.faultBodyBytesWritten() - before > second; }));
                                          EXPECT_FALSE(*callDone_) << "ended after " << second << " s";
                                      }
                                      timers.advance(1000);
                                  }),
                  c.message);
        // The call gave up long before the body was complete, so the rest of the fault is dropped
        // before the next route is scripted.
        peer.clearFaults();
    }

    // A refused attempt and its resend take 9 s each: 18 s in all, yet each within its own 10 s.
    peer.clearRequests();
    // The refresh hands back the same token. The peer has nothing against it; the first refusal
    // comes from the scripted 401 alone.
    const QString good = tokens.current.value();
    tokens.refreshes = {good};
    // Two faults on one route are used in the order they are scripted: the first request gets the
    // 401 after 9 s, the resend gets the real answer after another 9 s.
    peer.scriptFault("POST", path(Route::pull), {.status = 401, .body = "{}", .lateMs = 9000});
    peer.scriptFault("POST", path(Route::pull), {.lateMs = 9000, .realAnswer = true});
    const QString outcome = callAndDescribe(Route::pull, [this] {
        timers.advance(9000);
        // The second advance must wait until the resend has arrived, because its delay starts only
        // then. A single timer over both attempts would run out 1 s into the resend.
        ASSERT_TRUE(processEventsUntil([&] { return peer.requests().size() == 2; }));
        timers.advance(9000);
    });
    EXPECT_EQ(outcome, QString());
    EXPECT_EQ(tokens.refreshCalls, 1);
}

TEST(SyncStateRecordsTest, ReadingRules)
{
    // Whole numbers written with a fraction, such as 12.0 and 4.0, are accepted as integers, while
    // 12.5 is refused in the table of hostile answers. An empty generation id is accepted as well.
    const OrderedJson state = parseJson(QByteArray(
        R"({"syncProtocolVersion":2.0,"activeGenerationId":"","latestCommitId":12.0,"isPristine":false,)"
        R"("hasCloudHistory":true,"visibleCounts":{"projects":1,"conversations":2,"dialogs":3,"snippets":4.0},)"
        R"("restore":{"status":" completed ","restoreId":"r1","initiatingDeviceId":null},"requiredAction":"none"})"));
    const SyncStateBootstrapResponse read = SyncStateBootstrapResponse::fromJson(state);
    EXPECT_EQ(read.latestCommitId, 12);
    EXPECT_EQ(read.activeGenerationId, QString());
    EXPECT_EQ(read.visibleCounts.snippets, 4);
    EXPECT_EQ(read.restore.restoreId, QStringLiteral("r1"));
    // Case and surrounding spaces do not matter for the two statuses that mean no restore is
    // running.
    for (const char* idle : {"NONE", " none ", "Completed"}) {
        EXPECT_FALSE((SyncStateRestoreInfo{.status = QString::fromLatin1(idle)}.isInProgress())) << idle;
    }
    // Any other status here counts as a running restore, including an empty one and an unknown
    // word. "nonesuch" shows that the whole word is compared and not just its beginning.
    for (const char* busy : {"", "IN_PROGRESS", "STARTED", "nonesuch"}) {
        EXPECT_TRUE((SyncStateRestoreInfo{.status = QString::fromLatin1(busy)}.isInProgress())) << busy;
    }
    EXPECT_EQ(syncDurationText(10'000), QStringLiteral("0:00:10.000000"));
    // 3'723'004 ms is 3'600'000 + 120'000 + 3'000 + 4, so 1 hour, 2 minutes, 3 seconds and 4 ms.
    // The hours are not padded, and the fraction has six digits.
    EXPECT_EQ(syncDurationText(3'723'004), QStringLiteral("1:02:03.004000"));
}

TEST(SyncPullRecordsTest, ChangesReadWhatTheServerMayWrite)
{
    // Mixes the forms a value may take: a commit id written as 7.0, a deletion time as ISO-8601
    // text, and a commit time as digits inside a string. Reading must not throw on any of them.
    const OrderedJson page = parseJson(QByteArray(
        R"({"changes":[{"commitId":7.0,"entityType":"attachmentPreview","entityId":"x","operation":"delete",)"
        R"("rowVersion":3,"deletedAt":"2023-11-14T22:15:23.000Z","originClientDeviceId":null,)"
        R"("committedAt":"1700000000000","snapshot":{"a":1}}],"nextCommitId":20,"hasMore":true})"));
    const SyncPullResponse read = SyncPullResponse::fromJson(page);
    ASSERT_EQ(read.changes.size(), 1u);
    EXPECT_EQ(read.changes[0].commitId, 7);
    EXPECT_FALSE(read.changes[0].entityType) << "an unknown type is kept by name only";
    EXPECT_EQ(read.changes[0].entityTypeName, QStringLiteral("attachmentPreview"));
    // 1'700'000'000 s after the epoch is 22:13:20 UTC on that day; the text says 22:15:23, which
    // is 123 s later, and the result is in milliseconds.
    EXPECT_EQ(read.changes[0].deletedAt, 1'700'000'123'000);
    // Taken from the page as written, not worked out from the last change, whose commit is 7.
    EXPECT_EQ(read.nextCommitId, 20);
    EXPECT_TRUE(read.hasMore);
    // Without a generation id the key is left out instead of being written as null; the other
    // fields keep the order seen in the full request.
    EXPECT_EQ(dumpJson(SyncPullRequest{.afterCommitId = 5, .limit = 200}.toJson()),
              QByteArray(R"({"afterCommitId":5,"limit":200,"syncProtocolVersion":2})"));
}

}  // namespace
}  // namespace corvane
