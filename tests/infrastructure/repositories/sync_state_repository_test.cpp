/*
 * Checks the per-account sync_state rows: the narrow updates, which create a missing row first,
 * and the upsert, which starts progress over. Each step writes through the repository and reads
 * the row back by account id. The fixture's clock is set by hand, so created and updated times can
 * be told apart from times passed in by the caller.
 */
#include "infrastructure/repositories/sync/sync_state_repository.h"
#include "repository_test_fixture.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

class SyncStateRepositoryTest : public RepositoryTest {
protected:
    void SetUp() override
    {
        RepositoryTest::SetUp();
        repository = std::make_unique<SyncStateRepository>(*db, clock);
    }

    // For accounts whose row must exist: value() throws when there is none, which fails the test
    // at once.
    SyncState state(const QString& accountId) { return await(repository->getByAccountId(accountId)).value(); }

    std::unique_ptr<SyncStateRepository> repository;
};

}  // namespace

TEST_F(SyncStateRepositoryTest, UpdatesOfAMissingRowCreateItFirst)
{
    EXPECT_EQ(await(repository->getByAccountId(QStringLiteral("a"))), std::nullopt);

    // The watermark is 12 and the last applied commit 10, so this stands for a pull still under
    // way. The successful pull below moves the applied commit to 12 and clears the watermark.
    await(repository->updateCursor(QStringLiteral("a"), 12, 10));
    SyncState a = state(QStringLiteral("a"));
    EXPECT_EQ(a.bootstrapState, SyncBootstrapState::notStarted);
    EXPECT_EQ(a.currentPullWatermarkCommitId, 12);
    EXPECT_EQ(a.lastAppliedCommitId, 10);
    EXPECT_EQ(a.syncGenerationId, std::nullopt);
    EXPECT_EQ(a.createdAt, 1'000'000);

    clock.setMs(2'000'000);
    await(repository->updatePullSuccess(QStringLiteral("a"), 12, 1'500'000));
    a = state(QStringLiteral("a"));
    EXPECT_EQ(a.lastAppliedCommitId, 12);
    EXPECT_EQ(a.currentPullWatermarkCommitId, std::nullopt);
    EXPECT_EQ(a.lastSuccessfulPullAt, 1'500'000);  // the caller's time, not the clock's
    EXPECT_EQ(a.updatedAt, 2'000'000);

    // Called without a state, this stores ready. The new row's last applied commit is null,
    // whereas an upsert starts it at 0.
    await(repository->updateBootstrapState(QStringLiteral("b")));
    EXPECT_EQ(state(QStringLiteral("b")).bootstrapState, SyncBootstrapState::ready);
    EXPECT_EQ(state(QStringLiteral("b")).lastAppliedCommitId, std::nullopt);
}

TEST_F(SyncStateRepositoryTest, UpsertResetsProgressAndKeepsTheGenerationUnlessGiven)
{
    await(repository->upsertSyncState({.accountId = QStringLiteral("a"),
                                       .bootstrapState = SyncBootstrapState::initialSyncPending,
                                       .syncGenerationId = std::optional<QString>(QStringLiteral("gen-1"))}));
    SyncState a = state(QStringLiteral("a"));
    EXPECT_EQ(a.syncGenerationId, QStringLiteral("gen-1"));
    EXPECT_EQ(a.lastAppliedCommitId, 0);
    EXPECT_EQ(a.createdAt, 1'000'000);

    // Fills the progress columns by SQL, so that the upsert has something to reset.
    exec(QStringLiteral("UPDATE sync_state SET last_applied_commit_id = 9, current_pull_watermark_commit_id = 11, "
                        "last_successful_push_at = 5, last_successful_pull_at = 6, backoff_until = 7"));
    clock.setMs(3'000'000);
    // The generation is left out, which keeps gen-1; createdAt also survives, while updatedAt
    // moves to 3'000'000.
    await(repository->upsertSyncState(
        {.accountId = QStringLiteral("a"), .bootstrapState = SyncBootstrapState::initialSyncInProgress}));
    a = state(QStringLiteral("a"));
    EXPECT_EQ(a.syncGenerationId, QStringLiteral("gen-1"));
    EXPECT_EQ(a.bootstrapState, SyncBootstrapState::initialSyncInProgress);
    EXPECT_EQ(a.lastAppliedCommitId, 0);
    EXPECT_EQ(a.currentPullWatermarkCommitId, std::nullopt);
    EXPECT_EQ(a.lastSuccessfulPushAt, std::nullopt);
    EXPECT_EQ(a.lastSuccessfulPullAt, std::nullopt);
    EXPECT_EQ(a.backoffUntil, std::nullopt);
    EXPECT_EQ(a.createdAt, 1'000'000);
    EXPECT_EQ(a.updatedAt, 3'000'000);

    // A generation given as NULL clears it; a new row without one gets NULL.
    await(repository->upsertSyncState({.accountId = QStringLiteral("a"),
                                       .bootstrapState = SyncBootstrapState::ready,
                                       .syncGenerationId = std::optional<QString>()}));
    EXPECT_EQ(state(QStringLiteral("a")).syncGenerationId, std::nullopt);
    await(repository->upsertSyncState({.accountId = QStringLiteral("b")}));
    EXPECT_EQ(state(QStringLiteral("b")).syncGenerationId, std::nullopt);
    EXPECT_EQ(state(QStringLiteral("b")).createdAt, 3'000'000);
}
