// Projects deleted while tasks leave them, through real installations on the
// test peer: a move out of a project that the server turns away for now while
// it confirms the project's delete, a project delete or rename the server
// finds stale because another device deleted the project after moving a task
// out, and the repair that keeps a task whose project is gone, sent by two
// devices at once. Every device ends holding the same tasks and prompts as
// the server, without a conflict copy or an alert the person did not cause.
#include "application/services/composer_text_controller.h"
#include "application/services/conversation_editor_service.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/repositories/project_repository.h"
#include "infrastructure/repositories/sync/local_sync_mutation_recorder.h"
#include "infrastructure/repositories/sync/synced_entity_rows.h"
#include "support/cloud_peer/cloud_peer_sync.h"
#include "support/sync_devices_fixture.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::testing;

namespace {

class DeletedProjectSync : public SyncDevicesTest {
protected:
    // A task with one prompt, made on `device` in `projectId` (none: no project).
    QString newTask(SyncDevice& device, const QString& title, const QString& prompt,
                    const std::optional<QString>& projectId = std::nullopt)
    {
        ConversationEditorService& e = editor(device);
        const QString id = await(e.createConversationWithoutSelection(2));
        await(e.renameConversation(id, title));
        if (projectId) {
            await(e.moveConversationToProject(id, *projectId));
        }
        await(e.selectConversation(id));
        e.composerController()->setText(prompt);
        await(e.flushPendingWork());
        return id;
    }
    QString projectOf(SyncDevice& device, const QString& taskId)
    {
        const std::vector<SqlRow> row =
            select(device, QStringLiteral("SELECT project_id FROM conversations WHERE id = '%1'").arg(taskId));
        return row.empty() ? QString() : row[0].text(QStringLiteral("project_id"));
    }
    bool hasProject(SyncDevice& device, const QString& projectId)
    {
        return !select(device, QStringLiteral("SELECT id FROM projects WHERE id = '%1'").arg(projectId)).empty();
    }

    // Every device holds what the server holds, waits for nothing, and shows
    // no copy and no alert.
    void expectSettled(std::initializer_list<SyncDevice*> devices)
    {
        const SyncedContent server = contentOfPeer();
        for (SyncDevice* device : devices) {
            SCOPED_TRACE(device->libraryPath().toStdString());
            EXPECT_EQ(contentOf(*device), server);
            EXPECT_EQ(waitingRows(*device), 0);
            EXPECT_TRUE(select(*device, QStringLiteral("SELECT id FROM conversations "
                                                       "WHERE conflict_origin_conversation_id IS NOT NULL"))
                            .empty())
                << "no conflict copy";
            EXPECT_TRUE(select(*device, QStringLiteral("SELECT id FROM conflict_staging")).empty()) << "no alert";
            EXPECT_TRUE(select(*device, QStringLiteral("SELECT entity_id FROM entity_sync_meta "
                                                       "WHERE pending_delete = 1 AND entity_type <> 'snippet'"))
                            .empty())
                << "no delete left hanging";
        }
    }
};

// The laptop takes a task out of a project and deletes the project; in the
// one push that carries both, the server turns the move away for now and
// confirms the delete. The move waits and reaches the server, and the
// desktop, which purged the project with the task still in it, gets the task
// back whole.
TEST_F(DeletedProjectSync, AMoveTurnedAwayBesideItsProjectsConfirmedDeleteStillArrives)
{
    ASSERT_EQ(signInAndRun(laptop), SyncOrchestratorResultDisposition::noOp);
    const QString projectId = await(workspaceOf(laptop).projectRepository().createProject(QStringLiteral("Launch")));
    const QString kept = newTask(laptop, QStringLiteral("Keep"), QStringLiteral("Draft the announcement"), projectId);
    syncNow(laptop);
    syncNow(laptop);
    ASSERT_EQ(waitingRows(laptop), 0);
    ASSERT_EQ(signInAndRun(desktop), SyncOrchestratorResultDisposition::pulledCloudLibrary);

    await(editor(laptop).moveConversationToProject(kept, ProjectRepository::defaultProjectId()));
    await(editor(laptop).flushPendingWork());
    ASSERT_TRUE(await(editor(laptop).deleteProject(projectId)).has_value());
    peer.sync().scriptPushResults({.kind = PeerPushResultFault::Kind::retryable,
                                   .entityId = kept,
                                   .retryAfterMs = 20'000,
                                   .errorCode = QStringLiteral("busy"),
                                   .errorMessage = QStringLiteral("Try again.")});
    syncNow(laptop);
    const PeerSyncEntity* project = peer.sync().entity(accountId(), QStringLiteral("project"), projectId);
    ASSERT_NE(project, nullptr);
    ASSERT_TRUE(project->deletedAtMs.has_value()) << "the delete went through";
    ASSERT_EQ(projectOf(laptop, kept), ProjectRepository::defaultProjectId());
    syncNow(desktop);

    clock.advanceMs(31'000);
    for (int round = 0; round < 2; ++round) {
        syncNow(laptop);
        syncNow(desktop);
    }
    const PeerSyncEntity* onPeer = peer.sync().entity(accountId(), QStringLiteral("conversation"), kept);
    ASSERT_NE(onPeer, nullptr);
    EXPECT_TRUE(onPeer->snapshot.value("projectId", OrderedJson()).is_null()) << onPeer->snapshot.dump();
    for (SyncDevice* device : {&laptop, &desktop}) {
        SCOPED_TRACE(device == &laptop ? "laptop" : "desktop");
        EXPECT_FALSE(hasProject(*device, projectId));
        EXPECT_EQ(projectOf(*device, kept), ProjectRepository::defaultProjectId());
    }
    const SyncedContent laptopContent = contentOf(laptop);
    EXPECT_EQ(laptopContent, contentOf(desktop));
    ASSERT_EQ(laptopContent.prompts.size(), 1u);
    EXPECT_EQ(laptopContent.prompts.begin()->second,
              std::make_pair(kept, QStringLiteral("Draft the announcement")));
    expectSettled({&laptop, &desktop});
}

// How the laptop's stale write of the project is made: its delete, or the
// rename that keeps two projects' names apart.
enum class StaleProjectWrite { deletion, rename };

class StaleWriteOfADeletedProject : public DeletedProjectSync,
                                    public ::testing::WithParamInterface<StaleProjectWrite> {};

// The desktop takes a task out of a project, then deletes the project. The
// laptop, before pulling either, deletes or renames the project: the server
// answers with the deleted project. The laptop keeps the project hidden until
// the pull brings the deletion, so the move, which comes first in the feed,
// takes the task out before the purge and the task keeps its prompt.
TEST_P(StaleWriteOfADeletedProject, TheProjectIsPurgedInTheFeedsOrder)
{
    ASSERT_EQ(signInAndRun(laptop), SyncOrchestratorResultDisposition::noOp);
    const QString projectId = await(workspaceOf(laptop).projectRepository().createProject(QStringLiteral("Launch")));
    const QString moved = newTask(laptop, QStringLiteral("Keep"), QStringLiteral("Draft the announcement"), projectId);
    syncNow(laptop);
    syncNow(laptop);
    ASSERT_EQ(signInAndRun(desktop), SyncOrchestratorResultDisposition::pulledCloudLibrary);

    await(editor(desktop).moveConversationToProject(moved, ProjectRepository::defaultProjectId()));
    await(editor(desktop).flushPendingWork());
    syncNow(desktop);
    ASSERT_TRUE(await(editor(desktop).deleteProject(projectId)).has_value());
    syncNow(desktop);

    if (GetParam() == StaleProjectWrite::deletion) {
        ASSERT_TRUE(await(editor(laptop).deleteProject(projectId)).has_value());
    } else {
        const QString account = accountId();
        await(laptop.storage().database().transaction([this, projectId, account](SqlConnection& c) {
            IdGenerator ids;
            const WriteContext writes{&ids, &clock};
            SyncedEntityRows::renameProject(c, projectId, QStringLiteral("Launch (2)"), clock.nowMs());
            OrderedJson fields = OrderedJson::object();
            fields["name"] = "Launch (2)";
            LocalSyncMutationRecorder::recordMutation(c, writes,
                                                      {.entityType = SyncEntityType::project,
                                                       .entityId = projectId,
                                                       .operation = PendingMutationOperation::update,
                                                       .changedFields = std::move(fields),
                                                       .accountId = account});
        }));
    }
    const SyncOrchestratorRunResult run = await(laptop.storage().syncOrchestrator().run({}));
    ASSERT_TRUE(run.normalSync.has_value());
    EXPECT_EQ(run.normalSync->pushSummary.autoHandledConflicts, 1) << "the server answered with its deletion";
    syncNow(laptop);
    syncNow(desktop);

    for (SyncDevice* device : {&laptop, &desktop}) {
        SCOPED_TRACE(device == &laptop ? "laptop" : "desktop");
        EXPECT_FALSE(hasProject(*device, projectId));
        EXPECT_EQ(projectOf(*device, moved), ProjectRepository::defaultProjectId());
    }
    const SyncedContent content = contentOf(laptop);
    ASSERT_EQ(content.prompts.size(), 1u) << ::testing::PrintToString(content);
    EXPECT_EQ(content.prompts.begin()->second, std::make_pair(moved, QStringLiteral("Draft the announcement")));
    expectSettled({&laptop, &desktop});
}

INSTANTIATE_TEST_SUITE_P(DeleteOrRename, StaleWriteOfADeletedProject,
                         ::testing::Values(StaleProjectWrite::deletion, StaleProjectWrite::rename),
                         [](const ::testing::TestParamInfo<StaleProjectWrite>& info) {
                             return info.param == StaleProjectWrite::deletion ? "Delete" : "Rename";
                         });

// Which device's repair of the task reaches the server first, as the tablet
// learns of it: pulled before the tablet sends its own, or met as a stale
// answer to the tablet's own.
enum class SecondRepair { pulledFirst, sentAfter };

class RepairSentByTwoDevices : public DeletedProjectSync, public ::testing::WithParamInterface<SecondRepair> {};

// The laptop moves a task into a project the desktop has deleted on the
// server, and purges both with the deletion. The desktop and the tablet,
// which both hold the task with its prompt, each keep it in no project and
// send it again; the second to do so finds the server already holding the
// same move, which settles it: no copy, and every device holds the task
// with its prompt.
TEST_P(RepairSentByTwoDevices, TheSecondRepairIsSettledNotCopied)
{
    SyncDevice& tablet = addDevice(QStringLiteral("tablet"));
    ASSERT_EQ(signInAndRun(laptop), SyncOrchestratorResultDisposition::noOp);
    const QString taskId = newTask(laptop, QStringLiteral("Plan the launch"), QStringLiteral("Draft the announcement"));
    const QString projectId = await(workspaceOf(laptop).projectRepository().createProject(QStringLiteral("Launch")));
    syncNow(laptop);
    syncNow(laptop);
    ASSERT_EQ(signInAndRun(desktop), SyncOrchestratorResultDisposition::pulledCloudLibrary);
    ASSERT_EQ(signInAndRun(tablet), SyncOrchestratorResultDisposition::pulledCloudLibrary);

    ASSERT_TRUE(await(editor(desktop).deleteProject(projectId)).has_value());
    syncNow(desktop);
    await(editor(laptop).moveConversationToProject(taskId, projectId));
    await(editor(laptop).flushPendingWork());
    syncNow(laptop);
    ASSERT_TRUE(contentOf(laptop).tasks.empty()) << "purged with the project";

    // The desktop's pull records its repair; its next run sends it.
    syncNow(desktop);
    if (GetParam() == SecondRepair::sentAfter) {
        syncNow(tablet);
    }
    syncNow(desktop);
    for (int round = 0; round < 3; ++round) {
        syncNow(tablet);
        syncNow(desktop);
        syncNow(laptop);
    }

    const PeerSyncEntity* onPeer = peer.sync().entity(accountId(), QStringLiteral("conversation"), taskId);
    ASSERT_NE(onPeer, nullptr);
    EXPECT_FALSE(onPeer->deletedAtMs.has_value());
    EXPECT_TRUE(onPeer->snapshot.value("projectId", OrderedJson()).is_null()) << onPeer->snapshot.dump();
    for (SyncDevice* device : {&laptop, &desktop, &tablet}) {
        SCOPED_TRACE(device->libraryPath().toStdString());
        EXPECT_EQ(projectOf(*device, taskId), ProjectRepository::defaultProjectId());
    }
    const SyncedContent content = contentOf(tablet);
    ASSERT_EQ(content.prompts.size(), 1u) << ::testing::PrintToString(content);
    EXPECT_EQ(content.prompts.begin()->second, std::make_pair(taskId, QStringLiteral("Draft the announcement")));
    expectSettled({&laptop, &desktop, &tablet});
}

INSTANTIATE_TEST_SUITE_P(EitherOrder, RepairSentByTwoDevices,
                         ::testing::Values(SecondRepair::pulledFirst, SecondRepair::sentAfter),
                         [](const ::testing::TestParamInfo<SecondRepair>& info) {
                             return info.param == SecondRepair::pulledFirst ? "PulledFirst" : "SentAfter";
                         });

}  // namespace
