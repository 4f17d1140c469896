// The push pass over a real library, sending through the HTTP push transport
// to the test peer on loopback: how each per-row answer settles its row and
// the entity's metadata, failed requests, the generation and legal refusals,
// confirmed deletes purged with their files, a reply lost after the server
// applied it, and stale writes: settled by the pass where the server sent its
// state (the server's project or snippet, a task's or prompt's local work
// kept in a copy), kept for the user where it cannot.
#include "application/services/canonical_sync_snapshot_applier.h"
#include "application/services/local_sync_push_service.h"

#include "core/utils/detached_task.h"
#include "infrastructure/network/api_endpoints.h"
#include "infrastructure/network/json_http_client.h"
#include "infrastructure/network/sync_access_token_provider.h"
#include "infrastructure/network/sync_protocol_errors.h"
#include "infrastructure/network/sync_push_client.h"
#include "infrastructure/repositories/library_fixture.h"
#include "infrastructure/repositories/sync/conflict_staging_repository.h"
#include "infrastructure/repositories/sync/local_sync_mutation_recorder.h"
#include "infrastructure/repositories/sync/pending_mutation_repository.h"
#include "infrastructure/repositories/sync/sync_state_repository.h"
#include "infrastructure/storage/app_storage_layout.h"
#include "infrastructure/storage/attachment_storage_service.h"
#include "support/cloud_peer/cloud_peer.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtNetwork/QNetworkAccessManager>

#include <atomic>
#include <functional>
#include <tuple>

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::testing;
using Op = PendingMutationOperation;
using Status = PendingMutationStatus;
using Kind = PeerPushResultFault::Kind;

namespace {

// These credentials are used twice in SetUp, to create the verified account and to log in, and the
// email is also the key by which tests look the account up again, as when its legal acceptance is
// withdrawn.
constexpr const char* kEmail = "ada@example.com";
constexpr const char* kPassword = "analytical engine";
// The fake clock starts here, so expected times can be written as plain sums: a row put off by
// thirty seconds in the first pass is due at 1,000,000 + 30,000 = 1,030,000.
constexpr qint64 kStart = 1'000'000;
// This must stay equal to the clientDeviceId sent with the login in SetUp. It is also the source
// device that a conflict copy is expected to name.
const QString kDevice = QStringLiteral("device-a");

// Hands the transport whatever token the test has stored. A refresh gives the same answer as a
// first request, so no second login happens behind a test's back, and an empty optional means that
// there is no token at all.
class FixedToken final : public SyncAccessTokenProvider {
public:
    QCoro::Task<std::optional<QString>> getAccessToken() override
    {
        // The member is copied and stays in place, so later requests of the same test get the
        // token too.
        std::optional<QString> copy = token;
        co_return copy;
    }
    QCoro::Task<std::optional<QString>> refreshAccessToken() override
    {
        std::optional<QString> copy = token;
        co_return copy;
    }
    std::optional<QString> token;
};

// Result of a pass that runs while the test goes on. Once done is true, exactly one of result and
// error is set; before that neither may be relied on. Tests therefore wait for done, then check
// error, then read result.
struct PassOutcome {
    bool done = false;
    std::optional<LocalSyncPushResult> result;
    std::exception_ptr error;
};

// Both parameters are taken by value because this coroutine runs detached and outlives the
// caller's statement: its frame has to own the task and a share of the outcome. Exceptions are
// stored and not let out, since nobody awaits the detached task to receive them.
QCoro::Task<> capturePass(QCoro::Task<LocalSyncPushResult> pass, std::shared_ptr<PassOutcome> outcome)
{
    try {
        LocalSyncPushResult result = co_await std::move(pass);
        outcome->result = result;
    } catch (...) {
        outcome->error = std::current_exception();
    }
    // Set last and on both paths, so a test that polls done finds the result or the error already
    // in place, and a pass that throws still ends the wait.
    outcome->done = true;
}

// Joins a real library database with a real HTTP transport to the peer. A test records mutations,
// runs a pass with push or startPush, then compares three places: the outbox row, the entity's
// sync metadata, and what the peer holds.
class PushPassTest : public LibraryTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first because the database, the clock, the ids and the temporary
        // directory used below are its members.
        LibraryTest::SetUp();
        clock.setMs(kStart);
        timers = std::make_unique<FakeTimerFactory>(clock);
        peer = std::make_unique<CloudPeer>(*timers, clock);
        peer->start();
        peer->addVerifiedAccount(QString::fromLatin1(kEmail), QString::fromLatin1(kPassword));
        accountId = peer->account(QString::fromLatin1(kEmail))->accountId;
        http = std::make_unique<JsonHttpClient>(manager, *timers);
        // The login goes through the same HTTP client as the pushes and reaches the peer as a
        // request of its own, which is why pushRequests filters by path and does not count
        // everything the peer saw.
        const HttpResponse login = await(http->send(
            {.method = HttpMethod::post,
             .url = peer->url(QStringLiteral("/api/v1/auth/login")),
             .body = dumpJson({{"email", kEmail}, {"password", kPassword}, {"clientDeviceId", "device-a"}})}));
        tokens.token = fromJsonString(decodeJsonBody(login.body)["accessToken"]);
        // Kept on its own so that scripted faults and the request count name the same path that
        // the transport posts to.
        pushPath = configuredSyncPushUri(peer->endpointSettings())->path();
        transport = std::make_unique<HttpSyncPushTransport>(*http, *configuredSyncPushUri(peer->endpointSettings()),
                                                            tokens, 10'000);

        root = dir.filePath(QStringLiteral("library"));
        // A failure here leaves SetUp early, with the service still null. A derived fixture has to
        // check for that before it goes on, as StalePushTest does.
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/attachments")));
        files = std::make_unique<AttachmentStorageService>(ids, AppStorageLayout(root));
        AttachmentStorageService* store = files.get();
        // The purge deletes files through this callback. It captures a plain pointer to the
        // storage service, so files has to outlive purge. The list comes by value because the
        // coroutine still reads it after suspending in co_await.
        purge = std::make_unique<LocalDeletePurgeService>(*db, [store](QStringList paths) -> QCoro::Task<> {
            for (const QString& path : paths) {
                co_await store->deleteStoredFile(path);
            }
        });
        service = std::make_unique<LocalSyncPushService>(*db, *purge, *transport, clock);
        // The library has to know the peer's current generation, or a pass that has something to
        // send throws SyncGenerationMismatchException before it makes a request.
        setGeneration(peer->sync().generationId(accountId));
    }
    void TearDown() override
    {
        // The service works on the database that belongs to the base fixture, so it is dropped
        // before that fixture tears down.
        service.reset();
        LibraryTest::TearDown();
    }

    // Sets which server generation the library believes in, with the bootstrap marked ready.
    // Passing std::nullopt clears a generation stored earlier, which SetUp always leaves behind;
    // the tests of a missing generation depend on that.
    void setGeneration(std::optional<QString> generation)
    {
        const WriteContext ctx = context();
        const QString account = accountId;
        await(db->transaction([ctx, account, generation](SqlConnection& c) {
            SyncStateRepository::upsertSyncState(
                c, ctx, {.accountId = account, .bootstrapState = SyncBootstrapState::ready,
                         .syncGenerationId = Value<std::optional<QString>>(generation)});
        }));
    }

    // Queues one local change as the application would, through the recorder, and returns its
    // client mutation id. That id finds the outbox row again and is what the metadata holds as
    // lastQueuedMutationId. The recorder may fold a change into a row that still waits, so two
    // calls need not leave two rows.
    QString record(LocalMutation mutation)
    {
        const WriteContext ctx = context();
        return await(db->transaction(
            [ctx, mutation](SqlConnection& c) { return LocalSyncMutationRecorder::recordMutation(c, ctx, mutation); }));
    }
    QString recordCreate(SyncEntityType type, const QString& id, OrderedJson fields)
    {
        return record({.entityType = type, .entityId = id, .operation = Op::create, .changedFields = std::move(fields)});
    }
    QString recordUpdate(SyncEntityType type, const QString& id, OrderedJson fields)
    {
        return record({.entityType = type, .entityId = id, .operation = Op::update, .changedFields = std::move(fields)});
    }
    // A delete carries both a deletedAt field for the server and the pendingDelete flag for the
    // local metadata. The library's own row stays until a pass has the delete confirmed and purges
    // it.
    QString recordDelete(SyncEntityType type, const QString& id)
    {
        return record({.entityType = type,
                       .entityId = id,
                       .operation = Op::deleteEntity,
                       .changedFields = {{"deletedAt", clock.nowMs()}},
                       .pendingDelete = true});
    }

    // Runs one whole pass and rethrows its failure. With ignoreRetryAfter set, rows whose retry
    // time still lies ahead are taken too, so a test can resend without moving the clock.
    LocalSyncPushResult push(bool ignoreRetryAfter = false)
    {
        return await(service->pushReadyMutations(accountId, kDevice, std::nullopt, ignoreRetryAfter));
    }
    // Starts a pass without waiting for it, so that a test can record more changes while the
    // request is in flight. The caller drives the event loop until done is set.
    std::shared_ptr<PassOutcome> startPush()
    {
        auto outcome = std::make_shared<PassOutcome>();
        runDetached(capturePass(service->pushReadyMutations(accountId, kDevice, std::nullopt, false), outcome));
        return outcome;
    }

    // An empty result is the sign of a settled mutation, because confirming a row deletes it from
    // the outbox. A row that failed for good is still found here.
    std::optional<PendingMutation> row(const QString& id)
    {
        return await(db->execute([id](SqlConnection& c) { return PendingMutationRepository::getById(c, id); }));
    }
    // Counts pushes since SetUp, with the login left out. Tests that push once to prepare their
    // data therefore wait for a count of two, not one, to know that the request under test has
    // arrived.
    int pushRequests() const
    {
        int count = 0;
        for (const PeerRequest& request : peer->requests()) {
            count += request.path == pushPath ? 1 : 0;
        }
        return count;
    }
    // Null if the peer has no record of the entity. A deleted entity is still found, with
    // deletedAtMs set, so a test for a delete has to look at that field and not at the pointer.
    const PeerSyncEntity* onPeer(const char* type, const QString& id) const
    {
        return peer->sync().entity(accountId, QString::fromLatin1(type), id);
    }
    // Tells a repeated answer from a repeated write: a resend that the peer recognises leaves this
    // number as it was.
    qint64 peerCommits() const { return static_cast<qint64>(peer->sync().findAccount(accountId)->commits.size()); }

    // The order of these members matters, as they are destroyed from the bottom up. Each object
    // stands below the ones it refers to: the peer below the timers, the HTTP client below the
    // manager, the transport below the client and the tokens, the purge below the files, and the
    // service below the transport and the purge.
    std::unique_ptr<FakeTimerFactory> timers;
    std::unique_ptr<CloudPeer> peer;
    QNetworkAccessManager manager;
    std::unique_ptr<JsonHttpClient> http;
    FixedToken tokens;
    std::unique_ptr<HttpSyncPushTransport> transport;
    QString root;
    std::unique_ptr<AttachmentStorageService> files;
    std::unique_ptr<LocalDeletePurgeService> purge;
    std::unique_ptr<LocalSyncPushService> service;
    QString accountId;
    QString pushPath;
};

// What a row of the batch became: gone, or kept with its status, code and retry time.
struct RowOutcome {
    // Empty means that the row is gone. The error code and the retry time are then not looked at,
    // so a confirmed row is written as {} in the table.
    std::optional<Status> status{};
    const char* errorCode = nullptr;
    std::optional<qint64> retryAfterAt{};
};

// One answer of the peer to a batch of two project creates, p1 and p2. Without a fault the peer
// answers normally. The two outcomes are those of p1 and p2 in that order, and the name becomes
// part of the test's name, so it must be letters, digits or underscores.
struct ResultCase {
    const char* name;
    std::optional<PeerPushResultFault> fault;
    RowOutcome first;
    RowOutcome second;
    LocalSyncPushResult counts;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ResultCase. Without it a failing case would be shown as a dump of raw bytes.
void PrintTo(const ResultCase& c, std::ostream* os)
{
    *os << c.name;
}

// The expected retry time of a row whose pass started at kStart. Where a test has moved the clock,
// the difference kRetry - kStart, 30,000 ms, is added to the current time instead.
constexpr qint64 kRetry = kStart + 30'000;
// The code given to a whole batch when the results do not match the mutations that were sent, as
// opposed to a code the server chose for one row.
const char* const kInvalidResponse = "invalid_transport_response";

// Aims the fault at p1, so that p2 shows what becomes of its neighbour. The error code follows the
// kind, which lets a case tell a refusal for good, quota_exceeded, from one worth another try,
// busy.
PeerPushResultFault onFirst(Kind kind, std::optional<qint64> retryAfterAt = std::nullopt)
{
    return {.kind = kind,
            .entityId = QStringLiteral("p1"),
            .retryAfterAt = retryAfterAt,
            .errorCode = kind == Kind::permanent ? QStringLiteral("quota_exceeded") : QStringLiteral("busy"),
            .errorMessage = QStringLiteral("Not now.")};
}

const std::vector<ResultCase>& resultCases()
{
    // In the counts, {2, 2, 1, 0, 1, 0, 0} reads as two rows taken, two sent, one confirmed and
    // one to be retried; the sixth number is for permanent failures. A server time of 1,090,000 is
    // kept because it lies after the pass's start, while 1,000,000 and 995,000 are both replaced
    // by 1,030,000. A missing, extra or duplicated result also puts off p2, although p2 itself had
    // a good answer.
    static const std::vector<ResultCase> cases = {
        {"BothConfirmed", std::nullopt, {}, {}, {2, 2, 2, 0, 0, 0, 0}},
        {"RetryableAtTheServersFutureTime", onFirst(Kind::retryable, kStart + 90'000),
         {Status::retryScheduled, "busy", kStart + 90'000}, {}, {2, 2, 1, 0, 1, 0, 0}},
        {"RetryableWithoutATimeWaitsThirtySeconds", onFirst(Kind::retryable),
         {Status::retryScheduled, "busy", kRetry}, {}, {2, 2, 1, 0, 1, 0, 0}},
        // A time not after the pass's start would resend the row at once, forever.
        {"RetryableAtPassStartWaitsThirtySeconds", onFirst(Kind::retryable, kStart),
         {Status::retryScheduled, "busy", kRetry}, {}, {2, 2, 1, 0, 1, 0, 0}},
        {"RetryableInThePastWaitsThirtySeconds", onFirst(Kind::retryable, kStart - 5'000),
         {Status::retryScheduled, "busy", kRetry}, {}, {2, 2, 1, 0, 1, 0, 0}},
        {"PermanentStaysAsAFailedRow", onFirst(Kind::permanent), {Status::failed, "quota_exceeded"}, {},
         {2, 2, 1, 0, 0, 1, 0}},
        {"AMissingResultReschedulesTheBatch", onFirst(Kind::missing),
         {Status::retryScheduled, kInvalidResponse, kRetry}, {Status::retryScheduled, kInvalidResponse, kRetry},
         {2, 2, 0, 0, 2, 0, 0}},
        {"AnExtraResultReschedulesTheBatch", onFirst(Kind::extra),
         {Status::retryScheduled, kInvalidResponse, kRetry}, {Status::retryScheduled, kInvalidResponse, kRetry},
         {2, 2, 0, 0, 2, 0, 0}},
        {"ADuplicatedResultReschedulesTheBatch", onFirst(Kind::duplicate),
         {Status::retryScheduled, kInvalidResponse, kRetry}, {Status::retryScheduled, kInvalidResponse, kRetry},
         {2, 2, 0, 0, 2, 0, 0}},
    };
    return cases;
}

// Joins the fixture with the table, so each case runs with a fresh library and peer.
class PushResultTest : public PushPassTest, public ::testing::WithParamInterface<ResultCase> {};

}  // namespace

// Both rows have to travel in one request, or the cases with missing and extra results would say
// nothing about the neighbour; the last check holds the test to that.
TEST_P(PushResultTest, SettlesEachRowFromItsResult)
{
    const ResultCase& c = GetParam();
    const QString first = recordCreate(SyncEntityType::project, QStringLiteral("p1"), {{"name", "Work"}});
    const QString second = recordCreate(SyncEntityType::project, QStringLiteral("p2"), {{"name", "Home"}});
    // The fault is scripted after the rows are recorded and before the pass, since it changes the
    // answer to the coming push.
    if (c.fault) {
        peer->sync().scriptPushResults(*c.fault);
    }

    EXPECT_EQ(push(), c.counts);

    // The same loop checks either outcome for each row, as one pass may confirm p2 and put off p1.
    for (const auto& [id, entityId, expected] :
         {std::tuple{first, QStringLiteral("p1"), c.first}, std::tuple{second, QStringLiteral("p2"), c.second}}) {
        SCOPED_TRACE(entityId.toStdString());
        const std::optional<PendingMutation> kept = row(id);
        const std::optional<EntitySyncMeta> m = meta(SyncEntityType::project, entityId);
        ASSERT_TRUE(m);
        if (!expected.status) {
            EXPECT_FALSE(kept);
            // A first create gives the entity row version 1. The metadata must also let go of the
            // mutation id and turn clean together with the row's removal, or the library would go
            // on claiming a change that no longer waits.
            EXPECT_EQ(m->lastKnownServerRowVersion, 1);
            EXPECT_FALSE(m->dirty);
            EXPECT_FALSE(m->lastQueuedMutationId);
            EXPECT_EQ(m->accountId, accountId);
            continue;
        }
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->status, *expected.status);
        EXPECT_EQ(kept->lastErrorCode, QString::fromLatin1(expected.errorCode));
        EXPECT_EQ(kept->retryAfterAt, expected.retryAfterAt);
        // One request was made, so one attempt is counted, whatever the answer said about the row.
        EXPECT_EQ(kept->attemptCount, 1);
        // When the set of results is wrong as a whole, the message is the local rule that was
        // broken. Otherwise the row carries the text that the peer sent with its refusal.
        if (QLatin1String(expected.errorCode) == QLatin1String(kInvalidResponse)) {
            EXPECT_EQ(kept->lastErrorMessage,
                      QStringLiteral("Transport response must contain exactly one result for every pushed mutation."));
        } else {
            EXPECT_EQ(kept->lastErrorMessage, QStringLiteral("Not now."));
        }
        // An unconfirmed create leaves the entity dirty, without a server version, and still
        // pointing at its mutation. There is no conflict code, because none of these answers is
        // about a stale version.
        EXPECT_TRUE(m->dirty);
        EXPECT_FALSE(m->lastKnownServerRowVersion);
        EXPECT_EQ(m->lastQueuedMutationId, id);
        EXPECT_FALSE(m->lastConflictCode);
    }
    EXPECT_EQ(pushRequests(), 1);
}

INSTANTIATE_TEST_SUITE_P(Results, PushResultTest, ::testing::ValuesIn(resultCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Failures of the request as a whole, where no per-row result can be used: an error status, and a
// reply with status 200 whose contents cannot be decoded. Both take the same path and reschedule
// the row as transport_exception.
TEST_F(PushPassTest, AFailedRequestReschedulesTheBatchWithTheErrorsText)
{
    struct Case {
        const char* name;
        PeerFault fault;
        const char* message;  // nullptr: any non-empty text
    };
    const QString id = recordCreate(SyncEntityType::project, QStringLiteral("p1"), {{"name", "Work"}});
    // The result names the right mutation and reports success, so the row version given as the
    // string "7" is the one thing wrong with it. It must not be read as 7 and must not confirm the
    // row.
    const QByteArray textVersion = R"({"results":[{"status":"success","clientMutationId":")" + id.toUtf8()
                                   + R"(","resolvedRowVersion":"7"}]})";
    const Case cases[] = {
        {"server error", {.status = 500, .body = "{}"}, nullptr},
        {"a row version as text", {.status = 200, .body = textVersion},
         "sync push field \"resolvedRowVersion\" must be an integer or null."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peer->scriptFault("POST", pushPath, c.fault);
        // The row is reused from one case to the next, and after the first it waits until kRetry.
        // The pass has to ignore that time, or the second case would send nothing.
        EXPECT_EQ(push(true), (LocalSyncPushResult{1, 1, 0, 0, 1, 0, 0}));
        const std::optional<PendingMutation> kept = row(id);
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->status, Status::retryScheduled);
        EXPECT_EQ(kept->lastErrorCode, QStringLiteral("transport_exception"));
        // The clock does not move between the cases, so both passes start at 1,000,000 and give
        // the same retry time.
        EXPECT_EQ(kept->retryAfterAt, kRetry);
        if (c.message) {
            EXPECT_EQ(kept->lastErrorMessage, QString::fromLatin1(c.message));
        } else {
            EXPECT_FALSE(kept->lastErrorMessage.value_or(QString()).isEmpty());
        }
        EXPECT_TRUE(meta(SyncEntityType::project, QStringLiteral("p1"))->dirty);
    }
    // A scripted status and body stand in for the peer's own handling of the request, so the
    // create is still unknown there after both cases.
    EXPECT_FALSE(onPeer("project", QStringLiteral("p1"))) << "neither request reached the server's state";
}

// The server took both rows, but the library refuses to settle the first:
// neither row stays claimed by the pass that failed, and the next pass
// settles both from the server's record of them.
TEST_F(PushPassTest, ALocalFailureWhileSettlingSendsTheUnsettledRowsBackToWaiting)
{
    // The database refuses to settle the first or the second of three
    // confirmed rows: those before it stay settled, it and those after it
    // wait for a retry, and the next pass settles them.
    for (int refused : {0, 1}) {
        SCOPED_TRACE(refused);
        std::vector<QString> rows;
        for (int i = 0; i < 3; ++i) {
            // The round is part of the id, p0-0 to p0-2 and then p1-0 to p1-2, so the second round
            // works on new entities and not on ones confirmed before.
            const QString project = QStringLiteral("p%1-%2").arg(refused).arg(i);
            rows.push_back(recordCreate(SyncEntityType::project, project, {{"name", toJsonString(project)}}));
        }
        // Settling a confirmed row deletes it from the outbox, so refusing that one delete makes
        // the settlement fail at a chosen place. The trigger matches a single mutation id and
        // leaves the other rows alone, and RAISE(ABORT) turns the delete into an SQL error.
        exec(QStringLiteral("CREATE TEMP TRIGGER refuse_settling BEFORE DELETE ON pending_mutations"
                            " WHEN old.client_mutation_id = '%1' BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END")
                 .arg(rows[refused]));
        // The local error comes out of the pass and is not turned into counts. The rows must still
        // have been put in order by the time it does.
        EXPECT_ANY_THROW(push(true));
        for (int i = 0; i < 3; ++i) {
            const std::optional<PendingMutation> kept = row(rows[i]);
            // With refused = 1, row 0 was settled before the failure and is gone, while rows 1 and
            // 2 wait. With refused = 0, all three wait.
            if (i < refused) {
                EXPECT_FALSE(kept) << i << " was confirmed before the failure";
                continue;
            }
            ASSERT_TRUE(kept) << i;
            EXPECT_EQ(kept->status, Status::retryScheduled);
            EXPECT_EQ(kept->lastErrorCode, QStringLiteral("local_settlement_failed"));
            // Measured from the current time because the clock moves on after each round: the
            // retry is due at 1,030,000 in the first round and at 1,060,000 in the second.
            EXPECT_EQ(kept->retryAfterAt, clock.nowMs() + (kRetry - kStart));
        }

        // Removed before the next pass, which has to delete the very row that the trigger
        // protects.
        exec(QStringLiteral("DROP TRIGGER refuse_settling"));
        // The clock lands exactly on the retry time, and the pass below runs without ignoring that
        // time, so a row counts as due at that moment and not one millisecond later.
        clock.setMs(clock.nowMs() + (kRetry - kStart));
        // Three rows are left in the first round and two in the second, where one was already
        // settled before the failure.
        const int left = 3 - refused;
        EXPECT_EQ(push(), (LocalSyncPushResult{left, left, left, 0, 0, 0, 0}));
        for (const QString& id : rows) {
            EXPECT_FALSE(row(id));
        }
        // In the round with refused = 0 this project was sent twice. Its version is still 1, so
        // the second sending was answered as the same mutation and did not change the project
        // again.
        EXPECT_EQ(meta(SyncEntityType::project, QStringLiteral("p%1-0").arg(refused))->lastKnownServerRowVersion, 1);
    }
}

// Guards the cost of settling. If each confirmed row were committed in a transaction of its own, a
// watched query over the metadata would run again for each of them.
TEST_F(PushPassTest, ABatchOfConfirmedRowsWakesWatchedQueriesOnceNotPerRow)
{
    // More rows than one pass takes, so the test also covers a library that needs several batches.
    constexpr int kRows = 150;
    for (int i = 0; i < kRows; ++i) {
        recordCreate(SyncEntityType::project, QStringLiteral("p%1").arg(i), {{"name", toJsonString(QStringLiteral("P%1").arg(i))}});
    }
    // As the sidebar's list does, a query over the sync metadata.
    auto runs = std::make_shared<std::atomic<int>>(0);
    // The query counts entities with a known server version, so it climbs from 0 to 150 as rows
    // are confirmed. The counter is atomic and shared because the query callback keeps its own
    // hold on it, apart from the test body.
    auto watched = db->watch<qint64>({QStringLiteral("entity_sync_meta")}, [runs](SqlConnection& c) {
        ++*runs;
        return c.selectFirst(QStringLiteral("SELECT COUNT(*) AS n FROM entity_sync_meta WHERE last_known_server_row_version IS NOT NULL"))
            ->integer(QStringLiteral("n"));
    });
    // The first run belongs to starting the watch. It has to be over before the counter is reset,
    // or it would be charged to the pushes.
    ASSERT_TRUE(processEventsUntil([&] { return watched->hasValue(); }));
    *runs = 0;

    LocalSyncPushResult total;
    // Stops as soon as 150 rows are confirmed. The limit of three passes ends the loop even if a
    // pass makes no progress, and the check after it then reports the shortfall.
    for (int pass = 0; pass < 3 && total.successCount < kRows; ++pass) {
        const LocalSyncPushResult one = push(true);
        total.successCount += one.successCount;
    }
    EXPECT_EQ(total.successCount, kRows);
    await(db->ready());
    // The final value has to arrive before the runs are read, since a notification still under way
    // would otherwise be missing from the count.
    ASSERT_TRUE(processEventsUntil([&] { return watched->value() == kRows; }));
    // Two batches: each one's claim and its settling, not 150 runs.
    EXPECT_LE(runs->load(), 8) << runs->load() << " runs for " << kRows << " confirmed rows";
}

// Three rows that cannot be turned into a request. Each is failed on the spot with its own code,
// and the pass ends normally although the library has no generation: that is demanded once
// something is left to send, and here nothing is.
TEST_F(PushPassTest, RowsRefusedLocallyFailWithoutARequestOrAGeneration)
{
    setGeneration(std::nullopt);
    const WriteContext ctx = context();
    await(db->transaction([ctx](SqlConnection& c) {
        // Writes to the outbox directly and not through record, so that the operation and the raw
        // JSON reach the table just as they are given here.
        const auto enqueue = [&](const char* id, Op operation, const char* fields) {
            PendingMutationRepository::enqueueMutationInCurrentTransaction(
                c, ctx,
                {.clientMutationId = QString::fromLatin1(id),
                 .entityType = SyncEntityType::snippet,
                 .entityId = QStringLiteral("s-") + QString::fromLatin1(id),
                 .operation = operation,
                 .changedFieldsJson = QString::fromLatin1(fields)});
        };
        enqueue("m-upsert", Op::upsert, R"({"title":"x"})");
        // An update has to say which server version it builds on. This snippet was never confirmed
        // by the server, so there is no version to give.
        enqueue("m-nobase", Op::update, R"({"title":"x"})");
        // Valid JSON, but an array: changed fields have to be an object that maps names to values.
        enqueue("m-list", Op::create, R"(["title"])");
    }));

    // Three rows taken and none sent. The three refusals are spread over the last two counters,
    // one and two, and nothing is put down for a retry.
    EXPECT_EQ(push(), (LocalSyncPushResult{3, 0, 0, 0, 0, 1, 2}));

    const struct {
        const char* id;
        const char* code;
        const char* message;
    } expected[] = {
        {"m-upsert", "unsupported_operation", "Operation upsert is not supported by the v1 push layer."},
        {"m-nobase", "missing_base_row_version", "Mutation requires a known server row version before it can be pushed."},
        {"m-list", "invalid_payload", "pending_mutations.changed_fields_json must decode to a JSON object."},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.id);
        const std::optional<PendingMutation> kept = row(QString::fromLatin1(e.id));
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->status, Status::failed);
        // Attempts count sendings. A row refused before any request keeps zero, unlike one that
        // the server turned down.
        EXPECT_EQ(kept->attemptCount, 0);
        EXPECT_EQ(kept->lastErrorCode, QString::fromLatin1(e.code));
        EXPECT_EQ(kept->lastErrorMessage, QString::fromLatin1(e.message));
        const auto m = meta(SyncEntityType::snippet, QStringLiteral("s-") + QString::fromLatin1(e.id));
        ASSERT_TRUE(m);
        // The refusal does not undo the user's change, so the entity stays marked as not synced.
        EXPECT_TRUE(m->dirty);
        EXPECT_EQ(m->accountId, accountId);
    }
    EXPECT_EQ(pushRequests(), 0);
    EXPECT_EQ(push(), LocalSyncPushResult{}) << "failed rows are never sent again";
}

// A library that does not know its generation must not send, as its row versions could belong to
// another state of the server. A blank string is treated like a missing one.
TEST_F(PushPassTest, WithoutAGenerationNothingIsSent)
{
    const QString id = recordCreate(SyncEntityType::project, QStringLiteral("p1"), {{"name", "Work"}});
    for (const std::optional<QString>& generation : {std::optional<QString>(), std::optional(QStringLiteral("  "))}) {
        setGeneration(generation);
        // The exception is caught by hand because its contents matter: there is no generation to
        // report, and the required action tells the caller what is missing.
        try {
            push();
            ADD_FAILURE() << "the pass went on without a generation";
        } catch (const SyncGenerationMismatchException& e) {
            EXPECT_EQ(e.currentGenerationId(), QString());
            EXPECT_EQ(e.requiredAction(), QStringLiteral("sync_generation_required"));
        }
        // The row was not even claimed. The check comes before the batch is marked as processing,
        // so the row can be sent at once when a generation is known.
        EXPECT_EQ(row(id)->status, Status::queued);
        EXPECT_EQ(row(id)->attemptCount, 0);
    }
    EXPECT_EQ(pushRequests(), 0);
}

// Here the mismatch is found by the server, after the batch was claimed and sent. The pass raises
// it and leaves the rows as they are, with no retry time and no error result for the caller to
// count.
TEST_F(PushPassTest, TheServersGenerationMismatchLeavesTheBatchProcessing)
{
    const QString id = recordCreate(SyncEntityType::project, QStringLiteral("p1"), {{"name", "Work"}});
    peer->sync().setGenerationId(accountId, QStringLiteral("gen-after-restore"));
    try {
        push();
        ADD_FAILURE() << "the mismatch was absorbed";
    } catch (const SyncGenerationMismatchException& e) {
        EXPECT_EQ(e.currentGenerationId(), QStringLiteral("gen-after-restore"));
    }
    // Processing, and not retryScheduled as after other failed requests, so the following pass
    // does not pick the row up at once.
    EXPECT_EQ(row(id)->status, Status::processing);
    EXPECT_EQ(row(id)->attemptCount, 1);

    // Taken again only once the attempt is two minutes old.
    clock.advanceMs(119'999);
    // At 119,999 ms the claim still holds. There is nothing to take, so the pass returns empty
    // counts and does not run into the mismatch again.
    EXPECT_EQ(push(), LocalSyncPushResult{});
    clock.advanceMs(1);
    // At 120,000 ms the claim has run out. The row is taken and sent again, and since the
    // library's generation has not changed, the same exception follows.
    EXPECT_THROW(push(), SyncGenerationMismatchException);
    EXPECT_EQ(row(id)->attemptCount, 2);
}

// The refusal concerns the account and not the rows, so they go back to queued without a retry
// time, and the pass raises an exception that its caller can act on.
TEST_F(PushPassTest, LegalAcceptanceRequiredQueuesTheBatchAgainAndRaises)
{
    const QString id = recordCreate(SyncEntityType::project, QStringLiteral("p1"), {{"name", "Work"}});
    // This body has a code and no message, so the row gets the local default text. The second half
    // of the test uses the peer's real refusal, whose text is kept.
    peer->scriptFault("POST", pushPath, {.status = 428, .body = R"({"errorCode":"legal_acceptance_required"})"});
    EXPECT_THROW(push(), SyncLegalAcceptanceRequiredException);
    std::optional<PendingMutation> kept = row(id);
    EXPECT_EQ(kept->status, Status::queued);
    EXPECT_EQ(kept->attemptCount, 1);
    EXPECT_EQ(kept->lastErrorCode, QStringLiteral("legal_acceptance_required"));
    EXPECT_EQ(kept->lastErrorMessage, QStringLiteral("Legal acceptance is required before sync can continue."));

    // The peer's own refusal carries its message.
    peer->withdrawLegalAcceptance(QString::fromLatin1(kEmail));
    // This pass runs without ignoring retry times and with the clock unmoved. It reaches the
    // server all the same, because the first refusal set no time to wait for.
    EXPECT_THROW(push(), SyncLegalAcceptanceRequiredException);
    kept = row(id);
    EXPECT_EQ(kept->attemptCount, 2);
    EXPECT_EQ(kept->lastErrorMessage, QStringLiteral("Accept the current Terms of Use and Privacy Policy to sync."));
}

// Three kinds of delete in one pass: a prompt alone, a task with a prompt and a file beneath it,
// and a snippet. The library must lose exactly what belongs to the first two, files included, and
// keep the other task and prompt.
TEST_F(PushPassTest, ConfirmedDeletesArePurgedWithTheirFiles)
{
    addProject(QStringLiteral("p1"), QStringLiteral("Work"));
    addTask(QStringLiteral("t1"), QStringLiteral("p1"), QStringLiteral("Kept task"));
    addTask(QStringLiteral("t2"), QStringLiteral("p1"), QStringLiteral("Deleted task"));
    // The attachment's row and its file are made separately. The path has to match the storage
    // layout under root, or the checks for removed files would pass without anything having been
    // removed.
    const auto addPromptWithFile = [&](const QString& dialogId, const QString& taskId) {
        addDialog(dialogId, taskId, QStringLiteral("text of ") + dialogId);
        addAttachment(QStringLiteral("a-") + dialogId, dialogId, QStringLiteral("file.txt"));
        QFile file(root + QStringLiteral("/attachments/a-") + dialogId);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("bytes");
    };
    addPromptWithFile(QStringLiteral("d1"), QStringLiteral("t1"));
    addPromptWithFile(QStringLiteral("d2"), QStringLiteral("t1"));
    addPromptWithFile(QStringLiteral("d3"), QStringLiteral("t2"));
    const auto stored = [&](const char* dialogId) {
        return QFile::exists(root + QStringLiteral("/attachments/a-") + QString::fromLatin1(dialogId));
    };
    recordCreate(SyncEntityType::project, QStringLiteral("p1"), {{"name", "Work"}});
    // Parents are recorded before their children, the project before its tasks and the tasks
    // before their prompts, so the server meets nothing that refers to an unknown parent.
    for (const char* task : {"t1", "t2"}) {
        recordCreate(SyncEntityType::conversation, QString::fromLatin1(task), {{"projectId", "p1"}, {"title", task}});
    }
    using Pair = std::pair<const char*, const char*>;
    for (const auto& [dialog, task] : {Pair{"d1", "t1"}, Pair{"d2", "t1"}, Pair{"d3", "t2"}}) {
        recordCreate(SyncEntityType::dialog, QString::fromLatin1(dialog), {{"conversationId", task}});
    }
    recordCreate(SyncEntityType::snippet, QStringLiteral("s1"), {{"title", "Sign-off"}});
    // One project, two tasks, three prompts and one snippet make seven. With all of them
    // confirmed, the deletes below have a server version to build on.
    ASSERT_EQ(push().successCount, 7);

    recordDelete(SyncEntityType::dialog, QStringLiteral("d1"));
    recordDelete(SyncEntityType::conversation, QStringLiteral("t2"));
    recordDelete(SyncEntityType::snippet, QStringLiteral("s1"));
    EXPECT_EQ(push(), (LocalSyncPushResult{3, 3, 3, 0, 0, 0, 0}));

    // No delete was recorded for d3. It goes because its task t2 is purged together with
    // everything under it.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM dialogs WHERE id IN ('d1', 'd3')")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM conversations WHERE id = 't2'")), 0);
    // Of the three attachments, a-d1 went with its prompt and a-d3 with its task, so the one left
    // is a-d2.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM attachments")), 1);
    EXPECT_FALSE(stored("d1"));
    EXPECT_FALSE(stored("d3"));
    EXPECT_TRUE(stored("d2"));
    // A purged entity leaves no metadata behind, so nothing is still marked dirty or waiting for
    // deletion once its row is gone.
    EXPECT_FALSE(meta(SyncEntityType::dialog, QStringLiteral("d1")));
    EXPECT_FALSE(meta(SyncEntityType::conversation, QStringLiteral("t2")));
    EXPECT_TRUE(meta(SyncEntityType::dialog, QStringLiteral("d2")));
    // A snippet has no subtree: its metadata keeps the delete and the version.
    const auto snippet = meta(SyncEntityType::snippet, QStringLiteral("s1"));
    ASSERT_TRUE(snippet);
    EXPECT_TRUE(snippet->pendingDelete);
    EXPECT_FALSE(snippet->dirty);
    // The create was version 1 and the confirmed delete is version 2.
    EXPECT_EQ(snippet->lastKnownServerRowVersion, 2);
    EXPECT_EQ(outbox().size(), 0u);
    // The peer keeps a deleted entity and marks the time, so a delete that arrived can be told
    // from an entity it never had.
    for (const auto& [type, id] : {Pair{"dialog", "d1"}, Pair{"conversation", "t2"}, Pair{"snippet", "s1"}}) {
        ASSERT_TRUE(onPeer(type, QString::fromLatin1(id)));
        EXPECT_TRUE(onPeer(type, QString::fromLatin1(id))->deletedAtMs) << id;
    }
}

TEST_F(PushPassTest, AReplyLostAfterTheServerAppliedItIsAnsweredAgainOnResend)
{
    const QString id = recordCreate(SyncEntityType::project, QStringLiteral("p1"), {{"name", "Work"}});
    // The peer handles the request for real and then cuts its reply after five bytes. The library
    // sees a broken answer although the change has been committed.
    peer->scriptFault("POST", pushPath, {.cutAfterBodyBytes = 5, .realAnswer = true});
    EXPECT_EQ(push(), (LocalSyncPushResult{1, 1, 0, 0, 1, 0, 0}));
    EXPECT_EQ(row(id)->status, Status::retryScheduled);
    EXPECT_EQ(row(id)->lastErrorCode, QStringLiteral("transport_exception"));
    ASSERT_TRUE(onPeer("project", QStringLiteral("p1")));
    EXPECT_EQ(peerCommits(), 1);

    EXPECT_EQ(push(), LocalSyncPushResult{}) << "not before its retry time";
    // The resend carries the same client mutation id. The peer recognises it and answers with the
    // result of the first commit, so the row settles at version 1.
    EXPECT_EQ(push(true), (LocalSyncPushResult{1, 1, 1, 0, 0, 0, 0}));
    EXPECT_FALSE(row(id));
    EXPECT_EQ(meta(SyncEntityType::project, QStringLiteral("p1"))->lastKnownServerRowVersion, 1);
    EXPECT_EQ(peerCommits(), 1) << "the resend made no second commit";
}

// Edits made during a request must not be lost or sent on an outdated version. The order is fixed
// by the peer holding back its answer: the first update is on its way, then two more updates and a
// delete are recorded, and then the answer arrives.
TEST_F(PushPassTest, ADeleteRecordedWhileAnEarlierChangeIsInFlightReachesTheServer)
{
    addProject(QStringLiteral("p1"), QStringLiteral("Work"));
    addTask(QStringLiteral("t1"), QStringLiteral("p1"), QStringLiteral("Draft"));
    recordCreate(SyncEntityType::conversation, QStringLiteral("t1"), {{"projectId", "p1"}, {"title", "Draft"}});
    ASSERT_EQ(push().successCount, 1);

    recordUpdate(SyncEntityType::conversation, QStringLiteral("t1"), {{"title", "First"}});
    peer->scriptFault("POST", pushPath, {.lateMs = 5'000, .realAnswer = true});
    const auto inFlight = startPush();
    // The create above was the first push request, so a count of two means that the update has
    // left with its contents fixed. Anything recorded before this point could still have become
    // part of it.
    ASSERT_TRUE(processEventsUntil([&] { return pushRequests() == 2; }));
    recordUpdate(SyncEntityType::conversation, QStringLiteral("t1"), {{"title", "Second"}});
    recordUpdate(SyncEntityType::conversation, QStringLiteral("t1"), {{"pinned", true}});
    recordDelete(SyncEntityType::conversation, QStringLiteral("t1"));
    // Releases the answer that was held back for 5,000 ms of the fake timers' time. The test does
    // not wait for real seconds.
    timers->advance(5'000);
    ASSERT_TRUE(processEventsUntil([&] { return inFlight->done; }));
    // Checked before result is read, since result is empty if the pass threw.
    ASSERT_FALSE(inFlight->error);
    EXPECT_EQ(inFlight->result->successCount, 1);

    const std::vector<PendingMutation> waiting = outbox();
    // The two later updates have no rows of their own left: the delete has taken their place, as
    // there is no use in changing a task that is about to go.
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].operation, Op::deleteEntity);
    EXPECT_EQ(waiting[0].status, Status::queued);
    // When the delete was recorded, the library knew version 1. Confirming the update made it 2,
    // and the waiting row has to be moved along, or the server would turn the delete down as
    // stale.
    EXPECT_EQ(waiting[0].baseRowVersion, 2) << "the version the first change resolved";

    EXPECT_EQ(push(), (LocalSyncPushResult{1, 1, 1, 0, 0, 0, 0}));
    ASSERT_TRUE(onPeer("conversation", QStringLiteral("t1")));
    EXPECT_TRUE(onPeer("conversation", QStringLiteral("t1"))->deletedAtMs);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM conversations WHERE id = 't1'")), 0);
    EXPECT_EQ(outbox().size(), 0u);
}

// Conflicts that the pass does not settle by itself. The entities were created with few fields and
// have no rows in the library tables, unlike those of StalePushTest, and both writes end up staged
// for a decision by the user.
TEST_F(PushPassTest, StaleWritesAreStagedForTheUser)
{
    recordCreate(SyncEntityType::project, QStringLiteral("p1"), {{"name", "Work"}});
    recordCreate(SyncEntityType::conversation, QStringLiteral("t1"), {{"projectId", "p1"}, {"title", "Draft"}});
    ASSERT_EQ(push().successCount, 2);
    for (const char* type : {"project", "conversation"}) {
        const QString id = QString::fromLatin1(type[0] == 'p' ? "p1" : "t1");
        // The other device raises both entities to version 2, while this library still has version
        // 1 and bases its next updates on it.
        peer->sync().applyAsDevice(accountId, {.deviceId = QStringLiteral("device-b"),
                                               .entityType = QString::fromLatin1(type),
                                               .entityId = id,
                                               .operation = QStringLiteral("update"),
                                               .changedFields = type[0] == 'p' ? OrderedJson{{"name", "Office"}}
                                                                               : OrderedJson{{"title", "Theirs"}}});
    }

    const QString projectRow = recordUpdate(SyncEntityType::project, QStringLiteral("p1"), {{"name", "Mine"}});
    // The task is moved to project_no_project, which is a local id: what goes to the server in its
    // place is null, as the staged fields show below.
    const QString taskRow = recordUpdate(SyncEntityType::conversation, QStringLiteral("t1"),
                                         {{"title", "Mine"}, {"projectId", "project_no_project"}});
    EXPECT_EQ(push(), (LocalSyncPushResult{2, 2, 0, 0, 0, 2, 0}));

    // The entry's id is made of the kind of conflict, the entity type and the entity id. An entity
    // thus has one place for a stale write, and a newer one overwrites the older.
    const auto staged = [&](const char* entryId) {
        const QString key = QString::fromLatin1(entryId);
        return await(db->execute([key](SqlConnection& c) { return ConflictStagingRepository::getById(c, key); }));
    };
    const auto project = staged("stale-write:project:p1");
    ASSERT_TRUE(project);
    EXPECT_EQ(project->conflictKind, ConflictKind::staleWrite);
    EXPECT_EQ(project->accountId, accountId);
    EXPECT_EQ(project->remoteRowVersion, 2);
    EXPECT_EQ(parseJson(project->remoteSnapshotJson)["name"], "Office");
    // Compared as text, so the order of the keys counts as well. The sequence number is 3 because
    // the two creates were queued before this update.
    EXPECT_EQ(project->localSnapshotJson,
              QStringLiteral(R"({"clientMutationId":")") + projectRow
                  + QStringLiteral(R"(","operation":"update","changedFields":{"name":"Mine"},"baseRowVersion":1,)"
                                   R"("dependencyMutationId":null,"localEnqueueSeq":3})"));
    const auto task = staged("stale-write:conversation:t1");
    ASSERT_TRUE(task);
    const OrderedJson taskLocal = parseJson(*task->localSnapshotJson);
    EXPECT_EQ(taskLocal["changedFields"]["projectId"], nullptr) << "the fields as they were sent";
    // Set for tasks, and also for prompts in the cases further down. A staged project write does
    // not carry it.
    EXPECT_EQ(taskLocal["autoForkFallbackRepair"], true);

    for (const auto& [type, id, rowId] : {std::tuple{SyncEntityType::project, "p1", projectRow},
                                         std::tuple{SyncEntityType::conversation, "t1", taskRow}}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(row(rowId)->status, Status::failed);
        EXPECT_EQ(row(rowId)->lastErrorCode, QStringLiteral("stale_row_version"));
        const auto m = meta(type, QString::fromLatin1(id));
        EXPECT_TRUE(m->dirty);
        EXPECT_EQ(m->lastConflictCode, QStringLiteral("stale_row_version"));
        // Still 1, although the server reported version 2: its state was set aside and not taken
        // over, so the library must not claim to be up to date with it.
        EXPECT_EQ(m->lastKnownServerRowVersion, 1);
    }

    // A newer stale write of the same entity, this time without the server's
    // state, replaces the staged one.
    const QString again = recordUpdate(SyncEntityType::project, QStringLiteral("p1"), {{"name", "Mine again"}});
    // This answer says stale but brings no snapshot and no version. The entry then holds a
    // placeholder that says so, and its remote version is empty and not left over from the earlier
    // entry.
    peer->sync().scriptPushResults({.kind = Kind::permanent,
                                    .errorCode = QStringLiteral("stale_row_version"),
                                    .errorMessage = QStringLiteral("Changed elsewhere.")});
    EXPECT_EQ(push(), (LocalSyncPushResult{1, 1, 0, 0, 0, 1, 0}));
    const auto replaced = staged("stale-write:project:p1");
    ASSERT_TRUE(replaced);
    EXPECT_EQ(parseJson(*replaced->localSnapshotJson)["clientMutationId"], again.toStdString());
    EXPECT_EQ(replaced->remoteSnapshotJson,
              QStringLiteral(R"({"unavailable":true,"reason":"stale_row_version_from_push_result"})"));
    EXPECT_FALSE(replaced->remoteRowVersion);
    EXPECT_EQ(row(again)->lastErrorMessage, QStringLiteral("Changed elsewhere."));
    const auto all = await(db->execute([](SqlConnection& c) { return ConflictStagingRepository::listUnresolvedConflicts(c); }));
    // One entry for the project and one for the task. The second conflict over p1 has replaced the
    // first and not been added to it.
    EXPECT_EQ(all.size(), 2u);
}

namespace {

// A library whose project p1, task t1 (with prompt d1) and snippet s1 the
// server knows at row version 1, with every field a snapshot must carry.
class StalePushTest : public PushPassTest {
public:
    // For the table's cases.
    using PushPassTest::addProject;
    using PushPassTest::count;
    using PushPassTest::exec;
    using PushPassTest::meta;
    using PushPassTest::outbox;
    using PushPassTest::peer;
    using PushPassTest::recordCreate;
    using PushPassTest::recordDelete;
    using PushPassTest::recordUpdate;
    using PushPassTest::setKnownVersion;
    using PushPassTest::accountId;
    using PushPassTest::clock;
    using PushPassTest::push;
    using PushPassTest::pushPath;
    using PushPassTest::row;

protected:
    void SetUp() override
    {
        PushPassTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone. Without this check
        // the code below would go on with a service that may not exist.
        if (HasFatalFailure()) {
            return;
        }
        // The library rows and the recorded creates describe the same entities, so the library and
        // the server agree before a case sets them apart.
        addProject(QStringLiteral("p1"), QStringLiteral("Work"));
        addTask(QStringLiteral("t1"), QStringLiteral("p1"), QStringLiteral("Draft"));
        addDialog(QStringLiteral("d1"), QStringLiteral("t1"), QStringLiteral("base words"));
        addSnippet(QStringLiteral("s1"), QStringLiteral("Greeting"), QStringLiteral("hello"));
        recordCreate(SyncEntityType::project, QStringLiteral("p1"), {{"name", "Work"}, {"createdAt", 1}, {"updatedAt", 1}});
        recordCreate(SyncEntityType::conversation, QStringLiteral("t1"),
                     {{"projectId", "p1"}, {"title", "Draft"}, {"taskNotes", nullptr}, {"status", "OPEN"},
                      {"pinned", false}, {"priority", 3}, {"createdAt", 1}, {"updatedAt", 1},
                      {"lastActivityAt", 1}, {"completedAt", nullptr}});
        recordCreate(SyncEntityType::dialog, QStringLiteral("d1"),
                     {{"conversationId", "t1"}, {"status", "OPEN"}, {"draftText", "base words"}, {"sortOrder", 0},
                      {"createdAt", 1}, {"updatedAt", 1}, {"completedAt", nullptr}, {"reopenedAt", nullptr}});
        recordCreate(SyncEntityType::snippet, QStringLiteral("s1"),
                     {{"title", "Greeting"}, {"content", "hello"}, {"includeInNewPrompts", false},
                      {"includeOrder", nullptr}, {"createdAt", 1}, {"updatedAt", 1}});
        // Leaves four entities at version 1, an empty outbox and one push request made, which is
        // where the version numbers and request counts of the cases start from.
        ASSERT_EQ(push().successCount, 4);
    }

public:
    // Another device's change, which makes this device's next write stale.
    void elsewhere(const char* type, const char* id, const char* operation, OrderedJson fields)
    {
        // The first such change to an entity takes it from version 1 to 2 on the server. The
        // library is not told, so it keeps basing its writes on 1.
        peer->sync().applyAsDevice(accountId, {.deviceId = QStringLiteral("device-b"),
                                               .entityType = QString::fromLatin1(type),
                                               .entityId = QString::fromLatin1(id),
                                               .operation = QString::fromLatin1(operation),
                                               .changedFields = std::move(fields)});
    }
    // What the pull records for a prompt of a task it keeps in no project:
    // the prompt sent again as it is here.
    void resendPrompt(const QString& id)
    {
        // Holds pointers to the fixture's ids and clock, which is fine here because the
        // transaction is awaited before the function returns.
        const SyncApplyContext applyContext{&ids, &clock};
        const QString account = accountId;
        await(db->transaction([applyContext, account, id](SqlConnection& c) {
            CanonicalSyncSnapshotApplier::resendPromptInCurrentTransaction(c, applyContext, account, id);
        }));
    }
    QString text(const QString& sql)
    {
        const auto row = await(db->execute([sql](SqlConnection& c) { return c.selectFirst(sql); }));
        return row ? row->text(QStringLiteral("v")) : QStringLiteral("<none>");
    }
    // The conflict copies: title, reason and source device of each.
    std::vector<std::tuple<QString, QString, QString, QString>> copies()
    {
        // The tuple starts with the copy's own id, which the cases pass to draftsOf to look at the
        // prompts inside the copy. The title, the reason and the source device follow. Copies are
        // found by their origin, t1.
        std::vector<std::tuple<QString, QString, QString, QString>> out;
        const auto rows = await(db->execute([](SqlConnection& c) {
            return c.select(QStringLiteral(
                "SELECT id, title, conflict_reason, conflict_source_device_id FROM conversations "
                "WHERE conflict_origin_conversation_id = 't1'"));
        }));
        for (const SqlRow& row : rows) {
            out.emplace_back(row.text(QStringLiteral("id")), row.text(QStringLiteral("title")),
                             row.text(QStringLiteral("conflict_reason")),
                             row.text(QStringLiteral("conflict_source_device_id")));
        }
        return out;
    }
    QStringList draftsOf(const QString& taskId)
    {
        const auto rows = await(db->execute([taskId](SqlConnection& c) {
            return c.select(QStringLiteral("SELECT draft_text FROM dialogs WHERE conversation_id = ? ORDER BY id"),
                            {taskId});
        }));
        QStringList drafts;
        for (const SqlRow& row : rows) {
            drafts << row.text(QStringLiteral("draft_text"));
        }
        return drafts;
    }
    // Builds the same key as the pass does for a stale write, so an empty result means that
    // nothing was kept for the user to decide.
    std::optional<ConflictStagingEntry> staged(SyncEntityType type, const QString& id)
    {
        const QString key = QStringLiteral("stale-write:") + toName(type) + QLatin1Char(':') + id;
        return await(db->execute([key](SqlConnection& c) { return ConflictStagingRepository::getById(c, key); }));
    }
};

// One stale write: what this device wrote after another device's change,
// whether the pass settled it by itself or kept it for the user, and what
// the library holds afterwards.
struct StaleCase {
    const char* name;
    SyncEntityType type;
    // The entity whose metadata and staged entry the shared checks look up. It need not be one of
    // those made in SetUp: p9 and d9 are brought in by their own cases.
    const char* entityId;
    // Makes the server's newer state and records the local write; returns its row.
    std::function<QString(StalePushTest&)> arrange;
    // True if the pass settles the conflict alone: the row is then gone, nothing is staged, and
    // the pass counts one conflict handled automatically. False means one permanent failure, with
    // the row and a staged entry kept.
    bool resolved;
    // Runs after the shared checks and looks at what is particular to the case, such as texts,
    // copies and rows left to send.
    std::function<void(StalePushTest&)> check;
};

// Has to stay in the namespace of StaleCase for GoogleTest to find it and print the case by name.
void PrintTo(const StaleCase& c, std::ostream* os)
{
    *os << c.name;
}

// Used both in the scripted answer and in the check, so the staged snapshot is compared with
// exactly what the peer sent.
const OrderedJson kTakenProject = {{"name", "Taken"}, {"createdAt", 1}, {"updatedAt", 1}};

const std::vector<StaleCase>& staleCases()
{
    using T = SyncEntityType;
    // Most arrangements follow one pattern: the other device's change raises the server to version
    // 2, the library's own row is edited, and the edit is recorded on version 1. The library row
    // has to be changed too, because recording fills the outbox and the metadata, while the
    // outcome is read from the library tables.
    static const std::vector<StaleCase> cases = {
        {"AProjectEditTakesTheServersValues", T::project, "p1",
         [](StalePushTest& t) {
             t.elsewhere("project", "p1", "update", {{"name", "Office"}});
             t.exec(QStringLiteral("UPDATE projects SET name = 'Mine', normalized_name = 'mine' WHERE id = 'p1'"), {},
                    {QStringLiteral("projects")});
             // Projects and snippets have no copies. The server's values replace the local ones,
             // and the user's edit is given up.
             return t.recordUpdate(T::project, QStringLiteral("p1"), {{"name", "Mine"}});
         },
         true,
         [](StalePushTest& t) {
             EXPECT_EQ(t.text(QStringLiteral("SELECT name AS v FROM projects WHERE id = 'p1'")), QStringLiteral("Office"));
             EXPECT_EQ(t.meta(T::project, QStringLiteral("p1"))->lastKnownServerRowVersion, 2);
             EXPECT_TRUE(t.copies().empty());
         }},
        {"ASnippetEditTakesTheServersValues", T::snippet, "s1",
         [](StalePushTest& t) {
             t.elsewhere("snippet", "s1", "update", {{"content", "theirs"}});
             t.exec(QStringLiteral("UPDATE snippets SET content = 'mine' WHERE id = 's1'"), {},
                    {QStringLiteral("snippets")});
             return t.recordUpdate(T::snippet, QStringLiteral("s1"), {{"content", "mine"}});
         },
         true,
         [](StalePushTest& t) {
             EXPECT_EQ(t.text(QStringLiteral("SELECT content AS v FROM snippets WHERE id = 's1'")), QStringLiteral("theirs"));
             EXPECT_EQ(t.meta(T::snippet, QStringLiteral("s1"))->lastKnownServerRowVersion, 2);
         }},
        {"AProjectDeleteGivesWayToTheServersProject", T::project, "p1",
         [](StalePushTest& t) {
             t.elsewhere("project", "p1", "update", {{"name", "Office"}});
             // Deleting loses against a newer edit: the project returns under the name the other
             // device gave it, its pending delete is dropped, and its task is untouched.
             return t.recordDelete(T::project, QStringLiteral("p1"));
         },
         true,
         [](StalePushTest& t) {
             EXPECT_EQ(t.text(QStringLiteral("SELECT name AS v FROM projects WHERE id = 'p1'")), QStringLiteral("Office"));
             EXPECT_FALSE(t.meta(T::project, QStringLiteral("p1"))->pendingDelete) << "visible again";
             EXPECT_EQ(t.text(QStringLiteral("SELECT title AS v FROM conversations WHERE id = 't1'")),
                       QStringLiteral("Draft"));
         }},
        {"AProjectCreateIsKeptForTheUserWithTheServersSnapshot", T::project, "p9",
         [](StalePushTest& t) {
             t.addProject(QStringLiteral("p9"), QStringLiteral("Mine"));
             const QString row = t.recordCreate(T::project, QStringLiteral("p9"),
                                                {{"name", "Mine"}, {"createdAt", 1}, {"updatedAt", 1}});
             // The peer has no project p9, so the conflict is scripted, with a snapshot and
             // version 4. Even with the server's state at hand, a create is not overwritten, since
             // the local project would vanish under the other one.
             t.peer->sync().scriptPushResults({.kind = Kind::permanent,
                                               .errorCode = QStringLiteral("stale_row_version"),
                                               .errorMessage = QStringLiteral("Changed elsewhere."),
                                               .remoteSnapshot = kTakenProject,
                                               .resolvedRowVersion = 4});
             return row;
         },
         false,
         [](StalePushTest& t) {
             EXPECT_EQ(t.text(QStringLiteral("SELECT name AS v FROM projects WHERE id = 'p9'")), QStringLiteral("Mine"));
             const auto entry = t.staged(T::project, QStringLiteral("p9"));
             ASSERT_TRUE(entry);
             EXPECT_EQ(parseJson(entry->remoteSnapshotJson), kTakenProject);
             EXPECT_EQ(entry->remoteRowVersion, 4);
             EXPECT_FALSE(parseJson(*entry->localSnapshotJson).contains("autoForkFallbackRepair"));
         }},
        {"ATaskEditIsKeptInACopy", T::conversation, "t1",
         [](StalePushTest& t) {
             t.elsewhere("conversation", "t1", "update", {{"title", "Theirs"}});
             t.exec(QStringLiteral("UPDATE conversations SET title = 'Mine' WHERE id = 't1'"), {},
                    {QStringLiteral("conversations")});
             return t.recordUpdate(T::conversation, QStringLiteral("t1"), {{"title", "Mine"}});
         },
         true,
         [](StalePushTest& t) {
             // The task takes the server's title, and the local title moves to a new task made as
             // a copy. The copy has its own prompt with the same words, so both tasks are
             // complete.
             EXPECT_EQ(t.text(QStringLiteral("SELECT title AS v FROM conversations WHERE id = 't1'")),
                       QStringLiteral("Theirs"));
             const auto kept = t.copies();
             ASSERT_EQ(kept.size(), 1u);
             EXPECT_EQ(std::get<1>(kept[0]), QStringLiteral("Mine"));
             EXPECT_EQ(std::get<2>(kept[0]), QStringLiteral("stale_row_version"));
             EXPECT_EQ(std::get<3>(kept[0]), kDevice);
             EXPECT_EQ(t.draftsOf(std::get<0>(kept[0])), QStringList{QStringLiteral("base words")});
             EXPECT_EQ(t.draftsOf(QStringLiteral("t1")), QStringList{QStringLiteral("base words")});
             // The copy goes to the server as new entities; the task itself has nothing left to send.
             QStringList queued;
             // Two creates are left, the new task before its prompt, so that the parent reaches
             // the server first. A row for t1 here would mean that the settled edit is about to be
             // sent once more.
             for (const PendingMutation& m : t.outbox()) {
                 EXPECT_EQ(m.operation, Op::create);
                 EXPECT_NE(m.entityId, QStringLiteral("t1"));
                 queued << toName(m.entityType);
             }
             EXPECT_EQ(queued, (QStringList{QStringLiteral("conversation"), QStringLiteral("dialog")}));
         }},
        {"APromptEditIsKeptInACopyOfItsTask", T::dialog, "d1",
         [](StalePushTest& t) {
             t.elsewhere("dialog", "d1", "update", {{"draftText", "theirs"}});
             t.exec(QStringLiteral("UPDATE dialogs SET draft_text = 'mine' WHERE id = 'd1'"), {},
                    {QStringLiteral("dialogs")});
             return t.recordUpdate(T::dialog, QStringLiteral("d1"), {{"draftText", "mine"}});
         },
         true,
         [](StalePushTest& t) {
             // The conflict is over a prompt, yet it is the whole task that is copied: t1 keeps
             // the server's words, and the copy holds the local ones.
             EXPECT_EQ(t.draftsOf(QStringLiteral("t1")), QStringList{QStringLiteral("theirs")});
             const auto kept = t.copies();
             ASSERT_EQ(kept.size(), 1u);
             EXPECT_EQ(std::get<2>(kept[0]), QStringLiteral("stale_row_version"));
             EXPECT_EQ(t.draftsOf(std::get<0>(kept[0])), QStringList{QStringLiteral("mine")});
         }},
        {"APromptSentAgainUnchangedTakesTheServersTextAndIsSentAgainOnTopOfIt", T::dialog, "d1",
         [](StalePushTest& t) {
             // The prompt is queued before the other device changes it, so the row has version 1
             // as its base and is stale when sent. It holds the words the server already had, not
             // an edit of the user's.
             t.resendPrompt(QStringLiteral("d1"));
             t.elsewhere("dialog", "d1", "update", {{"draftText", "theirs"}});
             return t.outbox().at(0).clientMutationId;
         },
         true,
         [](StalePushTest& t) {
             EXPECT_EQ(t.draftsOf(QStringLiteral("t1")), QStringList{QStringLiteral("theirs")});
             EXPECT_TRUE(t.copies().empty()) << "nothing of the user's to keep";
             const auto rows = t.outbox();
             ASSERT_EQ(rows.size(), 1u);
             EXPECT_EQ(rows[0].entityId, QStringLiteral("d1"));
             EXPECT_EQ(rows[0].operation, Op::update);
             // The original row is settled, and this is a new one, built on version 2 and carrying
             // the server's text. The prompt is still sent again, but no longer with words that
             // would undo the other device's change.
             EXPECT_EQ(rows[0].baseRowVersion, 2);
             EXPECT_EQ(parseJson(rows[0].changedFieldsJson.toUtf8())["draftText"], "theirs");
         }},
        // A try that fails first, on the network or by the server's word,
        // leaves the row marked as sending nothing new.
        {"APromptSentAgainKeepsItsMarkThroughAFailedRequest", T::dialog, "d1",
         [](StalePushTest& t) {
             t.resendPrompt(QStringLiteral("d1"));
             t.elsewhere("dialog", "d1", "update", {{"draftText", "theirs"}});
             // The reply is cut before its first byte, so this pass fails as a request. The stale
             // answer comes in the pass that the shared test runs afterwards.
             t.peer->scriptFault("POST", t.pushPath, {.cutAfterBodyBytes = 0});
             EXPECT_EQ(t.push().retryableFailureCount, 1);
             const QString id = t.outbox().at(0).clientMutationId;
             // The mark is kept in the error code itself. If a failed try wrote
             // transport_exception over it, the later stale answer would take the row for a user's
             // edit and make a needless copy.
             EXPECT_EQ(t.row(id)->lastErrorCode, CanonicalSyncSnapshotApplier::kUnchangedResend);
             // Exactly the default wait, so the shared test's pass, which respects retry times,
             // finds the row due.
             t.clock.advanceMs(30'000);
             return id;
         },
         true,
         [](StalePushTest& t) {
             EXPECT_EQ(t.draftsOf(QStringLiteral("t1")), QStringList{QStringLiteral("theirs")});
             EXPECT_TRUE(t.copies().empty()) << "nothing of the user's to keep";
         }},
        {"APromptSentAgainKeepsItsMarkThroughARetryableAnswer", T::dialog, "d1",
         [](StalePushTest& t) {
             t.resendPrompt(QStringLiteral("d1"));
             t.elsewhere("dialog", "d1", "update", {{"draftText", "theirs"}});
             // The server asks for a wait of 1,000 ms, so the clock is moved by that much further
             // down. The message of its answer is stored with the row, while the code busy is not,
             // as that field holds the mark.
             t.peer->sync().scriptPushResults({.kind = PeerPushResultFault::Kind::retryable,
                                               .retryAfterMs = 1'000,
                                               .errorCode = QStringLiteral("busy"),
                                               .errorMessage = QStringLiteral("Try again.")});
             EXPECT_EQ(t.push().retryableFailureCount, 1);
             const QString id = t.outbox().at(0).clientMutationId;
             EXPECT_EQ(t.row(id)->lastErrorCode, CanonicalSyncSnapshotApplier::kUnchangedResend);
             EXPECT_EQ(t.row(id)->lastErrorMessage, QStringLiteral("Try again."));
             t.clock.advanceMs(1'000);
             return id;
         },
         true,
         [](StalePushTest& t) {
             EXPECT_EQ(t.draftsOf(QStringLiteral("t1")), QStringList{QStringLiteral("theirs")});
             EXPECT_TRUE(t.copies().empty()) << "nothing of the user's to keep";
         }},
        {"AnEditMergedIntoAPromptSentAgainIsKeptInACopy", T::dialog, "d1",
         [](StalePushTest& t) {
             t.resendPrompt(QStringLiteral("d1"));
             t.elsewhere("dialog", "d1", "update", {{"draftText", "theirs"}});
             t.exec(QStringLiteral("UPDATE dialogs SET draft_text = 'mine' WHERE id = 'd1'"), {},
                    {QStringLiteral("dialogs")});
             // The same resend as above, but now the user has edited the prompt before it went
             // out. The row no longer sends something unchanged, so the local words have to
             // survive in a copy.
             return t.recordUpdate(T::dialog, QStringLiteral("d1"), {{"draftText", "mine"}});
         },
         true,
         [](StalePushTest& t) {
             EXPECT_EQ(t.draftsOf(QStringLiteral("t1")), QStringList{QStringLiteral("theirs")});
             const auto kept = t.copies();
             ASSERT_EQ(kept.size(), 1u);
             EXPECT_EQ(t.draftsOf(std::get<0>(kept[0])), QStringList{QStringLiteral("mine")});
         }},
        {"ATaskEditAfterTheServerDeletedItIsKeptInACopy", T::conversation, "t1",
         [](StalePushTest& t) {
             // The newer state on the server is a deletion. The task and its prompt disappear here
             // as well, and the copy is what saves the edited title and the prompt's words; its
             // reason names the deletion and not a stale version.
             t.elsewhere("conversation", "t1", "deleteEntity", {{"deletedAt", 2'000'000}});
             t.exec(QStringLiteral("UPDATE conversations SET title = 'Mine' WHERE id = 't1'"), {},
                    {QStringLiteral("conversations")});
             return t.recordUpdate(T::conversation, QStringLiteral("t1"), {{"title", "Mine"}});
         },
         true,
         [](StalePushTest& t) {
             EXPECT_EQ(t.count(QStringLiteral("SELECT COUNT(*) AS n FROM conversations WHERE id = 't1'")), 0);
             EXPECT_EQ(t.count(QStringLiteral("SELECT COUNT(*) AS n FROM dialogs WHERE id = 'd1'")), 0);
             const auto kept = t.copies();
             ASSERT_EQ(kept.size(), 1u);
             EXPECT_EQ(std::get<1>(kept[0]), QStringLiteral("Mine"));
             EXPECT_EQ(std::get<2>(kept[0]), QStringLiteral("remote_deleted_conversation"));
             EXPECT_EQ(t.draftsOf(std::get<0>(kept[0])), QStringList{QStringLiteral("base words")});
         }},
        {"ATaskDeleteGivesWayToTheServersEdit", T::conversation, "t1",
         [](StalePushTest& t) {
             t.elsewhere("conversation", "t1", "update", {{"title", "Theirs"}});
             // The stale delete is dropped, and the task stays with the server's title. The empty
             // outbox shows that the delete is not tried again on the new version.
             return t.recordDelete(T::conversation, QStringLiteral("t1"));
         },
         true,
         [](StalePushTest& t) {
             EXPECT_EQ(t.text(QStringLiteral("SELECT title AS v FROM conversations WHERE id = 't1'")),
                       QStringLiteral("Theirs"));
             EXPECT_FALSE(t.meta(T::conversation, QStringLiteral("t1"))->pendingDelete);
             EXPECT_TRUE(t.copies().empty()) << "a delete leaves nothing to keep";
             EXPECT_TRUE(t.outbox().empty());
         }},
        {"APromptWhoseTaskIsNowhereHereIsKeptForTheUser", T::dialog, "d9",
         [](StalePushTest& t) {
             // Known to the server, gone here, and its task too.
             t.setKnownVersion(T::dialog, QStringLiteral("d9"), 1, t.accountId);
             const QString row = t.recordUpdate(T::dialog, QStringLiteral("d9"), {{"draftText", "mine"}});
             t.peer->sync().scriptPushResults({.kind = Kind::permanent,
                                               .errorCode = QStringLiteral("stale_row_version"),
                                               .errorMessage = QStringLiteral("Changed elsewhere."),
                                               .remoteSnapshot = OrderedJson{{"conversationId", "t-elsewhere"},
                                                                             {"draftText", "theirs"}},
                                               .resolvedRowVersion = 3});
             return row;
         },
         false,
         [](StalePushTest& t) {
             // A copy needs the prompt's task, and neither the library nor the snapshot's
             // t-elsewhere can supply one. The server's snapshot and the local write are therefore
             // both staged.
             const auto entry = t.staged(T::dialog, QStringLiteral("d9"));
             ASSERT_TRUE(entry);
             EXPECT_EQ(parseJson(entry->remoteSnapshotJson)["draftText"], "theirs");
             EXPECT_EQ(entry->remoteRowVersion, 3);
             EXPECT_EQ(parseJson(*entry->localSnapshotJson)["autoForkFallbackRepair"], true);
             EXPECT_TRUE(t.copies().empty());
         }},
    };
    return cases;
}

class StalePushCases : public StalePushTest, public ::testing::WithParamInterface<StaleCase> {};

}  // namespace

// Checks what the two kinds of outcome have in common, then hands over to the case. An arrangement
// may run a pass of its own, so the counts are taken from the push made here.
TEST_P(StalePushCases, ResolveByThemselvesOrWaitForTheUser)
{
    const StaleCase& c = GetParam();
    const QString rowId = c.arrange(*this);
    const LocalSyncPushResult counts = push();
    EXPECT_EQ(counts.sentCount, 1);
    // A conflict is counted once, either as handled or as a permanent failure, so a caller can
    // tell from the counts whether the user is needed.
    EXPECT_EQ(counts.autoHandledConflictCount, c.resolved ? 1 : 0);
    EXPECT_EQ(counts.permanentFailureCount, c.resolved ? 0 : 1);
    const QString id = QString::fromLatin1(c.entityId);
    const std::optional<EntitySyncMeta> m = meta(c.type, id);
    if (c.resolved) {
        // The row's id comes from arrange, so this holds even where a settled conflict queues
        // another row for the same entity.
        EXPECT_FALSE(row(rowId)) << "settled";
        EXPECT_FALSE(staged(c.type, id));
        // None at all once the server's deletion purged the entity.
        EXPECT_FALSE(m && m->lastConflictCode);
    } else {
        // For a conflict kept for the user the metadata must exist, since the checks below read
        // it; the settled branch allows for its absence.
        ASSERT_TRUE(m);
        ASSERT_TRUE(row(rowId)) << "the local write is kept";
        EXPECT_EQ(row(rowId)->status, Status::failed);
        EXPECT_EQ(row(rowId)->lastErrorCode, QStringLiteral("stale_row_version"));
        EXPECT_TRUE(staged(c.type, id));
        EXPECT_TRUE(m->dirty);
        EXPECT_EQ(m->lastConflictCode, QStringLiteral("stale_row_version"));
    }
    c.check(*this);
}

INSTANTIATE_TEST_SUITE_P(StaleWrites, StalePushCases, ::testing::ValuesIn(staleCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A second edit is recorded while the first, already stale, is in flight. Settling the first takes
// the server's content, and the second must then build on that state, or it would be refused in
// turn although it touches another field.
TEST_F(StalePushTest, RowsWaitingBehindAStaleSnippetEditAreBasedOnTheServersVersion)
{
    elsewhere("snippet", "s1", "update", {{"content", "theirs"}});
    recordUpdate(SyncEntityType::snippet, QStringLiteral("s1"), {{"content", "mine"}});
    peer->scriptFault("POST", pushPath, {.lateMs = 5'000, .realAnswer = true});
    const auto inFlight = startPush();
    // SetUp made the first push request, so the second is the stale edit. The title is changed
    // only after it has left, which gives that change a row of its own.
    ASSERT_TRUE(processEventsUntil([&] { return pushRequests() == 2; }));
    const QString waiting = recordUpdate(SyncEntityType::snippet, QStringLiteral("s1"), {{"title", "Hello"}});
    timers->advance(5'000);
    ASSERT_TRUE(processEventsUntil([&] { return inFlight->done; }));
    ASSERT_FALSE(inFlight->error);
    EXPECT_EQ(inFlight->result->autoHandledConflictCount, 1);

    ASSERT_TRUE(row(waiting));
    EXPECT_EQ(row(waiting)->status, Status::queued);
    // Recorded when the library knew version 1, and moved to 2 when the stale edit was settled
    // with the server's state.
    EXPECT_EQ(row(waiting)->baseRowVersion, 2);
    const auto m = meta(SyncEntityType::snippet, QStringLiteral("s1"));
    // Taking over the server's state must not mark the snippet clean, as the title still waits.
    // The metadata has to point at the waiting row and no longer at the settled one.
    EXPECT_TRUE(m->dirty);
    EXPECT_EQ(m->lastQueuedMutationId, waiting);
    EXPECT_EQ(m->lastKnownServerRowVersion, 2);
    EXPECT_EQ(push(), (LocalSyncPushResult{1, 1, 1, 0, 0, 0, 0})) << "the later edit is no longer stale";
    // The title edit went through on the peer, so settling the conflict over the content did not
    // cost the user the later change.
    EXPECT_EQ(peer->sync().entity(accountId, QStringLiteral("snippet"), QStringLiteral("s1"))->snapshot["title"],
              "Hello");
}
