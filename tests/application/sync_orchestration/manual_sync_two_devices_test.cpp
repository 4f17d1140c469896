// "Sync now" between two installations on one account, through their real
// storage and workspace scopes and the test peer: what one device writes
// reaches the other with the next "Sync now", a task deleted on one is
// purged on the other with its attachment files, a run's push stops when a
// batch settles nothing instead of sending the same rows forever, and deletes
// that cross other work (a project deleted there while a task moves into it
// here, a prompt edit answered after its task's delete) lose nothing and
// raise no alert.
#include "application/services/conversation_editor_service.h"
#include "application/sync_orchestration/sync_orchestrator.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/network/api_endpoints.h"
#include "infrastructure/repositories/conversation_repository.h"
#include "infrastructure/repositories/dialog_repository.h"
#include "infrastructure/repositories/project_repository.h"
#include "infrastructure/repositories/snippet_repository.h"
#include "support/cloud_peer/cloud_peer_sync.h"
#include "support/sync_devices_fixture.h"
#include "support/test_helpers.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <algorithm>

using namespace corvane;
using namespace corvane::testing;

namespace {

class ManualSyncTwoDevices : public SyncDevicesTest {
protected:
    std::optional<Conversation> task(SyncDevice& device, const QString& id)
    {
        return await(workspaceOf(device).conversationRepository().getById(id));
    }
};

TEST_F(ManualSyncTwoDevices, AnEditArrivesOnTheOtherDeviceAndADeletedTaskIsPurgedWithItsFiles)
{
    ASSERT_EQ(signInAndRun(laptop), SyncOrchestratorResultDisposition::noOp) << "an empty cloud is adopted";

    // A task with a prompt and an attached file, written on the laptop.
    ConversationEditorService& editor = workspaceOf(laptop).conversationEditorService();
    await(editor.createConversation(2));
    const QString taskId = editor.selectedConversationId().value_or(QString());
    ASSERT_FALSE(taskId.isEmpty());
    await(editor.renameConversation(taskId, QStringLiteral("Write the release notes")));
    const QString source = dir.filePath(QStringLiteral("notes.txt"));
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("draft notes");
    }
    const QString promptId = editor.context()->dialogId;
    await(editor.attachPaths({source}));
    await(editor.flushPendingWork());
    const std::vector<SqlRow> stored = await(laptop.storage().database().execute(
        [](SqlConnection& c) { return c.select(QStringLiteral("SELECT storage_path FROM attachments")); }));
    ASSERT_EQ(stored.size(), 1u);
    const QString storedFile = laptop.storage().layout().resolveAttachmentFilePath(stored[0].text(QStringLiteral("storage_path")));
    ASSERT_TRUE(QFile::exists(storedFile));

    const qint64 waiting = waitingRows(laptop);
    ASSERT_GT(waiting, 0);
    EXPECT_EQ(syncNow(laptop), QStringLiteral("Synced %1 local %2.")
                                  .arg(waiting)
                                  .arg(waiting == 1 ? QStringLiteral("change") : QStringLiteral("changes"))
                                  .toStdString());
    EXPECT_EQ(waitingRows(laptop), 0);
    EXPECT_EQ(syncNow(laptop), std::string("You're up to date.")) << "its own commits are nothing new";

    // The desktop signs in to a cloud that holds a library and takes it.
    ASSERT_EQ(signInAndRun(desktop), SyncOrchestratorResultDisposition::pulledCloudLibrary);
    ASSERT_TRUE(task(desktop, taskId).has_value());
    EXPECT_EQ(task(desktop, taskId)->title, QStringLiteral("Write the release notes"));
    EXPECT_TRUE(await(workspaceOf(desktop).dialogRepository().getById(promptId)).has_value())
        << "a prompt that holds only an attachment reaches the other device";

    // An edit there arrives here with the next "Sync now".
    await(workspaceOf(desktop).conversationEditorService().renameConversation(taskId, QStringLiteral("Ship it")));
    await(workspaceOf(desktop).conversationEditorService().flushPendingWork());
    EXPECT_EQ(syncNow(desktop), std::string("Synced 1 local change."));
    EXPECT_EQ(syncNow(laptop), std::string("Pulled 1 remote change."));
    EXPECT_EQ(task(laptop, taskId)->title, QStringLiteral("Ship it"));

    // Deleted there: purged here, its attachment file with it.
    await(workspaceOf(desktop).conversationEditorService().deleteConversation(taskId));
    await(workspaceOf(desktop).conversationEditorService().flushPendingWork());
    // The pull that follows brings the device's own delete back: nothing new.
    EXPECT_EQ(syncNow(desktop), std::string("Synced 1 local change."));
    EXPECT_FALSE(task(desktop, taskId).has_value()) << "the confirmed delete is purged where it was made";
    EXPECT_EQ(syncNow(laptop), std::string("Pulled 1 remote change."));
    EXPECT_FALSE(task(laptop, taskId).has_value());
    EXPECT_FALSE(QFile::exists(storedFile));
    const PeerSyncEntity* onPeer = peer.sync().entity(accountId(), QStringLiteral("conversation"), taskId);
    ASSERT_NE(onPeer, nullptr);
    EXPECT_TRUE(onPeer->deletedAtMs.has_value());
}

TEST_F(ManualSyncTwoDevices, ProjectsAndSnippetsMadeHereArriveWithTheirTimes)
{
    ASSERT_EQ(signInAndRun(laptop), SyncOrchestratorResultDisposition::noOp);
    ASSERT_EQ(signInAndRun(desktop), SyncOrchestratorResultDisposition::noOp);
    const QString projectId = await(workspaceOf(laptop).projectRepository().createProject(QStringLiteral("Work")));
    const QString snippetId = await(workspaceOf(laptop).snippetRepository().saveSnippet(
        {.title = QStringLiteral("Greeting"), .content = QStringLiteral("Hello"), .includeInNewPrompts = true,
         .includeOrder = 1}));
    EXPECT_EQ(syncNow(laptop), std::string("Synced 2 local changes."));

    EXPECT_EQ(syncNow(desktop), std::string("Pulled 2 remote changes."));
    const Project made = *await(workspaceOf(laptop).projectRepository().getById(projectId));
    const std::optional<Project> project = await(workspaceOf(desktop).projectRepository().getById(projectId));
    ASSERT_TRUE(project.has_value());
    EXPECT_EQ(project->name, QStringLiteral("Work"));
    EXPECT_EQ(project->createdAt, made.createdAt);
    EXPECT_EQ(project->updatedAt, made.updatedAt);
    const Snippet written = *await(workspaceOf(laptop).snippetRepository().getById(snippetId));
    const std::optional<Snippet> snippet = await(workspaceOf(desktop).snippetRepository().getById(snippetId));
    ASSERT_TRUE(snippet.has_value());
    EXPECT_EQ(snippet->content, QStringLiteral("Hello"));
    EXPECT_EQ(snippet->createdAt, written.createdAt);
    EXPECT_EQ(snippet->updatedAt, written.updatedAt);
    EXPECT_EQ(snippet->includeOrder, 1);
}

TEST_F(ManualSyncTwoDevices, APushThatSettlesNothingEndsTheRunsPushLoop)
{
    ASSERT_EQ(signInAndRun(laptop), SyncOrchestratorResultDisposition::noOp);
    ConversationEditorService& editor = workspaceOf(laptop).conversationEditorService();
    for (int i = 0; i < 3; ++i) {
        await(editor.createConversation(3));
    }
    await(editor.flushPendingWork());
    const qint64 waiting = waitingRows(laptop);
    ASSERT_GT(waiting, 0);
    const QString pushPath = configuredSyncPushUri(peer.endpointSettings())->path();
    const auto pushes = [&] {
        int count = 0;
        for (const PeerRequest& request : peer.requests()) {
            count += request.path == pushPath ? 1 : 0;
        }
        return count;
    };

    // Every row comes back retryable with a time already past, many times over.
    peer.sync().scriptPushResults({.kind = PeerPushResultFault::Kind::retryable,
                            .retryAfterAt = clock.nowMs() - 60'000,
                            .errorCode = QStringLiteral("busy"),
                            .errorMessage = QStringLiteral("Try again."),
                            .requests = 50});
    const SyncOrchestratorRunResult result = await(laptop.storage().syncOrchestrator().run({}));
    ASSERT_TRUE(result.normalSync.has_value());
    EXPECT_EQ(pushes(), 1) << "a batch that settled nothing is not sent again in the same run";
    EXPECT_EQ(result.normalSync->pushSummary.batches, 1);
    EXPECT_EQ(result.normalSync->pushSummary.retryableFailures, waiting);
    EXPECT_EQ(result.normalSync->pullPhase, SyncOrchestratorPullPhase::completed) << "the pull still runs";
    EXPECT_EQ(result.disposition, SyncOrchestratorResultDisposition::noOp);
    EXPECT_EQ(waitingRows(laptop), waiting) << "nothing is lost";
}

}  // namespace

// The laptop moves its task into the desktop's project while the desktop
// deletes that project. The server never held the task there, so the task
// stays: moved to no project, with the prompt the desktop added, on both
// devices and the server, and without an alert.
TEST_F(ManualSyncTwoDevices, ATaskMovedIntoAProjectDeletedElsewhereIsKeptOnBothDevices)
{
    ASSERT_EQ(signInAndRun(laptop), SyncOrchestratorResultDisposition::noOp);
    ConversationEditorService& laptopEditor = workspaceOf(laptop).conversationEditorService();
    const QString taskId = await(laptopEditor.createConversationWithoutSelection(2));
    await(laptopEditor.renameConversation(taskId, QStringLiteral("Plan the launch")));
    await(laptopEditor.flushPendingWork());
    syncNow(laptop);
    ASSERT_EQ(signInAndRun(desktop), SyncOrchestratorResultDisposition::pulledCloudLibrary);

    ConversationEditorService& desktopEditor = workspaceOf(desktop).conversationEditorService();
    const QString projectId = await(workspaceOf(desktop).projectRepository().createProject(QStringLiteral("Launch")));
    await(desktopEditor.selectConversation(taskId));
    desktopEditor.composerController()->setText(QStringLiteral("Draft the announcement"));
    await(desktopEditor.flushPendingWork());
    syncNow(desktop);
    syncNow(laptop);
    ASSERT_TRUE(await(workspaceOf(laptop).projectRepository().getById(projectId)).has_value());

    await(laptopEditor.moveConversationToProject(taskId, projectId));
    await(laptopEditor.flushPendingWork());
    ASSERT_TRUE(await(desktopEditor.deleteProject(projectId)).has_value());
    syncNow(desktop);
    // The server turns the move away for now, so the laptop learns of the
    // deletion while the move still waits.
    peer.sync().scriptPushResults({.kind = PeerPushResultFault::Kind::retryable,
                                   .retryAfterMs = 20'000,
                                   .errorCode = QStringLiteral("busy"),
                                   .errorMessage = QStringLiteral("Try again.")});
    syncNow(laptop);
    ASSERT_TRUE(task(laptop, taskId).has_value()) << "the task is not purged with the project";
    EXPECT_EQ(task(laptop, taskId)->projectId, ProjectRepository::defaultProjectId());

    clock.advanceMs(31'000);
    syncNow(laptop);
    syncNow(desktop);
    const PeerSyncEntity* onPeer = peer.sync().entity(accountId(), QStringLiteral("conversation"), taskId);
    ASSERT_NE(onPeer, nullptr);
    EXPECT_FALSE(onPeer->deletedAtMs.has_value());
    EXPECT_TRUE(onPeer->snapshot.value("projectId", OrderedJson()).is_null()) << onPeer->snapshot.dump();
    for (SyncDevice* device : {&laptop, &desktop}) {
        SCOPED_TRACE(device == &laptop ? "laptop" : "desktop");
        EXPECT_EQ(waitingRows(*device), 0);
        ASSERT_TRUE(task(*device, taskId).has_value());
        EXPECT_EQ(task(*device, taskId)->projectId, ProjectRepository::defaultProjectId());
        const std::vector<Dialog> prompts =
            await(workspaceOf(*device).dialogRepository().listDialogsForConversation(taskId));
        ASSERT_EQ(prompts.size(), 1u);
        EXPECT_EQ(prompts[0].draftText, QStringLiteral("Draft the announcement"));
        const std::vector<SqlRow> alerts = await(device->storage().database().execute([](SqlConnection& c) {
            return c.select(QStringLiteral("SELECT id FROM conflict_staging"));
        }));
        EXPECT_TRUE(alerts.empty());
    }
}

// The desktop moves one of two tasks out of a project and sends the move;
// the laptop, not having pulled it, deletes the project. The server deletes
// the project with the task still in it and keeps the moved one. The laptop
// pulls the move before its own delete, so the moved task stays with its
// prompt there, and only the task the server deleted goes.
TEST_F(ManualSyncTwoDevices, ATaskMovedOutOfAProjectDeletedOnTheOtherDeviceKeepsItsPrompt)
{
    peer.sync().setCascadeDeletes(true);
    ASSERT_EQ(signInAndRun(laptop), SyncOrchestratorResultDisposition::noOp);
    ConversationEditorService& laptopEditor = workspaceOf(laptop).conversationEditorService();
    const QString projectId = await(workspaceOf(laptop).projectRepository().createProject(QStringLiteral("Launch")));
    QStringList taskIds;
    for (const QString& prompt : {QStringLiteral("Draft the announcement"), QStringLiteral("List the venues")}) {
        const QString taskId = await(laptopEditor.createConversationWithoutSelection(2));
        await(laptopEditor.moveConversationToProject(taskId, projectId));
        await(laptopEditor.selectConversation(taskId));
        laptopEditor.composerController()->setText(prompt);
        await(laptopEditor.flushPendingWork());
        taskIds << taskId;
    }
    syncNow(laptop);
    syncNow(laptop);
    ASSERT_EQ(waitingRows(laptop), 0);
    ASSERT_EQ(signInAndRun(desktop), SyncOrchestratorResultDisposition::pulledCloudLibrary);

    const QString moved = taskIds[0];
    const QString left = taskIds[1];
    ConversationEditorService& desktopEditor = workspaceOf(desktop).conversationEditorService();
    await(desktopEditor.moveConversationToProject(moved, ProjectRepository::defaultProjectId()));
    await(desktopEditor.flushPendingWork());
    syncNow(desktop);
    ASSERT_TRUE(await(laptopEditor.deleteProject(projectId)).has_value());
    syncNow(laptop);
    syncNow(desktop);

    for (SyncDevice* device : {&laptop, &desktop}) {
        SCOPED_TRACE(device == &laptop ? "laptop" : "desktop");
        EXPECT_EQ(waitingRows(*device), 0);
        EXPECT_FALSE(await(workspaceOf(*device).projectRepository().getById(projectId)).has_value());
        EXPECT_FALSE(task(*device, left).has_value()) << "deleted with the project";
        ASSERT_TRUE(task(*device, moved).has_value());
        EXPECT_EQ(task(*device, moved)->projectId, ProjectRepository::defaultProjectId());
        const std::vector<Dialog> prompts =
            await(workspaceOf(*device).dialogRepository().listDialogsForConversation(moved));
        ASSERT_EQ(prompts.size(), 1u);
        EXPECT_EQ(prompts[0].draftText, QStringLiteral("Draft the announcement"));
        const std::vector<SqlRow> leftovers = await(device->storage().database().execute([](SqlConnection& c) {
            return c.select(QStringLiteral("SELECT entity_id FROM entity_sync_meta WHERE pending_delete = 1"
                                           " UNION ALL SELECT id FROM conflict_staging"));
        }));
        EXPECT_TRUE(leftovers.empty()) << "no delete left hanging and no alert";
    }
    const PeerSyncEntity* onPeer = peer.sync().entity(accountId(), QStringLiteral("conversation"), left);
    ASSERT_NE(onPeer, nullptr);
    EXPECT_TRUE(onPeer->deletedAtMs.has_value());
}

// Offline, a task is renamed, its prompt edited and then the task deleted:
// the delete takes the rename's place in the outbox, so it goes out before
// the prompt's edit, and the server answers the edit with the prompt it has
// just deleted along with the task. Nothing is left of either here, and that
// answer raises no alert.
TEST_F(ManualSyncTwoDevices, APromptEditSentAfterItsTasksDeleteLeavesNoAlert)
{
    peer.sync().setCascadeDeletes(true);
    ASSERT_EQ(signInAndRun(laptop), SyncOrchestratorResultDisposition::noOp);
    ConversationEditorService& editor = workspaceOf(laptop).conversationEditorService();
    await(editor.createConversation(2));
    const QString taskId = editor.selectedConversationId().value_or(QString());
    ASSERT_FALSE(taskId.isEmpty());
    editor.composerController()->setText(QStringLiteral("First draft"));
    await(editor.flushPendingWork());
    const QString promptId = editor.context()->dialogId;
    syncNow(laptop);
    ASSERT_EQ(waitingRows(laptop), 0);

    await(editor.renameConversation(taskId, QStringLiteral("Abandoned idea")));
    editor.composerController()->setText(QStringLiteral("Second draft"));
    await(editor.flushPendingWork());
    await(editor.deleteConversation(taskId));
    syncNow(laptop);

    const PeerSyncEntity* prompt = peer.sync().entity(accountId(), QStringLiteral("dialog"), promptId);
    ASSERT_NE(prompt, nullptr);
    EXPECT_TRUE(prompt->deletedAtMs.has_value());
    EXPECT_EQ(waitingRows(laptop), 0);
    const std::vector<SqlRow> left = await(laptop.storage().database().execute([](SqlConnection& c) {
        return c.select(QStringLiteral("SELECT id FROM conflict_staging UNION ALL"
                                       " SELECT entity_id FROM entity_sync_meta WHERE entity_type <> 'project'"
                                       " UNION ALL SELECT client_mutation_id FROM pending_mutations"));
    }));
    EXPECT_TRUE(left.empty()) << "no alert, metadata or outbox row for the deleted task or its prompt";
}

// The laptop's prompt edit loses to the desktop's and is kept in a copy of
// the task; then its rename of the task loses too, to a task version with
// the same number as the prompt's was. That is a second conflict: a second
// copy keeps the rename, and no row stays claimed in the outbox.
TEST_F(ManualSyncTwoDevices, ATaskLosingAtThePromptsConflictVersionIsCopiedAgainAndItsRowLeaves)
{
    ASSERT_EQ(signInAndRun(laptop), SyncOrchestratorResultDisposition::noOp);
    ConversationEditorService& laptopEditor = workspaceOf(laptop).conversationEditorService();
    await(laptopEditor.createConversation(2));
    const QString taskId = laptopEditor.selectedConversationId().value_or(QString());
    ASSERT_FALSE(taskId.isEmpty());
    laptopEditor.composerController()->setText(QStringLiteral("First draft"));
    await(laptopEditor.flushPendingWork());
    syncNow(laptop);
    ASSERT_EQ(signInAndRun(desktop), SyncOrchestratorResultDisposition::pulledCloudLibrary);
    ConversationEditorService& desktopEditor = workspaceOf(desktop).conversationEditorService();
    await(desktopEditor.selectConversation(taskId));

    laptopEditor.composerController()->setText(QStringLiteral("Laptop draft"));
    await(laptopEditor.flushPendingWork());
    desktopEditor.composerController()->setText(QStringLiteral("Desktop draft"));
    await(desktopEditor.flushPendingWork());
    syncNow(desktop);
    syncNow(laptop);

    await(desktopEditor.renameConversation(taskId, QStringLiteral("Desktop title")));
    await(desktopEditor.flushPendingWork());
    syncNow(desktop);
    await(laptopEditor.renameConversation(taskId, QStringLiteral("Laptop title")));
    await(laptopEditor.flushPendingWork());
    syncNow(laptop);
    clock.advanceMs(121'000);
    syncNow(laptop);
    syncNow(desktop);

    const QString copies =
        QStringLiteral("SELECT title FROM conversations WHERE conflict_origin_conversation_id = '%1'").arg(taskId);
    for (SyncDevice* device : {&laptop, &desktop}) {
        SCOPED_TRACE(device == &laptop ? "laptop" : "desktop");
        EXPECT_EQ(waitingRows(*device), 0);
        EXPECT_EQ(task(*device, taskId)->title, QStringLiteral("Desktop title"));
        const std::vector<SqlRow> kept =
            await(device->storage().database().execute([copies](SqlConnection& c) { return c.select(copies); }));
        ASSERT_EQ(kept.size(), 2u) << "one copy per conflict";
        std::vector<std::string> titles;
        for (const SqlRow& row : kept) {
            titles.push_back(row.textOrNull(QStringLiteral("title")).value_or(QString()).toStdString());
        }
        EXPECT_NE(std::find(titles.begin(), titles.end(), "Laptop title"), titles.end())
            << "the rename is kept in a copy: " << ::testing::PrintToString(titles);
    }
}

// The laptop's move of its task into the desktop's project reaches the
// server after the desktop's deletion of that project, and the server takes
// it. The laptop's pull purges the task with the project; the desktop,
// which holds the task with its prompt, finds it under a project gone there.
// Its pull goes on: it keeps the task in no project and sends it again with
// its prompt, so both devices and the server end with both, in no project.
TEST_F(ManualSyncTwoDevices, ATaskMovedIntoAProjectTheServerHadDeletedComesBackWhole)
{
    ASSERT_EQ(signInAndRun(laptop), SyncOrchestratorResultDisposition::noOp);
    ConversationEditorService& laptopEditor = workspaceOf(laptop).conversationEditorService();
    const QString taskId = await(laptopEditor.createConversationWithoutSelection(2));
    await(laptopEditor.renameConversation(taskId, QStringLiteral("Plan the launch")));
    await(laptopEditor.flushPendingWork());
    syncNow(laptop);
    ASSERT_EQ(signInAndRun(desktop), SyncOrchestratorResultDisposition::pulledCloudLibrary);

    ConversationEditorService& desktopEditor = workspaceOf(desktop).conversationEditorService();
    const QString projectId = await(workspaceOf(desktop).projectRepository().createProject(QStringLiteral("Launch")));
    await(desktopEditor.selectConversation(taskId));
    desktopEditor.composerController()->setText(QStringLiteral("Draft the announcement"));
    await(desktopEditor.flushPendingWork());
    syncNow(desktop);
    syncNow(laptop);
    ASSERT_TRUE(await(workspaceOf(laptop).projectRepository().getById(projectId)).has_value());

    ASSERT_TRUE(await(desktopEditor.deleteProject(projectId)).has_value());
    syncNow(desktop);
    await(laptopEditor.moveConversationToProject(taskId, projectId));
    await(laptopEditor.flushPendingWork());
    syncNow(laptop);
    const SyncOrchestratorRunResult pulled = await(desktop.storage().syncOrchestrator().run({}));
    ASSERT_TRUE(pulled.normalSync.has_value());
    EXPECT_EQ(pulled.normalSync->pullPhase, SyncOrchestratorPullPhase::completed) << pulled.errorMessage().toStdString();
    syncNow(desktop);
    syncNow(laptop);

    const PeerSyncEntity* onPeer = peer.sync().entity(accountId(), QStringLiteral("conversation"), taskId);
    ASSERT_NE(onPeer, nullptr);
    EXPECT_FALSE(onPeer->deletedAtMs.has_value());
    EXPECT_TRUE(onPeer->snapshot.value("projectId", OrderedJson()).is_null()) << onPeer->snapshot.dump();
    for (SyncDevice* device : {&laptop, &desktop}) {
        SCOPED_TRACE(device == &laptop ? "laptop" : "desktop");
        EXPECT_EQ(waitingRows(*device), 0);
        ASSERT_TRUE(task(*device, taskId).has_value());
        EXPECT_EQ(task(*device, taskId)->title, QStringLiteral("Plan the launch"));
        EXPECT_EQ(task(*device, taskId)->projectId, ProjectRepository::defaultProjectId());
        const std::vector<Dialog> prompts =
            await(workspaceOf(*device).dialogRepository().listDialogsForConversation(taskId));
        ASSERT_EQ(prompts.size(), 1u);
        EXPECT_EQ(prompts[0].draftText, QStringLiteral("Draft the announcement"));
        const std::vector<SqlRow> alerts = await(device->storage().database().execute([](SqlConnection& c) {
            return c.select(QStringLiteral("SELECT id FROM conflict_staging"));
        }));
        EXPECT_TRUE(alerts.empty());
    }
}

// The laptop makes a task with a prompt in a project the desktop has deleted
// on the server already; the server takes both. The laptop's pull purges
// them with the project. The desktop keeps the task in no project and sends
// it again; the prompt, which reaches it after the task, goes out again with
// it, so the laptop gets both back.
TEST_F(ManualSyncTwoDevices, APromptMadeInAProjectTheServerHadDeletedComesBackWithItsTask)
{
    ASSERT_EQ(signInAndRun(laptop), SyncOrchestratorResultDisposition::noOp);
    const QString projectId = await(workspaceOf(laptop).projectRepository().createProject(QStringLiteral("Launch")));
    syncNow(laptop);
    ASSERT_EQ(signInAndRun(desktop), SyncOrchestratorResultDisposition::pulledCloudLibrary);
    ASSERT_TRUE(await(workspaceOf(desktop).conversationEditorService().deleteProject(projectId)).has_value());
    syncNow(desktop);

    ConversationEditorService& laptopEditor = workspaceOf(laptop).conversationEditorService();
    const QString taskId = await(laptopEditor.createConversationWithoutSelection(2));
    await(laptopEditor.renameConversation(taskId, QStringLiteral("Plan the launch")));
    await(laptopEditor.moveConversationToProject(taskId, projectId));
    await(laptopEditor.selectConversation(taskId));
    laptopEditor.composerController()->setText(QStringLiteral("Draft the announcement"));
    await(laptopEditor.flushPendingWork());
    syncNow(laptop);
    ASSERT_FALSE(task(laptop, taskId).has_value()) << "purged with the project";
    // The desktop's pull records what it sends again; its next run sends it.
    syncNow(desktop);
    syncNow(desktop);
    syncNow(laptop);

    for (SyncDevice* device : {&laptop, &desktop}) {
        SCOPED_TRACE(device == &laptop ? "laptop" : "desktop");
        EXPECT_EQ(waitingRows(*device), 0);
        ASSERT_TRUE(task(*device, taskId).has_value());
        EXPECT_EQ(task(*device, taskId)->projectId, ProjectRepository::defaultProjectId());
        const std::vector<Dialog> prompts =
            await(workspaceOf(*device).dialogRepository().listDialogsForConversation(taskId));
        ASSERT_EQ(prompts.size(), 1u);
        EXPECT_EQ(prompts[0].draftText, QStringLiteral("Draft the announcement"));
    }
}
