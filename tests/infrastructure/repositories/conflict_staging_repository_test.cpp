/*
 * Checks how staged sync conflicts are stored, reopened and refused. Both tests build a request
 * with one helper, change the fields under test and stage it through a repository that stamps
 * entries from the fixture's settable clock. They then read back by entry id or through the
 * unresolved list, so the checks see stored state.
 */
#include "core/utils/json.h"
#include "infrastructure/repositories/sync/conflict_staging_repository.h"
#include "repository_test_fixture.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

class ConflictStagingRepositoryTest : public RepositoryTest {
protected:
    void SetUp() override
    {
        RepositoryTest::SetUp();
        repository = std::make_unique<ConflictStagingRepository>(*db, clock);
    }

    // Gives a valid request in which only the two ids vary; tests override single fields on the
    // returned copy.
    static ConflictStagingRequest request(const QString& id, const QString& entityId)
    {
        return {.entryId = id,
                .accountId = QStringLiteral("acct"),
                .conflictKind = ConflictKind::staleWrite,
                .entityType = SyncEntityType::conversation,
                .entityId = entityId,
                .remoteRowVersion = 4,
                .remoteSnapshotJson = QStringLiteral(R"({"id":"t1","title":"Remote"})"),
                .localSnapshotJson = QStringLiteral(R"({"autoForkFallbackRepair":true})")};
    }

    std::unique_ptr<ConflictStagingRepository> repository;
};

}  // namespace

TEST_F(ConflictStagingRepositoryTest, StagingAgainReopensAndKeepsTheFirstDetection)
{
    await(repository->stageConflict(request(QStringLiteral("pull-a"), QStringLiteral("t1"))));
    // pull-a was stamped at the clock's starting 1,000,000. This step makes pull-b the newer one,
    // so the newest-first list puts it ahead.
    clock.setMs(2'000'000);
    await(repository->stageConflict(request(QStringLiteral("pull-b"), QStringLiteral("t2"))));
    EXPECT_EQ(idsOf(await(repository->listUnresolvedConflicts())),
              (QStringList{QStringLiteral("pull-b"), QStringLiteral("pull-a")}));

    await(repository->markResolved(QStringLiteral("pull-a"), 2'500'000));
    EXPECT_EQ(idsOf(await(repository->listUnresolvedConflicts())), QStringList{QStringLiteral("pull-b")});

    // Staging pull-a again at 3,000,000 must not restamp it: had its detection time moved, the
    // last check would list it ahead of pull-b at 2,000,000.
    clock.setMs(3'000'000);
    ConflictStagingRequest again = request(QStringLiteral("pull-a"), QStringLiteral("t1"));
    again.conflictKind = ConflictKind::remoteDeleted;
    again.remoteRowVersion = 7;
    again.localSnapshotJson = std::nullopt;
    await(repository->stageConflict(again));

    const ConflictStagingEntry entry = await(repository->getById(QStringLiteral("pull-a"))).value();
    EXPECT_EQ(entry.detectedAt, 1'000'000);
    EXPECT_EQ(entry.resolvedAt, std::nullopt);
    EXPECT_EQ(entry.conflictKind, ConflictKind::remoteDeleted);
    EXPECT_EQ(entry.remoteRowVersion, 7);
    EXPECT_EQ(entry.localSnapshotJson, std::nullopt);
    EXPECT_EQ(entry.accountId, QStringLiteral("acct"));
    EXPECT_EQ(idsOf(await(repository->listUnresolvedConflicts())),
              (QStringList{QStringLiteral("pull-b"), QStringLiteral("pull-a")}));
}

TEST_F(ConflictStagingRepositoryTest, InvalidSnapshotTextIsRefusedBeforeAnyWrite)
{
    struct Case {
        QString remote;
        std::optional<QString> local;
        const char* label;
    };
    // The second case keeps the remote text valid, so its refusal can only come from the local
    // one. The label must appear in the error, which shows which text was blamed.
    const Case cases[] = {
        {QStringLiteral("{\"id\":"), std::nullopt, "conflict_staging.remote_snapshot_json"},
        {QStringLiteral("{}"), QStringLiteral("not json"), "conflict_staging.local_snapshot_json"},
    };
    for (const Case& c : cases) {
        ConflictStagingRequest bad = request(QStringLiteral("pull-x"), QStringLiteral("t1"));
        bad.remoteSnapshotJson = c.remote;
        bad.localSnapshotJson = c.local;
        try {
            await(repository->stageConflict(bad));
            ADD_FAILURE() << c.label;
        } catch (const JsonFormatError& error) {
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QLatin1String(c.label))) << error.what();
        }
        // A refusal that came after the insert would leave pull-x behind here.
        EXPECT_EQ(await(repository->getById(QStringLiteral("pull-x"))), std::nullopt);
    }
}
