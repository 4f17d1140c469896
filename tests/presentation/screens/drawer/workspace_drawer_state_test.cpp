// The drawer's commands over a real library: backup and import with real ZIP
// archives (and an import whose copy cannot be prepared), project deletion,
// the update page, and sync without a cloud.
#include "application/sync_orchestration/sync_orchestrator.h"
#include "infrastructure/backup/restore_reset_marker_store.h"
#include "presentation/screens/drawer/manual_sync_messages.h"
#include "presentation/screens/sidebar/sidebar_conversation_list_model.h"
#include "presentation/screens/sidebar/sidebar_conversation_list_state.h"
#include "presentation/widgets/project_deletion_flow.h"
#include "presentation/widgets/workspace_dialog_host.h"
#include "support/workspace_screen_fixture.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <sqlite3.h>

#include <cstring>

using namespace corvane;
using namespace corvane::testing;

namespace {

// False while no dialog is up, so it can be polled until the import gets as far as asking.
bool importQuestionShown(WorkspaceScreenState& screen)
{
    WorkspaceDialogRequest* shown = screen.dialogs()->current();
    return shown && shown->dialogKey() == QStringLiteral("importBackupDialog");
}

// While it lives, every connection opened on a database file other than the
// live library's refuses to delete prompts: an imported copy whose prompts
// table is read-only. (A trigger would say the same from inside the file, but
// an import drops the triggers a backup brings before it opens the copy.)
class PromptDeletesRefusedOutside {
public:
    // SQLite's list of automatic extensions belongs to the whole process, and connections opened
    // before this line are not touched. The live path is stored before registering, since apply()
    // compares against it, and in canonical form, so that a link or another spelling of the same
    // file still matches.
    explicit PromptDeletesRefusedOutside(const QString& liveDatabase)
    {
        live_ = QFile::encodeName(QFileInfo(liveDatabase).canonicalFilePath()).toStdString();
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&apply));
    }
    // Cancelling needs the same function pointer that was registered. It stops apply() for later
    // connections; one opened meanwhile keeps its authorizer until it closes.
    ~PromptDeletesRefusedOutside() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&apply)); }
    PromptDeletesRefusedOutside(const PromptDeletesRefusedOutside&) = delete;
    PromptDeletesRefusedOutside& operator=(const PromptDeletesRefusedOutside&) = delete;

private:
    // SQLite asks this while it compiles a statement, so a denied delete fails before it touches a
    // row. Reads, inserts and deletes from other tables pass.
    static int refuse(void*, int action, const char* table, const char*, const char*, const char*)
    {
        return action == SQLITE_DELETE && table != nullptr && std::strcmp(table, "dialogs") == 0 ? SQLITE_DENY
                                                                                                  : SQLITE_OK;
    }
    // Runs for each connection as it opens. A database in memory or a temporary one has no file
    // name, so its path stays empty and it is left alone. The result is SQLITE_OK in both cases,
    // because an error here would make the open itself fail, and the test is about a failure later
    // on.
    static int apply(sqlite3* db, char**, const sqlite3_api_routines*)
    {
        const char* file = sqlite3_db_filename(db, "main");
        const QString path = file != nullptr ? QFileInfo(QFile::decodeName(file)).canonicalFilePath() : QString();
        if (!path.isEmpty() && QFile::encodeName(path).toStdString() != live_) {
            sqlite3_set_authorizer(db, &refuse, nullptr);
        }
        return SQLITE_OK;
    }
    // Static because SQLite calls apply() without a pointer to the object; two of these alive at
    // once would share one path.
    static inline std::string live_;
};

}  // namespace

TEST_F(WorkspaceScreenTest, BackupThenImportRestoresTheLibraryAndReloads)
{
    startScreen();
    const QString kept = createSelectedTask();
    const QString backups = dir.filePath(QStringLiteral("backups"));
    ASSERT_TRUE(QDir().mkpath(backups));
    // The chooser stands in for the system's folder dialog. It holds its own copy of the path, so
    // it does not depend on this local variable.
    AppStorageManager::setDefaultFolderChooser(
        [backups](QString, std::optional<QString>) { return answerPath(backups); });

    await(state->drawer()->backupDataFromDrawer());
    EXPECT_TRUE(state->drawer()->dataOperationMessage().isEmpty());
    const QStringList archives = QDir(backups).entryList({QStringLiteral("*.zip")});
    ASSERT_EQ(archives.size(), 1);
    EXPECT_EQ(toastText(), QStringLiteral("Created ") + archives.first() + QStringLiteral("."));
    EXPECT_EQ(toastTone(), int(AppToastTone::Success));

    // A task made after the backup is gone once the backup is imported.
    const QString later = createSelectedTask();
    const QString archive = QDir(backups).filePath(archives.first());
    AppDataBackupService::setDefaultFileChooser(
        [archive](FileTypeGroup, std::optional<QString>, QString) { return answerPath(archive); });
    // Not awaited yet: the import stops at its question, and waiting for its end here would keep
    // the test from ever answering.
    auto running = state->drawer()->importBackupFromDrawer();
    ASSERT_TRUE(processEventsUntil([&] { return importQuestionShown(*state); }));
    EXPECT_EQ(state->dialogs()->current()->title(), QStringLiteral("Import backup?"));
    // Button 1 goes ahead with the import; button 0, used in the next test, declines it.
    state->dialogs()->current()->pressButton(1);
    await(std::move(running));
    EXPECT_TRUE(state->drawer()->dataOperationMessage().isEmpty());
    EXPECT_EQ(toastText(), QStringLiteral("Imported ") + archives.first() + QStringLiteral("."));
    EXPECT_EQ(reloads, 1);

    // The reload was only counted above. Closing and opening the library here makes the check read
    // what is on disk, not what the old screen still held.
    closeLibrary();
    openLibrary();
    startScreen();
    QStringList ids;
    // The sidebar fills after the screen has started, so the rows are read once the list has
    // something in it.
    EXPECT_TRUE(processEventsUntil([&] { return !state->sidebar()->list()->isEmpty(); }));
    for (const SidebarConversationListRow& row : state->sidebar()->list()->entries()->rows()) {
        // Rows without a record stand for no task and are passed over.
        if (row.record) {
            ids.append(row.record->id);
        }
    }
    // The whole list is compared, so a leftover or doubled task would fail as well as a missing
    // one.
    EXPECT_EQ(ids, QStringList{kept});
    EXPECT_FALSE(ids.contains(later));
}

TEST_F(WorkspaceScreenTest, CancelledOrFailedDataCommandsLeaveNoOverlayAndSayWhy)
{
    startScreen();
    // Cancelled pickers and a declined import: nothing at all.
    AppStorageManager::setDefaultFolderChooser([](QString, std::optional<QString>) { return answerPath(std::nullopt); });
    // Can be awaited directly: with no folder chosen, the command ends without asking anything.
    await(state->drawer()->backupDataFromDrawer());
    const QString garbage = dir.filePath(QStringLiteral("not-a-backup.zip"));
    {
        // The inner block closes the file, so its bytes are written out before the import reads
        // it.
        QFile file(garbage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("this is not a zip archive");
    }
    AppDataBackupService::setDefaultFileChooser(
        [garbage](FileTypeGroup, std::optional<QString>, QString) { return answerPath(garbage); });
    // The question comes up although the file is no archive. The broken content matters only after
    // a yes, which is why declining leaves no toast and the same file gives an error further down.
    auto declined = state->drawer()->importBackupFromDrawer();
    ASSERT_TRUE(processEventsUntil([&] { return importQuestionShown(*state); }));
    state->dialogs()->current()->pressButton(0);
    await(std::move(declined));
    EXPECT_FALSE(toasts.hasToast());
    EXPECT_TRUE(state->drawer()->dataOperationMessage().isEmpty());

    // A broken archive: the error toast, the overlay gone, the library kept.
    const QString kept = createSelectedTask();
    // The chooser set above still answers with the same broken file.
    auto failing = state->drawer()->importBackupFromDrawer();
    ASSERT_TRUE(processEventsUntil([&] { return importQuestionShown(*state); }));
    state->dialogs()->current()->pressButton(1);
    await(std::move(failing));
    EXPECT_TRUE(toastText().startsWith(QStringLiteral("Unable to import backup: "))) << qPrintable(toastText());
    EXPECT_EQ(toastTone(), int(AppToastTone::Error));
    EXPECT_TRUE(state->drawer()->dataOperationMessage().isEmpty());
    EXPECT_EQ(reloads, 0);
    EXPECT_TRUE(await(workspace->conversationRepository().getById(kept)).has_value());

    // A picker that cannot be shown is said, not swallowed.
    AppStorageManager::setDefaultFolderChooser({});
    // An empty chooser is an error, unlike one that answers with no path. The import's toast may
    // still be up here, but it begins with other words and cannot pass for this one.
    await(state->drawer()->backupDataFromDrawer());
    EXPECT_TRUE(toastText().startsWith(QStringLiteral("Unable to backup app data: "))) << qPrintable(toastText());
}

// A backup whose copy fails the purge of its pending deletes (an SQL error in
// the copy) is refused in a sentence a person reads, not the database's text,
// and the library in use stays exactly as it was.
TEST_F(CloudWorkspaceScreenTest, AnImportWhoseCopyCannotBePreparedSaysSoPlainlyAndKeepsTheLibrary)
{
    startScreen();
    const QString task = await(workspace->conversationRepository().createConversation(
        3, ProjectRepository::defaultProjectId(), MutationDependency::none()));
    // Gives the task two prompts, named after it with "-d0" and "-d1". The first is deleted below,
    // the second stays, so the library still has a prompt to lose if the import went wrong.
    for (int i = 0; i < 2; ++i) {
        DialogsCompanion row = DialogsCompanion::insert(task + QStringLiteral("-d%1").arg(i), task, 1000 + i, 1000 + i);
        row.draftText = QStringLiteral("prompt %1").arg(i);
        row.sortOrder = qint64{i};
        await(workspace->dialogRepository().upsert(row));
    }
    signIn(QStringLiteral("ada@example.com"));
    // The local library goes up to the cloud first. The deletion that follows is then kept as a
    // pending delete, the kind of row the import has to purge.
    const SyncOrchestratorRunResult promoted =
        await(storage->syncOrchestrator().run({.trigger = SyncOrchestratorTrigger::postAuth}));
    ASSERT_EQ(promoted.disposition, SyncOrchestratorResultDisposition::promotedLocalLibrary)
        << promoted.errorMessage().toStdString();
    // Deleted here and not yet on the cloud: the import purges it from the copy.
    await(workspace->conversationEditorService().deleteDialog(task + QStringLiteral("-d0")));
    // COUNT(*) gives one row even over an empty table, so the first row can be read without a
    // check.
    const auto pendingDeletes = [](SqlConnection& c) {
        return c.selectFirst(QStringLiteral("SELECT COUNT(*) AS n FROM entity_sync_meta WHERE pending_delete = 1"))
            ->integer(QStringLiteral("n"));
    };
    // The test rests on this one row: with nothing to purge, the import would never run the delete
    // that is refused, and would succeed.
    ASSERT_EQ(await(storage->database().execute(pendingDeletes)), 1);

    const QString backups = dir.filePath(QStringLiteral("backups"));
    ASSERT_TRUE(QDir().mkpath(backups));
    AppStorageManager::setDefaultFolderChooser(
        [backups](QString, std::optional<QString>) { return answerPath(backups); });
    // Taken while the delete is still pending, so the archive carries it into the copy.
    await(state->drawer()->backupDataFromDrawer());
    const QStringList archives = QDir(backups).entryList({QStringLiteral("*.zip")});
    ASSERT_EQ(archives.size(), 1);
    // Made after the backup: it stays only if the library is not replaced.
    const QString later = createSelectedTask();
    // A picture of the library as sorted lines, so the order in which SQLite returns rows does not
    // matter. The prefix keeps equal ids from different tables apart, and pending_delete is part
    // of the line, so a purge or a changed flag in the live library would show too.
    const auto everything = [](SqlConnection& c) {
        QStringList rows;
        for (const char* sql : {"SELECT 'task ' || id AS r FROM conversations", "SELECT 'prompt ' || id AS r FROM dialogs",
                                "SELECT 'meta ' || entity_id || ' ' || pending_delete AS r FROM entity_sync_meta"}) {
            for (const SqlRow& row : c.select(QString::fromLatin1(sql))) {
                rows << row.text(QStringLiteral("r"));
            }
        }
        rows.sort();
        return rows;
    };
    const QStringList before = await(storage->database().execute(everything));
    // Makes sure the picture includes the task the backup lacks; without it, a replaced library
    // could go unnoticed.
    ASSERT_TRUE(before.contains(QStringLiteral("task ") + later));

    // Put in place only now, so the set-up and the backup above ran without it. It lasts to the
    // end of the test, and the live library, named here, can still delete prompts.
    const PromptDeletesRefusedOutside refused(storage->layout().databaseFilePath());
    const QString archive = QDir(backups).filePath(archives.first());
    AppDataBackupService::setDefaultFileChooser(
        [archive](FileTypeGroup, std::optional<QString>, QString) { return answerPath(archive); });
    // Removes the backup's toast, so that the text checked below can come only from the import.
    toasts.clear();
    auto running = state->drawer()->importBackupFromDrawer();
    ASSERT_TRUE(processEventsUntil([&] { return importQuestionShown(*state); }));
    state->dialogs()->current()->pressButton(1);
    await(std::move(running));

    EXPECT_EQ(toastText(), QStringLiteral("Unable to import backup: The selected backup could not be prepared for "
                                          "import. Your current library was not changed."))
        << qPrintable(toastText());
    EXPECT_EQ(toastTone(), int(AppToastTone::Error));
    // SQLite words a denied statement as "not authorized", and the others would come from the
    // statement or its table. The comparison minds case, so "SQL" also catches "SQLite" but not
    // ordinary lower-case words.
    for (const char* databaseWord : {"authorized", "dialogs", "DELETE", "SQL"}) {
        EXPECT_FALSE(toastText().contains(QString::fromLatin1(databaseWord))) << databaseWord;
    }
    EXPECT_TRUE(state->drawer()->dataOperationMessage().isEmpty());
    EXPECT_EQ(reloads, 0);
    // Compared with the picture taken before the import: the later task, the remaining prompt and
    // the pending delete must all still be there.
    EXPECT_EQ(await(storage->database().execute(everything)), before);
    // A marker left behind would mean that the refused import had recorded a restore.
    EXPECT_FALSE(storage->restoreResetMarkerStore().read().has_value());
}

TEST_F(WorkspaceScreenTest, ABackupOutlivingTheScreenCompletesSilently)
{
    startScreen();
    createSelectedTask();
    const QString backups = dir.filePath(QStringLiteral("backups"));
    ASSERT_TRUE(QDir().mkpath(backups));
    AppStorageManager::setDefaultFolderChooser(
        [backups](QString, std::optional<QString>) { return answerPath(backups); });
    // Started but not awaited, so that the screen is disposed while the command is still
    // unfinished. The command must then reach its end without the screen: the archive is written,
    // but no toast is shown.
    auto running = state->drawer()->backupDataFromDrawer();
    state->dispose();
    await(std::move(running));
    EXPECT_EQ(QDir(backups).entryList({QStringLiteral("*.zip")}).size(), 1);
    EXPECT_FALSE(toasts.hasToast());
}

TEST_F(WorkspaceScreenTest, DeletingProjectsFromTheDrawer)
{
    // Checks for a dialog first, since there is none between two steps of the flow, and then for
    // its key, so one dialog is not taken for the next.
    const auto shownDialog = [&](const QString& key) {
        return state->dialogs()->current() && state->dialogs()->current()->dialogKey() == key;
    };
    startScreen();
    ConversationEditorService& editor = workspace->conversationEditorService();
    // Only the default project: the flow only informs, no toast.
    auto nothing = state->drawer()->deleteProjectFromDrawer();
    ASSERT_TRUE(processEventsUntil([&] { return shownDialog(QStringLiteral("deleteProjectEmptyDialog")); }));
    state->dialogs()->current()->pressButton(0);
    await(std::move(nothing));
    EXPECT_FALSE(toasts.hasToast());

    ProjectRepository& projects = workspace->projectRepository();
    const QString alpha = await(projects.createProject(QStringLiteral("Alpha")));
    const QString beta = await(projects.createProject(QStringLiteral("Beta")));
    const Project defaultProject = await(projects.getDefaultProject());
    // Beta is chosen before Alpha so that it becomes the previous project while Alpha is the
    // current one. The first deletion below depends on that order.
    state->navigation()->selectProject(beta);
    state->navigation()->selectProject(alpha);
    ASSERT_TRUE(processEventsUntil([&] { return editor.projectFilterId() == alpha; }));

    // Walks through the whole flow: choose a project, confirm, wait for the end. It returns
    // nothing because ASSERT_NE may only be used in a function returning void; a failure there
    // leaves this helper, not the test.
    const auto deleteThrough = [&](const QString& projectId) {
        auto running = state->drawer()->deleteProjectFromDrawer();
        EXPECT_TRUE(processEventsUntil([&] { return shownDialog(QStringLiteral("deleteProjectSelectionDialog")); }));
        // The selection dialog has its own type, with the list of projects and select(); the cast
        // gives null if another kind of request is up.
        auto* selection = qobject_cast<ProjectDeletionSelectionRequest*>(state->dialogs()->current());
        ASSERT_NE(selection, nullptr);
        QStringList offered;
        for (const QVariant& option : selection->projects()) {
            offered.append(option.toMap().value(QStringLiteral("projectId")).toString());
        }
        // The default project must not be offered, since the view falls back to it when the
        // current project is deleted.
        EXPECT_FALSE(offered.contains(defaultProject.id));
        // The choice is made before the press, because button 1 acts on the project selected at
        // that moment.
        selection->select(projectId);
        selection->pressButton(1);
        EXPECT_TRUE(processEventsUntil([&] { return shownDialog(QStringLiteral("deleteProjectConfirmationDialog")); }));
        state->dialogs()->current()->pressButton(1);
        await(std::move(running));
    };

    // Another project than the current one: the filter stays; it is no longer offered as the previous one.
    deleteThrough(beta);
    EXPECT_EQ(toastText(), QStringLiteral("Deleted Beta."));
    EXPECT_EQ(editor.projectFilterId(), alpha);
    EXPECT_EQ(hooks->forgottenProjects, QStringList{beta});

    // The current project: the view switches to the default project.
    deleteThrough(alpha);
    EXPECT_EQ(toastText(), QStringLiteral("Deleted Alpha."));
    // Alpha was the filter until now, so the filter has to move; when Beta went, it could stay.
    EXPECT_EQ(editor.projectFilterId(), defaultProject.id);
}

TEST_F(WorkspaceScreenTest, UpdatePageAddressAndOpenerFailure)
{
    // The version 1.0.0+1 appears as 1.0.0%2B1: a bare plus sign in a query is often read as a
    // space, so it has to be encoded.
    EXPECT_EQ(state->drawer()->manualUpdateDownloadUrl(QStringLiteral("macos")).toString(QUrl::FullyEncoded),
              QStringLiteral("https://corvane.app/download-macos.html?from=app&platform=macos&current=1.0.0%2B1"));
    EXPECT_EQ(state->drawer()->manualUpdateDownloadUrl(QStringLiteral("windows")).path(), QStringLiteral("/download-windows.html"));
    EXPECT_EQ(state->drawer()->manualUpdateDownloadUrl(QStringLiteral("linux")).toString(QUrl::FullyEncoded),
              QStringLiteral("https://corvane.app/download-linux.html?from=app&platform=linux&current=1.0.0%2B1"));
    // Platform names are matched exactly. A capital letter or an empty name throws instead of
    // leading to a page that may not exist.
    EXPECT_THROW(state->drawer()->manualUpdateDownloadUrl(QStringLiteral("Linux")), std::invalid_argument);
    EXPECT_THROW(state->drawer()->manualUpdateDownloadUrl(QString()), std::invalid_argument);

    // The site is a setting.
    app->preferences().setString(QString::fromLatin1(WorkspaceDrawerState::kDownloadSitePreference),
                                 QStringLiteral("https://downloads.example.org"));
    await(state->drawer()->openManualUpdateDownloadPage(QStringLiteral("macos")));
    ASSERT_EQ(openedUrls.size(), 1);
    // The setting replaces the host that the addresses above had, without a new screen: it is read
    // when the page is opened.
    EXPECT_EQ(openedUrls.first().host(), QStringLiteral("downloads.example.org"));
    EXPECT_FALSE(toasts.hasToast());

    // The drawer's entry names the platform it runs on, through the same setting.
    state->drawer()->checkForUpdates();
    // checkForUpdates() is not awaited, so the test waits for the second address to arrive. The
    // expected page is the Linux one, so this check holds when the test runs on Linux.
    ASSERT_TRUE(corvane::testing::processEventsUntil([&] { return openedUrls.size() == 2; }));
    EXPECT_EQ(openedUrls.last().toString(QUrl::FullyEncoded),
              QStringLiteral("https://downloads.example.org/download-linux.html?from=app&platform=linux&current=1.0.0%2B1"));

    // From here the opener reports failure. The toast then gives the full address, still encoded,
    // so a person can copy it into a browser; the last full stop belongs to the sentence.
    urlOpens = false;
    await(state->drawer()->openManualUpdateDownloadPage(QStringLiteral("macos")));
    EXPECT_EQ(toastText(), QStringLiteral("Could not open https://downloads.example.org/download-macos.html"
                                          "?from=app&platform=macos&current=1.0.0%2B1."));
}

TEST_F(WorkspaceScreenTest, SyncAndAccountCommandsWithoutACloudSayWhy)
{
    // Nobody has signed in here. A sync that cannot run is told as information, while the deletion
    // request below, refused for the same lack of an account, is an error.
    await(state->drawer()->syncNowFromUserAction());
    EXPECT_EQ(toastText(), QStringLiteral("Sync is not configured or authenticated."));
    EXPECT_EQ(toastTone(), int(AppToastTone::Info));

    await(state->drawer()->requestAccountDeletionFromDrawer());
    EXPECT_EQ(toastText(), QStringLiteral("Log in before requesting account deletion."));
    EXPECT_EQ(toastTone(), int(AppToastTone::Error));
}

TEST(ManualSyncMessages, OutcomesBecomeOneToast)
{
    // Builds a finished run from its counts: local changes synced, conflicts kept as copies,
    // remote changes applied, and changes to retry. Push and pull both count as done, so a row
    // differs from a plain success only where the lines below alter it. For example, outcome(1, 0,
    // 3) is one change sent and three received.
    const auto outcome = [](int s, int a, int p, int retryable = 0) {
        ManualSyncOutcome o;
        o.summary.successCount = s;
        o.summary.autoHandledConflictCount = a;
        o.summary.retryableFailureCount = retryable;
        o.pullPhase = ManualSyncPullPhase::completed;
        o.pushDisposition = ForegroundSyncPushDisposition::pushed;
        o.pullResult = LocalSyncPullResult{.appliedCount = p};
        o.resultDisposition = SyncOrchestratorResultDisposition::synced;
        return o;
    };
    // The push went through and the pull did not, so there is no pull result to count from. The
    // message names the one conflict but not the two synced changes, and the failed half decides
    // the tone.
    ManualSyncOutcome pullFailed = outcome(2, 1, 0);
    pullFailed.pullPhase = ManualSyncPullPhase::failed;
    pullFailed.pullResult.reset();
    // Nothing was applied, but two remote changes were skipped as stale, so "up to date" gets a
    // second sentence.
    ManualSyncOutcome stale = outcome(0, 0, 0);
    stale.pullResult->skippedStaleCount = 2;
    // One change was synced, which alone would be a success; the skipped remote change lowers the
    // tone to Info.
    ManualSyncOutcome newer = outcome(1, 0, 0);
    newer.pullResult->skippedUnsupportedCount = 1;
    // This outcome and the next carry no counts. The disposition alone must choose the message, or
    // their zeros would read as "You're up to date."
    ManualSyncOutcome notConfigured;
    notConfigured.resultDisposition = SyncOrchestratorResultDisposition::blockedNotConfigured;
    ManualSyncOutcome restoring;
    restoring.resultDisposition = SyncOrchestratorResultDisposition::blockedRestoreInProgress;

    struct Row {
        ManualSyncOutcome outcome;
        QString message;
        int tone;
    };
    // The counts of 1, 2 and 3 also check the wording: "1 local change" but "3 remote changes", "a
    // new copy" but "new copies".
    const Row rows[] = {
        {outcome(1, 0, 3), QStringLiteral("Synced 1 local change and 3 remote changes."), AppToastTone::Success},
        {outcome(0, 0, 0), QStringLiteral("You're up to date."), AppToastTone::Info},
        {outcome(0, 2, 0), QStringLiteral("Preserved 2 local conflicts as new copies."), AppToastTone::Success},
        {pullFailed, QStringLiteral("Local changes synced. Preserved 1 local conflict as a new copy. Remote sync failed."),
         AppToastTone::Error},
        {outcome(0, 0, 0, 1), QStringLiteral("Sync finished. Some local changes will retry later or could not sync."),
         AppToastTone::Info},
        {stale, QStringLiteral("You're up to date. Some stale remote changes were skipped."), AppToastTone::Info},
        {newer, QStringLiteral("Synced 1 local change. Some remote changes need a newer app version."), AppToastTone::Info},
        {outcome(0, 0, 1), QStringLiteral("Pulled 1 remote change."), AppToastTone::Success},
        {notConfigured, QStringLiteral("Sync is not configured or authenticated."), AppToastTone::Info},
        // Held back by the server's restore: nothing ran, so not "up to date".
        {restoring, QStringLiteral("A cloud restore is still in progress. Try again shortly."), AppToastTone::Info},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(manualSyncOutcomeMessage(row.outcome), row.message);
        // On failure the row's message is printed, since the tone is a bare number that does not
        // tell which row went wrong.
        EXPECT_EQ(manualSyncOutcomeTone(row.outcome), row.tone) << qPrintable(row.message);
    }
}
