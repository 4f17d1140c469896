// The pull coordinator over the storage scope's real pull pass and the
// test peer: callers that arrive during a pull share one more full pull
// after it, so a change made meanwhile reaches all of them, and no caller
// starts a pull of its own.
#include "account_fixture.h"
#include "application/sync_orchestration/foreground_sync_coordinators.h"
#include "application/sync_orchestration/sync_orchestrator.h"
#include "infrastructure/network/api_endpoints.h"
#include "support/cloud_peer/cloud_peer_sync.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

class ForegroundPullCoordinatorTest : public AccountFixture {
protected:
    ForegroundPullCoordinatorTest() { open(); }
    int pulls() const
    {
        const QString path = configuredSyncPullUri(peer.endpointSettings())->path();
        int count = 0;
        for (const PeerRequest& request : peer.requests()) {
            count += request.path == path ? 1 : 0;
        }
        return count;
    }
    void makeCloudProject(const QString& id)
    {
        peer.sync().applyAsDevice(peer.account(QString::fromLatin1(kEmail))->accountId,
                                  {.deviceId = QStringLiteral("device-elsewhere"),
                                   .entityType = QStringLiteral("project"),
                                   .entityId = id,
                                   .operation = QStringLiteral("create"),
                                   .changedFields = {{"name", id.toStdString()}, {"createdAt", 1}, {"updatedAt", 2}}});
    }
};

TEST_F(ForegroundPullCoordinatorTest, CallersDuringAPullShareOneMorePullAfterIt)
{
    signIn();
    ASSERT_EQ(await(storage->syncOrchestrator().run({.trigger = SyncOrchestratorTrigger::postAuth})).disposition,
              SyncOrchestratorResultDisposition::noOp);
    const int before = pulls();
    ForegroundSyncPullCoordinator& coordinator = storage->foregroundSyncPullCoordinator();

    // The first pull's answer is held back; the project arrives after it was read.
    peer.scriptFault("POST", configuredSyncPullUri(peer.endpointSettings())->path(),
                     {.lateMs = 1'000, .realAnswer = true});
    std::vector<std::optional<ForegroundSyncPullOutcome>> outcomes(3);
    coordinator.pullNowIfConfigured(SyncPullTrigger::manual).then([&](ForegroundSyncPullOutcome o) { outcomes[0] = o; });
    ASSERT_TRUE(processEventsUntil([&] { return pulls() == before + 1; }));
    makeCloudProject(QStringLiteral("Garden"));
    coordinator.pullNowIfConfigured(SyncPullTrigger::startup).then([&](ForegroundSyncPullOutcome o) { outcomes[1] = o; });
    coordinator.pullNowIfConfigured(SyncPullTrigger::resume).then([&](ForegroundSyncPullOutcome o) { outcomes[2] = o; });
    timers.advance(1'000);
    ASSERT_TRUE(processEventsUntil([&] { return outcomes[0] && outcomes[1] && outcomes[2]; }));

    EXPECT_EQ(pulls(), before + 2) << "the two late callers folded into one more pull";
    for (const auto& outcome : outcomes) {
        EXPECT_EQ(outcome->disposition, ForegroundSyncPullDisposition::pulled);
        ASSERT_TRUE(outcome->result.has_value());
        EXPECT_EQ(outcome->result->appliedCount, 1) << "everyone gets the last pull, which brought the project";
    }

    // Done: the next call starts afresh.
    EXPECT_EQ(await(coordinator.pullNowIfConfigured(SyncPullTrigger::manual)).result->appliedCount, 0);
    EXPECT_EQ(pulls(), before + 3);
}

}  // namespace
