// Re-seeding the cloud from this library through a real storage scope and
// the test peer: an existing library signed in to an empty account, a
// backup import while signed in, a restore whose server needs no baseline,
// a restore cut off mid-baseline (resumed whether the server answers the
// repeated start or refuses it), edits made while the baseline is sent, a
// finished marker a kill left behind, and an import whose copy cannot be
// prepared.
#include "app/workspace_scope.h"
#include "application/services/conversation_editor_service.h"
#include "application/services/imported_library_purge.h"
#include "application/sync_orchestration/sync_orchestrator.h"
#include "application/sync_orchestration/sync_repair_service.h"
#include "infrastructure/backup/app_data_backup_service.h"
#include "infrastructure/backup/restore_reset_marker_store.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/network/api_endpoints.h"
#include "infrastructure/repositories/conversation_repository.h"
#include "infrastructure/repositories/dialog_repository.h"
#include "infrastructure/repositories/project_repository.h"
#include "infrastructure/repositories/snippet_repository.h"
#include "infrastructure/repositories/sync/pending_mutation_repository.h"
#include "infrastructure/repositories/sync/sync_state_repository.h"
#include "infrastructure/storage/app_storage_manager.h"
#include "core/utils/detached_task.h"
#include "support/cloud_peer/cloud_peer_sync.h"
#include "account_fixture.h"

#include <QtCore/QFile>

#include <set>
#include <string>
#include <vector>

using namespace corvane;
using namespace corvane::testing;

namespace {

using D = SyncOrchestratorResultDisposition;

// Writes the run's result through a shared pointer, so a test can start a run, carry on with its
// own steps and look later. An empty optional means the run has not finished. The shared pointer
// is held by value and lives as long as the coroutine; scope is a plain pointer, so the storage
// scope must outlive the run.
QCoro::Task<> runInto(StorageScope* scope, SyncOrchestratorTrigger trigger,
                      std::shared_ptr<std::optional<SyncOrchestratorRunResult>> out)
{
    // The request is a local of the coroutine, so it stays alive while the run is suspended.
    const SyncOrchestratorRequest request{.trigger = trigger};
    *out = co_await scope->syncOrchestrator().run(request);
}

// Fits the prepareImportedLibrary hook of the backup options and fails with an SQL error, because
// the table it deletes from does not exist. The second argument is not used.
QCoro::Task<> failingPreparation(AppDatabase* imported, QString)
{
    auto statement = [](SqlConnection& c) { c.execute(QStringLiteral("DELETE FROM no_such_table")); };
    return imported->execute(statement);
}

// Tests reach the library at two levels: storage for syncing, the marker and raw SQL, and work()
// for edits made the way the app makes them. The workspace is built on *storage, so it has to be
// gone before that storage scope is replaced or destroyed.
class RestoreResetTest : public AccountFixture {
protected:
    RestoreResetTest() { open(); }
    ~RestoreResetTest() override { workspace.reset(); }

    // The order matters: the workspace refers to the current storage scope, so it is dropped
    // before open() is called again. The next work() call then builds a fresh workspace on the new
    // scope.
    StorageScope& reopen()
    {
        workspace.reset();
        return open();
    }
    // Builds the workspace on first use and again after a reset. The conversation editor is
    // initialized once per workspace, before a caller can use it.
    WorkspaceScope& work()
    {
        if (!workspace) {
            workspace = std::make_unique<WorkspaceScope>(*storage);
            await(workspace->conversationEditorService().initialize());
        }
        return *workspace;
    }
    // Waits for the whole run, so the checks after it see its final state. A test that has to act
    // in the middle of a run uses runInto() instead.
    SyncOrchestratorRunResult run(SyncOrchestratorTrigger trigger = SyncOrchestratorTrigger::manualSync)
    {
        return await(storage->syncOrchestrator().run({.trigger = trigger}));
    }
    // The lookup is dereferenced unchecked, so the account must already exist on the peer.
    // peerLibrary() and syncState() share this precondition.
    QString accountId() const { return peer.account(QString::fromLatin1(kEmail))->accountId; }

    // A project with a task of two prompts, and a snippet.
    QString seed(const QString& projectName)
    {
        const QString project = await(work().projectRepository().createProject(projectName));
        // The returned task id is what tests use later to rename or delete the task and to build
        // the ids of its prompts.
        const QString task = await(work().conversationRepository().createConversation(2, project, MutationDependency::none()));
        await(work().conversationRepository().renameConversation(task, projectName + QStringLiteral(" task")));
        // Prompt ids are derived from the task id, giving "<task>-d0" and "<task>-d1", so a test
        // can name a prompt without looking it up.
        for (int i = 0; i < 2; ++i) {
            DialogsCompanion row = DialogsCompanion::insert(task + QStringLiteral("-d%1").arg(i), task, 1000 + i, 1000 + i);
            row.draftText = QStringLiteral("prompt %1").arg(i);
            row.sortOrder = qint64{i};
            await(work().dialogRepository().upsert(row));
        }
        await(work().snippetRepository().saveSnippet({.title = projectName + QStringLiteral(" snippet"),
                                                      .content = QStringLiteral("Be brief.")}));
        return task;
    }
    // "type:id" of every visible entity here and on the peer.
    std::set<std::string> localLibrary()
    {
        // Leaves out archived projects and tasks and the built-in default project. A prompt is
        // also left out when its task waits for a delete, since the prompt itself may carry no
        // mark of its own. The type names are the same strings the peer uses as keys, which is
        // what makes the two sets comparable.
        auto read = [](SqlConnection& c) {
            std::set<std::string> ids;
            for (const auto& [type, sql] : std::initializer_list<std::pair<const char*, const char*>>{
                     {"project", "SELECT id FROM projects WHERE archived_at IS NULL AND is_default_no_project = 0"},
                     {"conversation", "SELECT id FROM conversations WHERE archived_at IS NULL"},
                     {"dialog", "SELECT id FROM dialogs WHERE conversation_id NOT IN (SELECT entity_id FROM "
                                "entity_sync_meta WHERE entity_type = 'conversation' AND pending_delete = 1)"},
                     {"snippet", "SELECT id FROM snippets"}}) {
                // What waits for a delete is no longer shown.
                for (const SqlRow& row : c.select(QString::fromLatin1(sql))) {
                    const QString id = row.text(QStringLiteral("id"));
                    // This second check looks at the row's own mark. For a prompt it catches the
                    // case where only the prompt was deleted and its task stays.
                    const bool deleting = c.selectFirst(QStringLiteral("SELECT 1 FROM entity_sync_meta WHERE entity_type = ? "
                                                                       "AND entity_id = ? AND pending_delete = 1"),
                                                        {QString::fromLatin1(type), id})
                                              .has_value();
                    if (!deleting) {
                        ids.insert(std::string(type) + ':' + id.toStdString());
                    }
                }
            }
            return ids;
        };
        return await(storage->database().execute(read));
    }
    // The peer keeps deleted entities with a deletion time, so those are skipped. Nothing else is
    // filtered: if the default project or an archived task had been sent, it would show up here
    // and break an equality with localLibrary().
    std::set<std::string> peerLibrary()
    {
        std::set<std::string> ids;
        for (const auto& [key, entity] : peer.sync().account(accountId()).entities) {
            if (!entity.deletedAtMs) {
                ids.insert(key.first.toStdString() + ':' + key.second.toStdString());
            }
        }
        return ids;
    }
    // Read from the database on each call, so two calls around a run can differ. It is empty when
    // the account has no sync state yet, and tests that dereference it rely on an earlier run
    // having stored one.
    std::optional<SyncState> syncState() { return await(storage->syncStateRepository().getByAccountId(accountId())); }
    std::optional<RestoreResetMarker> marker() { return storage->restoreResetMarkerStore().read(); }
    // Counts queued edits that ended in failure. Zero after a run shows that no edit was left
    // behind as failed, which a good disposition alone would not tell.
    qint64 failedRows()
    {
        return await(storage->database().execute(&PendingMutationRepository::countFailedMutations));
    }
    // Counts over everything in the peer's request log, not just the latest run, so an exact
    // number is only meaningful when earlier requests are accounted for.
    int requestsEndingWith(const QString& suffix) const
    {
        int count = 0;
        for (const PeerRequest& request : peer.requests()) {
            count += request.path.endsWith(suffix) ? 1 : 0;
        }
        return count;
    }

    // Declared in the derived class, so it would be destroyed before the members of AccountFixture
    // in any case; the destructor's reset() makes that order explicit.
    std::unique_ptr<WorkspaceScope> workspace;
};

TEST_F(RestoreResetTest, AnExistingLibraryBecomesTheCloudCopyAndADeletedTaskStaysDeleted)
{
    // Seeded before signing in, so the rows exist before there is an account to sync them to.
    const QString task = seed(QStringLiteral("Garden"));
    signIn();

    const SyncOrchestratorRunResult promoted = run(SyncOrchestratorTrigger::postAuth);
    ASSERT_EQ(promoted.disposition, D::promotedLocalLibrary) << promoted.errorMessage().toStdString();
    ASSERT_TRUE(promoted.restoreReset.has_value());
    EXPECT_TRUE(promoted.restoreReset->didRun);
    // The generation reported by the run must be the one the peer now holds; further down the
    // stored sync state is checked against the same value.
    EXPECT_EQ(promoted.restoreReset->syncGenerationId, peer.sync().generationId(accountId()));
    EXPECT_EQ(peerLibrary(), localLibrary());
    // One project, one task, two prompts and one snippet make five. The size is checked as well
    // because two empty sets would also be equal.
    EXPECT_EQ(localLibrary().size(), 5u);
    EXPECT_EQ(peer.sync().entity(accountId(), QStringLiteral("conversation"), task)->snapshot["title"], "Garden task");
    EXPECT_EQ(syncState()->bootstrapState, SyncBootstrapState::ready);
    EXPECT_EQ(syncState()->syncGenerationId, peer.sync().generationId(accountId()));
    EXPECT_FALSE(marker().has_value());
    // marker() would not reveal a leftover temporary file next to the marker, so the path is
    // checked directly.
    EXPECT_FALSE(QFile::exists(storage->restoreResetMarkerStore().markerFilePath() + QStringLiteral(".tmp")));

    // The library keeps syncing on the row versions the baseline recorded.
    await(work().conversationRepository().renameConversation(task, QStringLiteral("Garden, renamed")));
    // The automatic sync may have sent the edits already (its 3 s passed above).
    const D after = run().disposition;
    // Either outcome is fine here: synced if this run sent the rename, noOp if the automatic sync
    // was faster. The title on the peer below is what proves the edit arrived.
    EXPECT_TRUE(after == D::synced || after == D::noOp) << int(after);
    EXPECT_EQ(failedRows(), 0);
    EXPECT_EQ(peer.sync().entity(accountId(), QStringLiteral("conversation"), task)->snapshot["title"],
              "Garden, renamed");

    // A task deleted here but not yet on the cloud when the next reset runs
    // is gone for good: the reset sends it neither, nor brings it back.
    const QString gone = await(work().conversationRepository().createConversation(
        3, ProjectRepository::defaultProjectId(), MutationDependency::none()));
    // The task has to be on the cloud before it is deleted; otherwise its absence later would
    // prove nothing about the reset.
    ASSERT_EQ(run().disposition, D::synced);
    await(work().conversationEditorService().deleteConversation(gone));
    // Writing the marker by hand makes the next run a reset instead of an ordinary sync, which
    // would simply have sent the delete. The marker carries no restoreId, so the restore has not
    // been started with the server yet.
    storage->restoreResetMarkerStore().write({.restoreResetRequired = true,
                                              .clientRestoreId = QStringLiteral("after-delete"),
                                              .phase = QStringLiteral("LOCAL_REPLACED_BACKEND_RESET_REQUIRED")});
    ASSERT_EQ(run().disposition, D::promotedLocalLibrary);
    // Checked on both sides separately, because the equality below would also hold if the task had
    // come back both here and on the peer.
    EXPECT_EQ(peerLibrary().count("conversation:" + gone.toStdString()), 0u);
    EXPECT_EQ(localLibrary().count("conversation:" + gone.toStdString()), 0u);
    EXPECT_EQ(peerLibrary(), localLibrary());

    // "Use this device as cloud" announces the counts it will send: a task and
    // a prompt deleted here but not yet on the cloud are not among them, or
    // the server would refuse the completion of every attempt.
    const QString later = seed(QStringLiteral("Orchard"));
    ASSERT_EQ(run().disposition, D::synced);
    // Two kinds of delete are set up: a whole task with its prompts, and a single prompt whose
    // task "Garden, renamed" stays.
    await(work().conversationEditorService().deleteConversation(later));
    await(work().conversationEditorService().deleteDialog(task + QStringLiteral("-d1")));
    auto pendingDeletes = [](SqlConnection& c) {
        return c.selectFirst(QStringLiteral("SELECT COUNT(*) AS n FROM entity_sync_meta WHERE pending_delete = 1"))
            ->integer(QStringLiteral("n"));
    };
    // Makes sure the deletes are still waiting, since the case would be empty if they had been
    // sent already. At least two are expected, one for the task and one for the prompt; the
    // deleted task's own prompts may add more.
    ASSERT_GE(await(storage->database().execute(pendingDeletes)), 2);
    // No marker is written by the test this time: the repair service starts the reset itself, and
    // the marker must be gone once it returns.
    const SyncRepairActionResult used = await(storage->syncRepairService().useLocalLibraryAsCloud());
    ASSERT_TRUE(used.restoreReset.has_value());
    EXPECT_TRUE(used.restoreReset->didRun);
    EXPECT_FALSE(marker().has_value());
    EXPECT_EQ(peerLibrary().count("conversation:" + later.toStdString()), 0u);
    // The prompt's task is still in the library, so this one is left out because of its own mark
    // and not because of its task's.
    EXPECT_EQ(peerLibrary().count("dialog:" + (task + QStringLiteral("-d1")).toStdString()), 0u);
    EXPECT_EQ(peerLibrary(), localLibrary());
}

TEST_F(RestoreResetTest, AFinishedMarkerLeftBehindByAKillIsRemovedByTheNextRun)
{
    seed(QStringLiteral("Garden"));
    signIn();
    // A real reset comes first, so the finished marker below can name the generation the peer
    // actually holds.
    ASSERT_EQ(run(SyncOrchestratorTrigger::postAuth).disposition, D::promotedLocalLibrary);
    // Killed between writing the finished marker and deleting it.
    storage->restoreResetMarkerStore().write({.restoreResetRequired = false,
                                              .clientRestoreId = QStringLiteral("finished"),
                                              .phase = QStringLiteral("COMPLETED"),
                                              .syncGenerationId = peer.sync().generationId(accountId())});
    // Taken after the first reset, so only a further start would change the number.
    const int starts = peer.sync().restoreStartCount();
    const D next = run(SyncOrchestratorTrigger::startup).disposition;
    EXPECT_TRUE(next == D::noOp || next == D::synced) << int(next);
    EXPECT_EQ(peer.sync().restoreStartCount(), starts) << "a finished reset is not run again";
    // Looks for the file itself, so the result does not depend on how the store reads a finished
    // marker.
    EXPECT_FALSE(QFile::exists(storage->restoreResetMarkerStore().markerFilePath()));
}

TEST_F(RestoreResetTest, ABackupImportWhileSignedInReseedsTheCloudUnderANewGeneration)
{
    seed(QStringLiteral("Kept"));
    signIn();
    ASSERT_EQ(run(SyncOrchestratorTrigger::postAuth).disposition, D::promotedLocalLibrary);
    const QString firstGeneration = peer.sync().generationId(accountId());
    const QString backups = dir.filePath(QStringLiteral("backups"));
    QDir().mkpath(backups);
    const AppDataBackupResult backup = await(
        AppDataBackupService(storage->database(), storage->layout(), AppStorageManager(), clock).createBackupInDirectory(backups));
    // Taken right after the backup and before further edits, so it is exactly what the import has
    // to bring back.
    const std::set<std::string> backedUp = localLibrary();

    seed(QStringLiteral("Later"));
    ASSERT_EQ(run().disposition, D::synced);
    // Guards the setup: cloud and backup must differ by now, or the later match with the backup
    // would hold without a re-seed.
    ASSERT_NE(peerLibrary(), backedUp);

    // The workspace is closed before the import because its services work on the library that is
    // about to be replaced.
    workspace.reset();
    await(AppDataBackupService(storage->database(), storage->layout(), AppStorageManager(), clock)
              .importBackupArchive(backup.archivePath));
    // The imported library is read through a newly opened storage scope, not the one that was open
    // during the import.
    reopen();
    ASSERT_TRUE(marker().has_value());
    EXPECT_EQ(marker()->phase, QStringLiteral("LOCAL_REPLACED_BACKEND_RESET_REQUIRED"));
    // Every run, whatever its trigger, finishes the reset first.
    const SyncOrchestratorRunResult reseeded = run(SyncOrchestratorTrigger::foregroundAuto);
    ASSERT_EQ(reseeded.disposition, D::promotedLocalLibrary) << reseeded.errorMessage().toStdString();
    // A new generation separates the re-seeded cloud from the one that still held "Later".
    EXPECT_NE(peer.sync().generationId(accountId()), firstGeneration);
    EXPECT_EQ(localLibrary(), backedUp);
    // The "Later" project, its task, prompts and snippet had been synced, so this also shows that
    // the reset removes from the cloud what the backup does not contain.
    EXPECT_EQ(peerLibrary(), backedUp);
    EXPECT_FALSE(marker().has_value());
    EXPECT_EQ(run().disposition, D::noOp) << "the next run is a normal sync with nothing to do";
}

TEST_F(RestoreResetTest, ItemsDeletedInABackupStayDeletedWhenItIsImported)
{
    const QString kept = seed(QStringLiteral("Kept"));
    const QString goneTask = seed(QStringLiteral("Gone"));
    signIn();
    ASSERT_EQ(run(SyncOrchestratorTrigger::postAuth).disposition, D::promotedLocalLibrary);
    // Both of the kept task's prompts carry a file; one prompt is then deleted.
    const QString keptPrompt = kept + QStringLiteral("-d0");
    const QString gonePrompt = kept + QStringLiteral("-d1");
    // attachPaths() is given only files, so the prompt has to be selected first for the file to
    // land on it. The last two characters of the prompt id name the files, giving "d0.txt" and
    // "d1.txt".
    for (const QString& prompt : {keptPrompt, gonePrompt}) {
        const QString file = dir.filePath(prompt.right(2) + QStringLiteral(".txt"));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("notes");
        out.close();
        await(work().conversationEditorService().selectConversation(kept, prompt));
        await(work().conversationEditorService().attachPaths({file}));
    }
    // Returns a query bound to one prompt, which is captured by value so it stays valid after
    // storedPath returns. The first row is dereferenced unchecked, so the prompt must have an
    // attachment.
    auto storedPath = [](QString prompt) {
        return [prompt](SqlConnection& c) {
            return c.selectFirst(QStringLiteral("SELECT storage_path FROM attachments WHERE dialog_id = ?"), {prompt})
                ->text(QStringLiteral("storage_path"));
        };
    };
    // Both paths are read before the deletes below, while the attachment rows are certain to be
    // there.
    const QString keptFile = await(storage->database().execute(storedPath(keptPrompt)));
    const QString goneFile = await(storage->database().execute(storedPath(gonePrompt)));
    await(work().conversationEditorService().deleteConversation(goneTask));
    await(work().conversationEditorService().deleteDialog(gonePrompt));
    // The deletes have not reached the cloud when the backup is made.
    auto pendingDeletes = [](SqlConnection& c) {
        return c.selectFirst(QStringLiteral("SELECT COUNT(*) AS n FROM entity_sync_meta WHERE pending_delete = 1"))
            ->integer(QStringLiteral("n"));
    };
    // The purge has work to do only if the deletes still wait inside the backup. One mark for the
    // task and one for the prompt is the minimum.
    ASSERT_GE(await(storage->database().execute(pendingDeletes)), 2);
    const std::set<std::string> visible = localLibrary();
    // The expected set must itself lack the deleted prompt, otherwise comparing the import with it
    // would ask for the wrong result.
    ASSERT_EQ(visible.count("dialog:" + gonePrompt.toStdString()), 0u);
    const QString backups = dir.filePath(QStringLiteral("backups"));
    QDir().mkpath(backups);
    const AppDataBackupResult backup = await(
        AppDataBackupService(storage->database(), storage->layout(), AppStorageManager(), clock).createBackupInDirectory(backups));

    workspace.reset();
    AppDataBackupOptions options;
    // The hook is set only on the service that imports. The backup above was made without it and
    // still contains the marked rows and their file.
    options.prepareImportedLibrary = purgeImportedLibraryPendingDeletes;
    await(AppDataBackupService(storage->database(), storage->layout(), AppStorageManager(), clock, options)
              .importBackupArchive(backup.archivePath));
    reopen();
    // What the person saw deleted is gone from the imported library, file included.
    EXPECT_EQ(localLibrary(), visible);
    // localLibrary() hides marked rows, so the equality above cannot tell a purged row from a
    // hidden one. This check can.
    EXPECT_EQ(await(storage->database().execute(pendingDeletes)), 0);
    // The kept prompt's file is checked too, so a purge that removed too many files would be
    // noticed.
    EXPECT_TRUE(QFile::exists(storage->layout().resolveAttachmentFilePath(keptFile)));
    EXPECT_FALSE(QFile::exists(storage->layout().resolveAttachmentFilePath(goneFile)));
    ASSERT_TRUE(marker().has_value());
    // Deleting a task leaves its project, so both projects and both snippets count. Of two tasks
    // one remains; of four prompts two went with "Gone" and one was deleted alone, leaving one.
    // The comparison is on vectors, so the order of the tables matters as well.
    const std::vector<std::pair<QString, qint64>> expected{{QStringLiteral("projects"), 2},
                                                           {QStringLiteral("conversations"), 1},
                                                           {QStringLiteral("dialogs"), 1},
                                                           {QStringLiteral("snippets"), 2}};
    EXPECT_EQ(marker()->expectedCounts, expected);

    // The re-seeded cloud holds what the person sees, nothing they deleted.
    const SyncOrchestratorRunResult reseeded = run();
    ASSERT_EQ(reseeded.disposition, D::promotedLocalLibrary) << reseeded.errorMessage().toStdString();
    // Compared with the set taken before the import, so a purged item that the cloud still held
    // from the first upload must be gone there too.
    EXPECT_EQ(peerLibrary(), visible);
    EXPECT_EQ(localLibrary(), visible);
}

TEST_F(RestoreResetTest, AnImportWhoseCopyCannotBePreparedSaysSoPlainlyAndChangesNothing)
{
    seed(QStringLiteral("Kept"));
    signIn();
    ASSERT_EQ(run(SyncOrchestratorTrigger::postAuth).disposition, D::promotedLocalLibrary);
    const QString backups = dir.filePath(QStringLiteral("backups"));
    QDir().mkpath(backups);
    const AppDataBackupResult backup = await(
        AppDataBackupService(storage->database(), storage->layout(), AppStorageManager(), clock).createBackupInDirectory(backups));
    const std::set<std::string> before = localLibrary();

    workspace.reset();
    AppDataBackupOptions options;
    // The copy's database answers the preparation with an SQL error.
    options.prepareImportedLibrary = failingPreparation;
    QString message;
    // If the import does not throw, message stays empty and the check below fails. An exception of
    // another type is not caught here and fails the test as well.
    try {
        await(AppDataBackupService(storage->database(), storage->layout(), AppStorageManager(), clock, options)
                  .importBackupArchive(backup.archivePath));
    } catch (const AppStorageException& error) {
        message = QString::fromUtf8(error.what());
    }
    EXPECT_EQ(message, QStringLiteral("The selected backup could not be prepared for import. Your current library was "
                                      "not changed."))
        << qPrintable(message);
    reopen();
    // The library is compared after reopening, so this covers what is stored on disk. A marker
    // left by the failed import would make the next run reset the cloud, hence the check that
    // there is none.
    EXPECT_EQ(localLibrary(), before);
    EXPECT_FALSE(marker().has_value());
}

TEST_F(RestoreResetTest, AStartThatNeedsNoBaselineLeavesEditsSyncable)
{
    const QString task = seed(QStringLiteral("Same"));
    signIn();
    ASSERT_EQ(run(SyncOrchestratorTrigger::postAuth).disposition, D::promotedLocalLibrary);
    // A second reset is requested for a library the cloud already holds, under a new client
    // restore id.
    storage->restoreResetMarkerStore().write({.restoreResetRequired = true,
                                              .clientRestoreId = QStringLiteral("client-restore-again"),
                                              .phase = QStringLiteral("LOCAL_REPLACED_BACKEND_RESET_REQUIRED")});
    peer.sync().restoreKnobs().noBaselineNeeded = true;
    const SyncOrchestratorRunResult reset = run();
    ASSERT_EQ(reset.disposition, D::promotedLocalLibrary) << reset.errorMessage().toStdString();
    // With a baseline the state ends as ready, as in the first test. Here nothing was uploaded
    // that could record row versions, so the state has to stay pending until a pull brings them,
    // although the new generation is already stored.
    EXPECT_EQ(syncState()->bootstrapState, SyncBootstrapState::initialSyncPending);
    EXPECT_EQ(syncState()->syncGenerationId, peer.sync().generationId(accountId()));

    const SyncOrchestratorRunResult next = run();
    EXPECT_EQ(next.disposition, D::synced) << "the pull from the start brings the row versions back: "
                                           << next.errorMessage().toStdString();
    await(work().conversationRepository().renameConversation(task, QStringLiteral("Edited after the reset")));
    // The automatic sync may have sent the edits already (its 3 s passed above).
    const D after = run().disposition;
    EXPECT_TRUE(after == D::synced || after == D::noOp) << int(after);
    // An edit sent without a valid row version could be refused and end up as a failed row, so
    // this is the check that the pull restored the versions.
    EXPECT_EQ(failedRows(), 0);
    EXPECT_EQ(peer.sync().entity(accountId(), QStringLiteral("conversation"), task)->snapshot["title"],
              "Edited after the reset");
}

TEST_F(RestoreResetTest, ARestoreCutOffMidBaselineIsFinishedByTheNextRun)
{
    signIn();
    // Both rounds use the same account and library, so the second one starts with "First" already
    // on the cloud and re-seeds it together with "Second".
    for (const bool serverRefusesRepeatedStart : {false, true}) {
        SCOPED_TRACE(serverRefusesRepeatedStart ? "server refuses the repeated start" : "server answers it again");
        peer.sync().restoreKnobs().refuseRepeatedStart = serverRefusesRepeatedStart;
        seed(serverRefusesRepeatedStart ? QStringLiteral("Second") : QStringLiteral("First"));
        storage->restoreResetMarkerStore().write(
            {.restoreResetRequired = true,
             .clientRestoreId = QStringLiteral("cut-%1").arg(serverRefusesRepeatedStart),
             .phase = QStringLiteral("LOCAL_REPLACED_BACKEND_RESET_REQUIRED")});
        // The start request is answered normally and only the baseline upload fails, so the
        // restore is open on the server when the run ends. The fault is used up by that request:
        // the next run succeeds without clearing it.
        peer.scriptFault("POST", QStringLiteral("*/baseline"), {.status = 503});
        const SyncOrchestratorRunResult cut = run();
        EXPECT_EQ(cut.disposition, D::failed);
        ASSERT_TRUE(marker().has_value());
        // The phase and the restore id are what survive the failed run. They let a later run pick
        // up the open restore, even when the server will not answer a repeated start.
        EXPECT_EQ(marker()->phase, QStringLiteral("BASELINE_UPLOADING"));
        EXPECT_TRUE(marker()->restoreId.has_value());
        // The peer agrees that the restore is still open, so the next run really meets a restore
        // in progress.
        EXPECT_TRUE(peer.sync().account(accountId()).restore.isInProgress());
        EXPECT_EQ(run(SyncOrchestratorTrigger::startup).disposition, D::promotedLocalLibrary)
            << "the same restore is finished, not refused as in progress";
        EXPECT_FALSE(marker().has_value());
        EXPECT_EQ(peerLibrary(), localLibrary());
        EXPECT_FALSE(peer.sync().account(accountId()).restore.isInProgress());
    }
}

TEST_F(RestoreResetTest, HostileRestoreAnswersKeepTheMarkerAndTheNextRunFinishes)
{
    signIn();
    const HttpHeaderList html{{"content-type", "text/html"}};
    const QByteArray page = "<html><body><h1>502 Bad Gateway</h1></body></html>";
    struct Case {
        std::string name;
        QString path;
        PeerFault fault;
    };
    std::vector<Case> cases;
    // Three routes with five kinds of bad answer give fifteen cases; the refused connection added
    // after the loop makes sixteen.
    for (const auto& [route, path] : std::vector<std::pair<std::string, QString>>{
             {"start", QStringLiteral("/api/v1/sync/restore-reset/start")},
             {"baseline", QStringLiteral("*/baseline")},
             {"complete", QStringLiteral("*/complete")}}) {
        cases.push_back({"502 as an HTML page at the " + route, path, {.status = 502, .headers = html, .body = page}});
        cases.push_back({"429 without a body at the " + route, path, {.status = 429}});
        // The byte 0xFF cannot occur in valid UTF-8. The escape ends at the following backslash,
        // so the closing quote of the JSON string stays intact.
        cases.push_back({"invalid UTF-8 at the " + route, path, {.status = 200, .body = "{\"status\":\"\xff\"}"}});
        // A success status with none of the expected fields: the status alone must not count as a
        // completed step.
        cases.push_back({"202 with an empty object at the " + route, path, {.status = 202, .body = "{}"}});
        // The server did the work; its answer is lost on the way.
        cases.push_back({"a body cut mid-way at the " + route, path, {.cutAfterBodyBytes = 10, .realAnswer = true}});
    }
    // The empty path marks this case: there is no request to answer badly, so the loop stops the
    // peer from listening instead.
    cases.push_back({"a refused connection", QString(), {}});
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rounds share one library, which grows by five entities each time, so there is
        // something new to upload in every round. The counter also keeps the client restore ids
        // apart, from "hostile-1" on.
        seed(QStringLiteral("Round %1").arg(++round));
        storage->restoreResetMarkerStore().write({.restoreResetRequired = true,
                                                  .clientRestoreId = QStringLiteral("hostile-%1").arg(round),
                                                  .phase = QStringLiteral("LOCAL_REPLACED_BACKEND_RESET_REQUIRED")});
        // Taken before the bad answer and compared twice: after the failed run and again after the
        // one that recovers.
        const std::set<std::string> library = localLibrary();
        if (c.path.isEmpty()) {
            peer.stopListening();
        } else {
            peer.scriptFault("POST", c.path, c.fault);
        }
        const SyncOrchestratorRunResult hit = run();
        EXPECT_EQ(hit.disposition, D::failed);
        // The failure must also carry a message, including for answers that have no body to take
        // one from.
        EXPECT_FALSE(hit.errorMessage().isEmpty());
        EXPECT_TRUE(marker().has_value()) << "the restore is not forgotten";
        EXPECT_EQ(localLibrary(), library) << "nothing here is changed by the bad answer";

        // Both calls are made whichever way the round was disturbed, so the next run meets a peer
        // that answers normally.
        peer.clearFaults();
        peer.resumeListening();
        EXPECT_EQ(run(SyncOrchestratorTrigger::startup).disposition, D::promotedLocalLibrary);
        EXPECT_FALSE(marker().has_value());
        EXPECT_EQ(localLibrary(), library);
        // For the cut answers the server may already have done the step, so the repeated run must
        // end with the same library and not with missing or extra entities.
        EXPECT_EQ(peerLibrary(), library);
        EXPECT_FALSE(peer.sync().account(accountId()).restore.isInProgress());
        EXPECT_EQ(failedRows(), 0);
    }
}

TEST_F(RestoreResetTest, EditsAndDeletesMadeWhileTheBaselineIsSentReachTheCloud)
{
    const QString task = seed(QStringLiteral("Busy"));
    const QString snippet = await(work().snippetRepository().saveSnippet(
        {.title = QStringLiteral("Doomed"), .content = QStringLiteral("x")}));
    signIn();
    // The baseline's answer comes late: the person keeps working meanwhile.
    peer.scriptFault("POST", QStringLiteral("*/baseline"), {.lateMs = 5000, .realAnswer = true});
    // Shared with the detached run, which fills it when done; until then it is empty, and that is
    // what the wait further down looks at.
    auto finished = std::make_shared<std::optional<SyncOrchestratorRunResult>>();
    runDetached(runInto(storage.get(), SyncOrchestratorTrigger::postAuth, finished));
    // Waits until the peer has received the baseline request. From then on its contents are fixed,
    // so the edits below cannot be part of it and have to reach the cloud separately.
    ASSERT_TRUE(processEventsUntil([&] { return requestsEndingWith(QStringLiteral("/baseline")) == 1; }));
    await(work().conversationRepository().renameConversation(task, QStringLiteral("Renamed during the baseline")));
    await(work().snippetRepository().deleteSnippet(snippet));
    // The peer's answer is held back for 5000 ms on the test's timers, so advancing them by that
    // amount releases it. The edits above are therefore certain to happen while the run is still
    // waiting.
    timers.advance(5000);
    ASSERT_TRUE(processEventsUntil([&] { return finished->has_value(); }));
    ASSERT_EQ((*finished)->disposition, D::promotedLocalLibrary) << (*finished)->errorMessage().toStdString();

    // The automatic sync may have sent the edits already (its 3 s passed above).
    const D after = run().disposition;
    EXPECT_TRUE(after == D::synced || after == D::noOp) << int(after);
    EXPECT_EQ(failedRows(), 0);
    // The baseline carried the old title "Busy task", so the new one shows that the edit was kept
    // through the reset and sent afterwards.
    EXPECT_EQ(peer.sync().entity(accountId(), QStringLiteral("conversation"), task)->snapshot["title"],
              "Renamed during the baseline");
    // The snippet was still in the baseline, so the peer holds it. The deletion time shows that
    // the delete was sent later and that finishing the reset did not discard it.
    EXPECT_TRUE(peer.sync().entity(accountId(), QStringLiteral("snippet"), snippet)->deletedAtMs.has_value());
    EXPECT_EQ(peerLibrary(), localLibrary());
}

}  // namespace
