// The run after a reload that follows a backup import, through the real
// storage and workspace scopes against the test peer: it re-seeds the cloud
// once after the first frame and holds the start-up and resume syncs until
// then; offline it stays pending, and a later run that finishes the reset
// releases them; a reload without a marker releases them at once.
#include "app/workspace_scope.h"
#include "application/sync_orchestration/foreground_pull_lifecycle_bridge.h"
#include "application/sync_orchestration/post_import_restore_reset_trigger.h"
#include "application/sync_orchestration/sync_orchestrator.h"
#include "infrastructure/backup/restore_reset_marker_store.h"
#include "infrastructure/repositories/project_repository.h"
#include "support/cloud_peer/cloud_peer_sync.h"
#include "account_fixture.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

class PostImportTriggerTest : public AccountFixture {
protected:
    PostImportTriggerTest()
    {
        open();
        signIn();
    }
    ~PostImportTriggerTest() override { workspace.reset(); }

    // The workspace of the reload with this generation.
    void openWorkspace(int generation)
    {
        workspace.reset();
        workspace = std::make_unique<WorkspaceScope>(*storage);
        workspace->setPostImportResetGeneration(generation);
        bridge = workspace->foregroundPullLifecycleBridge();
        trigger = workspace->postImportRestoreResetTrigger();
    }
    void importedMarker()
    {
        storage->restoreResetMarkerStore().write({.restoreResetRequired = true,
                                                  .clientRestoreId = QStringLiteral("imported"),
                                                  .phase = QStringLiteral("LOCAL_REPLACED_BACKEND_RESET_REQUIRED")});
    }
    // The frame is drawn; the scheduled run goes as far as it can.
    void firstFrame()
    {
        trigger->frames().runPending();
        ASSERT_TRUE(processEventsUntil([&] { return !trigger->isRunning(); }));
        for (int i = 0; i < 5; ++i) {
            processEventsUntil([] { return false; }, 10);
        }
    }
    int restoreStarts() { return peer.sync().restoreStartCount(); }

    std::unique_ptr<WorkspaceScope> workspace;
    ForegroundPullLifecycleBridge* bridge = nullptr;
    PostImportRestoreResetTrigger* trigger = nullptr;
};

TEST_F(PostImportTriggerTest, AfterAnImportTheCloudIsReseededOnceAndOnlyThenTheBridgeRuns)
{
    await(WorkspaceScope(*storage).projectRepository().createProject(QStringLiteral("Imported")));
    importedMarker();
    openWorkspace(1);
    ASSERT_TRUE(bridge && trigger);
    EXPECT_TRUE(trigger->isPending());
    EXPECT_FALSE(bridge->isEnabled()) << "no start-up sync before the reset";

    firstFrame();
    EXPECT_EQ(restoreStarts(), 1);
    EXPECT_FALSE(storage->restoreResetMarkerStore().read().has_value());
    EXPECT_FALSE(trigger->isPending());
    EXPECT_TRUE(bridge->isEnabled());
    trigger->schedule();
    trigger->frames().runPending();
    EXPECT_EQ(restoreStarts(), 1) << "one attempt per reload";
}

TEST_F(PostImportTriggerTest, OfflineTheTriggerStaysPendingUntilALaterRunFinishesTheReset)
{
    await(WorkspaceScope(*storage).projectRepository().createProject(QStringLiteral("Imported offline")));
    importedMarker();
    peer.scriptFault("GET", QStringLiteral("/api/v1/sync/state"), {.count = 1, .status = 503});
    openWorkspace(2);
    firstFrame();
    EXPECT_TRUE(trigger->isPending());
    EXPECT_FALSE(bridge->isEnabled());
    EXPECT_TRUE(storage->restoreResetMarkerStore().read().has_value());

    // "Sync now" later finishes the import's reset: the bridge is released.
    const SyncOrchestratorRunResult manual = await(storage->syncRunner()({.trigger = SyncOrchestratorTrigger::manualSync}));
    EXPECT_EQ(manual.disposition, SyncOrchestratorResultDisposition::promotedLocalLibrary);
    ASSERT_TRUE(processEventsUntil([&] { return !trigger->isPending(); }));
    EXPECT_TRUE(bridge->isEnabled());
}

TEST_F(PostImportTriggerTest, AReloadWithoutAMarkerReleasesTheBridgeAtOnceAndTheFirstStartHoldsNothing)
{
    openWorkspace(0);
    EXPECT_FALSE(trigger->isPending());
    EXPECT_TRUE(bridge->isEnabled());
    EXPECT_EQ(trigger->frames().pendingCount(), 0) << "no run at start";

    openWorkspace(3);
    EXPECT_TRUE(trigger->isPending());
    firstFrame();
    EXPECT_FALSE(trigger->isPending());
    EXPECT_TRUE(bridge->isEnabled());
    EXPECT_EQ(restoreStarts(), 0);
}

}  // namespace
