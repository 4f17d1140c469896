// Two installations on one account after one of them re-seeded the cloud
// (as a backup import does): the other's next sync needs recovery, and
// either way out ("Replace this device from cloud", or "Use this device as
// cloud" after which the first recovers in turn) ends with both libraries
// and the peer equal.
#include "app/workspace_scope.h"
#include "application/sync_orchestration/sync_orchestrator.h"
#include "infrastructure/backup/restore_reset_marker_store.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/repositories/project_repository.h"
#include "support/cloud_peer/cloud_peer_sync.h"
#include "support/sync_devices_fixture.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <set>

using namespace corvane;
using namespace corvane::testing;

namespace {

using D = SyncOrchestratorResultDisposition;

// Drives two devices against one peer and compares what they hold as sets of project names.
// sharedThenReseededByLaptop() brings both to the same fork, with the desktop stopped at
// needsSyncRecovery, and a test then picks one resolution action. libraryOf() and peerLibrary()
// read the databases and the peer directly, so a result does not rest on the returned disposition
// alone. The steps depend on their order, because a run's outcome follows from what earlier runs
// left behind.
class RestoreTwoDevices : public SyncDevicesTest {
protected:
    // A failed run is recorded with its error message but does not stop the test, so the caller's
    // own check of the disposition still happens.
    D run(SyncDevice& device, SyncOrchestratorTrigger trigger,
          std::optional<SyncOrchestratorResolutionAction> action = std::nullopt)
    {
        const SyncOrchestratorRequest request{.trigger = trigger, .resolutionAction = action};
        const SyncOrchestratorRunResult result = await(device.storage().syncOrchestrator().run(request));
        EXPECT_TRUE(result.disposition != D::failed) << result.errorMessage().toStdString();
        return result.disposition;
    }
    void addProject(SyncDevice& device, const QString& name)
    {
        WorkspaceScope workspace(device.storage());
        await(workspace.projectRepository().createProject(name));
    }
    std::set<std::string> libraryOf(SyncDevice& device)
    {
        auto read = [](SqlConnection& c) {
            std::set<std::string> names;
            for (const SqlRow& row : c.select(QStringLiteral(
                     "SELECT name FROM projects WHERE archived_at IS NULL AND is_default_no_project = 0"))) {
                names.insert(row.text(QStringLiteral("name")).toStdString());
            }
            return names;
        };
        return await(device.storage().database().execute(read));
    }
    std::set<std::string> peerLibrary()
    {
        std::set<std::string> names;
        for (const auto& [key, entity] : peer.sync().account(accountId()).entities) {
            // Deleted entities stay in the map with their deletion time set, so they have to be
            // skipped here.
            if (!entity.deletedAtMs && key.first == QLatin1String("project")) {
                names.insert(entity.snapshot["name"].get<std::string>());
            }
        }
        return names;
    }
    // What a backup import leaves for the next run: re-seed the cloud from here.
    void reseedFrom(SyncDevice& device, const QString& id)
    {
        RestoreResetMarker marker;
        marker.clientRestoreId = id;
        marker.phase = QStringLiteral("LOCAL_REPLACED_BACKEND_RESET_REQUIRED");
        // The marker must be stored before the run below, which is expected to promote this
        // device's library because of it.
        device.storage().restoreResetMarkerStore().write(marker);
        EXPECT_EQ(run(device, SyncOrchestratorTrigger::postImportRestoreReset), D::promotedLocalLibrary);
    }
    // Both devices signed in and synced on one library, then the laptop re-seeds the cloud with more in it.
    void sharedThenReseededByLaptop()
    {
        laptop.signIn(kEmail, kPassword);
        addProject(laptop, QStringLiteral("Shared"));
        // The laptop's run comes first so that the desktop, signing in afterwards, finds a library
        // in the cloud to pull.
        ASSERT_EQ(run(laptop, SyncOrchestratorTrigger::postAuth), D::promotedLocalLibrary);
        desktop.signIn(kEmail, kPassword);
        ASSERT_EQ(run(desktop, SyncOrchestratorTrigger::postAuth), D::pulledCloudLibrary);
        addProject(laptop, QStringLiteral("Only in the import"));
        reseedFrom(laptop, QStringLiteral("laptop-import"));
        // Added after the re-seed and not yet synced, so the desktop meets the new cloud with work
        // of its own at stake.
        addProject(desktop, QStringLiteral("Desktop draft"));
        ASSERT_EQ(run(desktop, SyncOrchestratorTrigger::startup), D::needsSyncRecovery)
            << "an automatic run changes nothing";
    }

};

TEST_F(RestoreTwoDevices, TheOtherDeviceReplacesItsLibraryFromTheReseededCloud)
{
    sharedThenReseededByLaptop();
    EXPECT_EQ(run(desktop, SyncOrchestratorTrigger::resolutionAction,
                  SyncOrchestratorResolutionAction::replaceLocalFromCloud),
              D::pulledCloudLibrary);
    // Both should now hold "Shared" and "Only in the import"; this choice gives up the desktop's
    // draft.
    EXPECT_EQ(libraryOf(desktop), libraryOf(laptop));
    EXPECT_EQ(peerLibrary(), libraryOf(laptop));
    // A noOp on both devices shows that the recovery has settled, with nothing left to push or
    // pull.
    EXPECT_EQ(run(desktop, SyncOrchestratorTrigger::manualSync), D::noOp);
    EXPECT_EQ(run(laptop, SyncOrchestratorTrigger::manualSync), D::noOp);
}

TEST_F(RestoreTwoDevices, TheOtherDeviceMakesItsLibraryTheCloudsAndTheFirstRecoversInTurn)
{
    sharedThenReseededByLaptop();
    EXPECT_EQ(run(desktop, SyncOrchestratorTrigger::resolutionAction, SyncOrchestratorResolutionAction::useLocalAsCloud),
              D::promotedLocalLibrary);
    EXPECT_EQ(peerLibrary(), libraryOf(desktop));
    EXPECT_EQ(run(laptop, SyncOrchestratorTrigger::manualSync), D::pulledCloudLibrary)
        << "a person's sync on the first device reloads the cloud's new generation";
    EXPECT_EQ(libraryOf(laptop), libraryOf(desktop));
    EXPECT_EQ(peerLibrary(), libraryOf(desktop));
    // Equal sets would also pass if both libraries had lost the draft, so its presence is checked
    // by name.
    EXPECT_EQ(libraryOf(laptop).count("Desktop draft"), 1u);
}

}  // namespace
