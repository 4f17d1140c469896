/*
 * Checks the outbox of pending mutations: which rows are ready, how their status moves, how a
 * finished mutation releases its dependents, when sync should wake up, and when watched queries
 * emit. Tests seed rows through add, change them with the repository's static methods inside a
 * transaction, then read them back with row or ready. Times are plain numbers or the fixture's
 * clock, so boundaries can be tested to the millisecond. Several tests build up rows or
 * transitions step by step, so the order of their statements matters.
 */
#include "infrastructure/repositories/sync/pending_mutation_repository.h"
#include "repository_test_fixture.h"

#include <gtest/gtest.h>

using namespace corvane;
using corvane::testing::await;
using Op = PendingMutationOperation;
using Status = PendingMutationStatus;

namespace {

class PendingMutationRepositoryTest : public corvane::testing::RepositoryTest {
protected:
    void SetUp() override
    {
        RepositoryTest::SetUp();
        // Needs the database from the base SetUp, so it cannot move above that call. Only the
        // watch methods use this object; the other calls are static.
        repository = std::make_unique<PendingMutationRepository>(*db);
    }

    // Enqueues a row and then forces its status, retry time and update time.
    void add(const QString& id, Op operation, Status status, std::optional<qint64> retryAfterAt = std::nullopt,
             std::optional<qint64> updatedAt = std::nullopt, const std::optional<QString>& dependency = std::nullopt,
             std::optional<qint64> base = std::nullopt)
    {
        // Enqueue and update share one transaction, so no other reader sees the row before its
        // status is forced. Capturing by reference works because await returns after the
        // transaction has ended.
        await(db->transaction([&](SqlConnection& c) {
            // Each row gets its own entity, "e-" plus its id, so rows added by one test never
            // concern the same entity.
            PendingMutationRepository::enqueueMutationInCurrentTransaction(
                c, context(), {.clientMutationId = id,
                               .entityType = SyncEntityType::conversation,
                               .entityId = QStringLiteral("e-") + id,
                               .operation = operation,
                               .changedFieldsJson = QStringLiteral("{}"),
                               .baseRowVersion = base,
                               .dependencyMutationId = dependency});
            // A null retry time is written as null, while a null update time keeps the one set by
            // the enqueue, through COALESCE. Setting the status directly lets a test start from
            // any state without walking through the transitions.
            c.execute(QStringLiteral("UPDATE pending_mutations SET status = ?, retry_after_at = ?, "
                                     "updated_at = COALESCE(?, updated_at) WHERE client_mutation_id = ?"),
                      {toName(status), sqlInteger(retryAfterAt), sqlInteger(updatedAt), id},
                      {QStringLiteral("pending_mutations")});
        }));
    }

    // Returns ids in the order the repository lists them, so callers check order as well as
    // membership. The default limit of 100 is far above the number of rows added here.
    QStringList ready(qint64 now, bool ignoreRetryAfter, int limit = 100)
    {
        const auto rows = await(db->execute([=](SqlConnection& c) {
            return PendingMutationRepository::listReadyForProcessing(
                c, {.now = now,
                    .staleProcessingBefore = now - PendingMutationRepository::staleProcessingMs,
                    .ignoreRetryAfter = ignoreRetryAfter,
                    .limit = limit});
        }));
        QStringList ids;
        for (const PendingMutation& row : rows) {
            ids << row.clientMutationId;
        }
        return ids;
    }

    // Dereferences the result unchecked, so the id must belong to an existing row. Do not use it
    // for a mutation that has been completed.
    PendingMutation row(const QString& id)
    {
        return *await(db->execute([id](SqlConnection& c) { return PendingMutationRepository::getById(c, id); }));
    }

    std::unique_ptr<PendingMutationRepository> repository;
};

TEST_F(PendingMutationRepositoryTest, ReadyRowsFollowRetryTimesAndTheStaleProcessingRule)
{
    const qint64 now = 10'000'000;
    add(QStringLiteral("queued"), Op::update, Status::queued);
    // The retry time is inclusive: a row due exactly at now is ready, one due a millisecond later
    // is not.
    add(QStringLiteral("retry-due"), Op::update, Status::retryScheduled, now);
    add(QStringLiteral("retry-later"), Op::update, Status::retryScheduled, now + 1);
    // A scheduled retry without a time does not wait; it counts as due.
    add(QStringLiteral("retry-untimed"), Op::update, Status::retryScheduled);
    // The cutoff is now minus 120,000, that is 9,880,000, and is inclusive too. This row sits on
    // it and is taken up again; the next one, at 9,880,001, is still considered in progress.
    add(QStringLiteral("stale"), Op::update, Status::processing, std::nullopt, now - 120'000);
    add(QStringLiteral("recent"), Op::update, Status::processing, std::nullopt, now - 119'999);
    // Its dependency names no existing row, yet it stays blocked: a missing dependency does not
    // release it.
    add(QStringLiteral("blocked"), Op::update, Status::blocked, std::nullopt, std::nullopt, QStringLiteral("gone"));
    add(QStringLiteral("failed"), Op::update, Status::failed);

    EXPECT_EQ(ready(now, false), (QStringList{"queued", "retry-due", "retry-untimed", "stale"}));
    // Ignoring retry times adds just retry-later. Recent, blocked and failed rows stay out.
    EXPECT_EQ(ready(now, true), (QStringList{"queued", "retry-due", "retry-later", "retry-untimed", "stale"}));
    // The limit cuts the ordered list, so the first two rows remain.
    EXPECT_EQ(ready(now, true, 2), (QStringList{"queued", "retry-due"}));
    EXPECT_TRUE(await(db->execute([=](SqlConnection& c) {
        return PendingMutationRepository::hasReadyForProcessing(c, now, now - 120'000);
    })));
}

TEST_F(PendingMutationRepositoryTest, PushTransitionsCountAttemptsAndSetErrors)
{
    add(QStringLiteral("m"), Op::update, Status::retryScheduled, 5);
    // Moves the clock past the time of the insert, so the updatedAt check below can tell a new
    // stamp from the old one.
    clock.advanceMs(10);
    await(db->transaction([&](SqlConnection& c) {
        PendingMutationRepository::markProcessing(c, context(), QStringLiteral("m"));
        // An unknown id must pass quietly: an error here would undo the change to "m" in the same
        // transaction.
        PendingMutationRepository::markProcessing(c, context(), QStringLiteral("missing"));
    }));
    PendingMutation m = row(QStringLiteral("m"));
    EXPECT_EQ(m.status, Status::processing);
    // The attempt is counted when processing starts. Scheduling the retry afterwards leaves it at
    // 1.
    EXPECT_EQ(m.attemptCount, 1);
    // The retry time of 5 that add set is cleared as soon as the row is taken up.
    EXPECT_EQ(m.retryAfterAt, std::nullopt);
    EXPECT_EQ(m.updatedAt, clock.nowMs());

    await(db->transaction([&](SqlConnection& c) {
        // 900 is stored as the retry time itself; it is not added to the clock.
        PendingMutationRepository::scheduleRetry(c, context(), QStringLiteral("m"), QStringLiteral("http_503"), QStringLiteral("busy"), 900);
    }));
    m = row(QStringLiteral("m"));
    EXPECT_EQ(m.status, Status::retryScheduled);
    EXPECT_EQ(m.retryAfterAt, 900);
    EXPECT_EQ(m.lastErrorCode, QStringLiteral("http_503"));
    EXPECT_EQ(m.attemptCount, 1);

    await(db->transaction([&](SqlConnection& c) {
        // Passing no code and no message clears the earlier http_503, and queueing clears the
        // retry time as well.
        PendingMutationRepository::markQueued(c, context(), QStringLiteral("m"), std::nullopt, std::nullopt);
    }));
    m = row(QStringLiteral("m"));
    EXPECT_EQ(m.status, Status::queued);
    EXPECT_EQ(m.retryAfterAt, std::nullopt);
    EXPECT_EQ(m.lastErrorCode, std::nullopt);

    await(db->transaction([&](SqlConnection& c) {
        PendingMutationRepository::markFailed(c, context(), QStringLiteral("m"), QStringLiteral("rejected"), QStringLiteral("no"));
    }));
    EXPECT_EQ(row(QStringLiteral("m")).status, Status::failed);
    EXPECT_EQ(await(db->execute(&PendingMutationRepository::countFailedMutations)), 1);
}

TEST_F(PendingMutationRepositoryTest, CompletionHandsTheResolvedVersionToItsDependents)
{
    // Four blocked rows follow: three wait for this one and differ in operation or base version,
    // and one waits for another mutation.
    add(QStringLiteral("create"), Op::create, Status::processing);
    add(QStringLiteral("update"), Op::update, Status::blocked, std::nullopt, std::nullopt, QStringLiteral("create"));
    add(QStringLiteral("dialog"), Op::create, Status::blocked, std::nullopt, std::nullopt, QStringLiteral("create"));
    add(QStringLiteral("based"), Op::update, Status::blocked, std::nullopt, std::nullopt, QStringLiteral("create"), 3);
    add(QStringLiteral("other"), Op::update, Status::blocked, std::nullopt, std::nullopt, QStringLiteral("elsewhere"));

    await(db->transaction([&](SqlConnection& c) {
        // Completion removes the row, leaving 4 of the 5 in the outbox, and passes version 7 on to
        // the rows that waited for it.
        PendingMutationRepository::completeMutationInCurrentTransaction(c, context(), QStringLiteral("create"), 7);
    }));
    EXPECT_EQ(outbox().size(), 4u);
    const PendingMutation update = row(QStringLiteral("update"));
    EXPECT_EQ(update.status, Status::queued);
    // An update without a base takes over the resolved version, and its link to the finished
    // mutation is dropped.
    EXPECT_EQ(update.baseRowVersion, 7);
    EXPECT_EQ(update.dependencyMutationId, std::nullopt);
    // A create is queued too but takes no base version.
    EXPECT_EQ(row(QStringLiteral("dialog")).baseRowVersion, std::nullopt);
    EXPECT_EQ(row(QStringLiteral("dialog")).status, Status::queued);
    // A base that was already set wins over the resolved one: 3 stays, not 7.
    EXPECT_EQ(row(QStringLiteral("based")).baseRowVersion, 3);
    EXPECT_EQ(row(QStringLiteral("other")).status, Status::blocked);
}

TEST_F(PendingMutationRepositoryTest, ADependentNeedingABaseFailsWhenNoneWasResolved)
{
    // Its own base of 2 must not be handed on as a substitute for the resolved version.
    add(QStringLiteral("first"), Op::update, Status::processing, std::nullopt, std::nullopt, std::nullopt, 2);
    add(QStringLiteral("second"), Op::update, Status::blocked, std::nullopt, std::nullopt, QStringLiteral("first"));
    // Calls the unblocking step directly with no version, so the first mutation itself is not
    // completed.
    const int changed = await(db->transaction([&](SqlConnection& c) {
        return PendingMutationRepository::unblockDependentMutations(c, context(), QStringLiteral("first"), std::nullopt);
    }));
    // The count covers dependents that were changed, including one that ended up failed rather
    // than queued.
    EXPECT_EQ(changed, 1);
    const PendingMutation second = row(QStringLiteral("second"));
    EXPECT_EQ(second.status, Status::failed);
    // Unlike a released row, a failed one keeps its link to the dependency.
    EXPECT_EQ(second.dependencyMutationId, QStringLiteral("first"));
    EXPECT_EQ(second.lastErrorCode, QStringLiteral("missing_dependency_base_row_version"));
    EXPECT_EQ(
        second.lastErrorMessage,
        QStringLiteral("Dependent mutation cannot be pushed without the row version resolved by its dependency."));
}

TEST_F(PendingMutationRepositoryTest, PayloadRewritesFollowTheDependencyRule)
{
    using Dependency = MutationDependency;
    // The first fields describe the row and the rewrite; those from status onwards are what the
    // row must hold afterwards.
    struct Case {
        const char* name;
        Op newOperation;
        std::optional<qint64> base;
        // Three states: absent leaves the dependency alone, an id sets it, and an empty optional
        // removes it.
        Dependency dependency;
        Status status;
        std::optional<qint64> retryAfterAt;
        std::optional<QString> dependencyId;
        std::optional<QString> errorCode;
    };
    // Each row starts with this dependency, so keeping, replacing and removing it give different
    // results.
    const std::optional<QString> kept = QStringLiteral("earlier");
    const std::optional<QString> kMissing = QStringLiteral("missing_dependency_base_row_version");
    // When the dependency is removed, the new operation decides whether a base is needed. Rows
    // start as updates: rewritten to a delete without a base, one fails; rewritten to a create, it
    // is queued. Removal also clears the retry time of 500, while the absent and id cases keep it.
    const std::vector<Case> cases = {
        {"absent keeps status, retry time and dependency", Op::update, std::nullopt, Dependency::absent(),
         Status::retryScheduled, 500, kept, std::nullopt},
        {"an id blocks and keeps the retry time", Op::update, 3, std::optional<QString>(QStringLiteral("dep")),
         Status::blocked, 500, QStringLiteral("dep"), std::nullopt},
        {"none queues a row that has its base", Op::update, 3, std::optional<QString>(), Status::queued,
         std::nullopt, std::nullopt, std::nullopt},
        {"none fails a row that needs a base", Op::deleteEntity, std::nullopt, std::optional<QString>(),
         Status::failed, std::nullopt, std::nullopt, kMissing},
        {"none queues a create without a base", Op::create, std::nullopt, std::optional<QString>(), Status::queued,
         std::nullopt, std::nullopt, std::nullopt},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database, so each gets its own row, m1 to m5.
        const QString id = QStringLiteral("m%1").arg(++index);
        add(id, Op::update, Status::retryScheduled, 500, std::nullopt, kept, c.base);
        // Plants an old error so the test can see it cleared; otherwise an untouched null would
        // pass for the cases that expect none.
        exec(QStringLiteral("UPDATE pending_mutations SET last_error_code = 'old', last_error_message = 'old' "
                            "WHERE client_mutation_id = ?"),
             {id});
        clock.advanceMs(10);
        await(db->transaction([&](SqlConnection& connection) {
            PendingMutationRepository::updateMutationPayloadInCurrentTransaction(
                connection, context(),
                {.clientMutationId = id,
                 .operation = c.newOperation,
                 .changedFieldsJson = QStringLiteral(R"({"k":1})"),
                 .dependency = c.dependency});
        }));
        const PendingMutation m = row(id);
        EXPECT_EQ(m.operation, c.newOperation);
        EXPECT_EQ(m.changedFieldsJson, QStringLiteral(R"({"k":1})"));
        EXPECT_EQ(m.updatedAt, clock.nowMs());
        EXPECT_EQ(m.status, c.status);
        EXPECT_EQ(m.retryAfterAt, c.retryAfterAt);
        EXPECT_EQ(m.dependencyMutationId, c.dependencyId);
        EXPECT_EQ(m.lastErrorCode, c.errorCode);
        // Code and message go together: both are set on failure, both are null otherwise.
        EXPECT_EQ(m.lastErrorMessage,
                  c.errorCode ? std::optional<QString>(QStringLiteral("Dependent mutation cannot be pushed without "
                                                                      "the row version resolved by its dependency."))
                              : std::nullopt);
    }
}

TEST_F(PendingMutationRepositoryTest, WakeUpTimeComesFromRetriesAndProcessingRowsOnly)
{
    // The rows below add up, so each expected value is the earliest over everything added so far.
    const auto wakeUp = [&](qint64 now) {
        return await(db->execute(
            [now](SqlConnection& c) { return PendingMutationRepository::earliestAutoSyncWakeUpAt(c, now); }));
    };
    add(QStringLiteral("queued"), Op::update, Status::queued);
    // A queued row sets no wake-up time of its own.
    EXPECT_EQ(wakeUp(500), std::nullopt);
    add(QStringLiteral("processing"), Op::update, Status::processing, std::nullopt, 1'000);
    // A processing row turns stale 120,000 after its last update: 1,000 + 120,000 = 121,000.
    EXPECT_EQ(wakeUp(500), 121'000);
    add(QStringLiteral("retry"), Op::update, Status::retryScheduled, 50'000);
    // The retry at 50,000 comes before 121,000, so the earlier time wins.
    EXPECT_EQ(wakeUp(500), 50'000);
    add(QStringLiteral("untimed"), Op::update, Status::retryScheduled);
    // A retry without a time is due at once, which gives now itself, 500.
    EXPECT_EQ(wakeUp(500), 500);
}

TEST_F(PendingMutationRepositoryTest, ActivityStreamsDropWritesThatChangeNothingTheyShow)
{
    auto activity = repository->watchPendingOutboxActivity();
    auto count = repository->watchPendingOutboxMutationCount();
    int activityEmissions = 0;
    int countEmissions = 0;
    QObject::connect(activity.get(), &WatchedQueryBase::changed, [&] { ++activityEmissions; });
    QObject::connect(count.get(), &WatchedQueryBase::changed, [&] { ++countEmissions; });
    // Lets the first results arrive before counting, so they are not mistaken for reactions to
    // later writes.
    settle();
    ASSERT_EQ(activityEmissions, 1);
    EXPECT_EQ(activity->value(), PendingOutboxActivitySignal{});
    EXPECT_EQ(count->value(), 0);

    add(QStringLiteral("a"), Op::update, Status::queued);
    // Depends on "a", so it counts as pending but in neither of the unblocked counts.
    add(QStringLiteral("b"), Op::update, Status::retryScheduled, std::nullopt, std::nullopt, QStringLiteral("a"));
    add(QStringLiteral("c"), Op::update, Status::processing, std::nullopt, 40);
    add(QStringLiteral("f"), Op::update, Status::failed);
    settle();
    PendingOutboxActivitySignal expected;
    // Rows a, b and c count; the failed one does not. It was enqueued last, yet the highest
    // sequence stays 3, so failed rows are left out there as well. Fields not set here must keep
    // their defaults.
    expected.pendingOutboxCount = 3;
    expected.highestLocalEnqueueSeq = 3;
    expected.unblockedQueuedCount = 1;
    expected.unblockedProcessingCount = 1;
    expected.earliestProcessingUpdatedAt = 40;
    EXPECT_EQ(activity->value(), expected);
    EXPECT_EQ(count->value(), 3);
    // Takes a baseline rather than a fixed number, because this test does not say how many
    // emissions the four adds cause.
    const int activityBefore = activityEmissions;
    const int countBefore = countEmissions;

    // Two payload rewrites of a queued row leave every value as it was.
    for (const char* fields : {R"({"title":"x"})", R"({"title":"y"})"}) {
        // Each rewrite is its own transaction, giving the streams two separate chances to emit
        // needlessly.
        await(db->transaction([&](SqlConnection& c) {
            PendingMutationRepository::updateMutationPayloadInCurrentTransaction(
                c, context(),
                {.clientMutationId = QStringLiteral("a"),
                 .operation = Op::update,
                 .changedFieldsJson = QString::fromLatin1(fields),
                 .dependency = MutationDependency::absent()});
        }));
    }
    // Gives an unwanted emission time to arrive; without this wait the checks could pass too
    // early.
    settle();
    EXPECT_EQ(activityEmissions, activityBefore);
    EXPECT_EQ(countEmissions, countBefore);
    // Shows that the rewrites did reach the table, so the silence is not due to writes that never
    // happened.
    EXPECT_EQ(row(QStringLiteral("a")).changedFieldsJson, QStringLiteral(R"({"title":"y"})"));
}

}  // namespace
