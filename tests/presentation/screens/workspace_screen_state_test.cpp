// The workspace screen's state over a real library: start-up, writing a
// prompt that survives a restart, task navigation, the lifecycle moments
// that persist the view, the board's place and the drawer's data commands
// with real ZIP archives.
#include "presentation/screens/manual_sync_messages.h"
#include "presentation/screens/workspace_screen_fixture.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QGuiApplication>

using namespace corvane;
using namespace corvane::testing;

namespace {

// Queries the database itself instead of the screen's models, so a result means the prompt was
// really written. The call waits for the query to finish; a task without prompts gives nullopt,
// otherwise the first row the repository returns.
std::optional<Dialog> firstPromptOf(AppDatabase& db, const QString& conversationId)
{
    // The id is captured by value, so the query has its own copy whenever the database gets to run
    // it.
    auto rows = await(db.execute(
        [conversationId](SqlConnection& c) { return DialogRepository::listDialogsForConversation(c, conversationId); }));
    // The empty check has to come first, since front() on an empty vector is undefined. Naming the
    // optional type lets both branches of the conditional agree on one type.
    return rows.empty() ? std::nullopt : std::optional<Dialog>(rows.front());
}

}  // namespace

// Follows one prompt through autosave into the database and the prompt list, then closes and
// reopens the library and looks for it again. Work that finishes through the event loop is polled
// for instead of being read straight away.
TEST_F(WorkspaceScreenTest, StartsTheEditorAndATypedPromptSurvivesARestart)
{
    // The state object already exists at this point; it becomes usable with startScreen().
    EXPECT_FALSE(state->ready());
    startScreen();

    // The task is made (and its fresh draft loaded) before typing starts.
    const QString taskId = createSelectedTask();
    ASSERT_FALSE(taskId.isEmpty());
    EXPECT_TRUE(processEventsUntil([&] { return state->tasks()->rowCount() == 1; }));

    // The number passed with the text is its length, 8 + 1 + 3 + 1 + 6 = 19, so changing the text
    // means changing the number too.
    state->composerEdited(QStringLiteral("Refactor the parser"), 19);
    // The step is taken from the service's own constant, so the test follows along if the autosave
    // delay changes.
    advance(ConversationEditorService::autosaveDelayMs);
    // The save runs after the delay has passed, so the row is waited for. A failure prints the
    // save error and the composer text, which tells a failed write from text that never reached
    // the composer.
    EXPECT_TRUE(processEventsUntil([&] { return firstPromptOf(storage->database(), taskId).has_value(); }))
        << qPrintable(workspace->conversationEditorService().saveErrorMessage()) << " composer: "
        << qPrintable(workspace->conversationEditorService().composerController()->text());
    // The list model is filled separately from the write and needs its own wait. This is an ASSERT
    // because index(0) below needs a row.
    ASSERT_TRUE(processEventsUntil([&] { return state->prompts()->rowCount() == 1; }));
    EXPECT_EQ(state->prompts()->index(0).data(WorkspacePromptListModel::TextRole).toString(),
              QStringLiteral("Refactor the parser"));

    // The order matters: the library is closed before it is opened again, and the screen is
    // started anew on it. The database is then fetched again from storage, because a reference
    // kept from before the close would be stale.
    closeLibrary();
    openLibrary();
    startScreen();
    const auto prompt = firstPromptOf(storage->database(), taskId);
    ASSERT_TRUE(prompt.has_value());
    EXPECT_EQ(prompt->draftText, QStringLiteral("Refactor the parser"));
    // Read without polling, so the task list has to be filled by the time startScreen() returns.
    EXPECT_EQ(state->tasks()->rowCount(), 1);
}

// Traces the history as a list with a current index. After three tasks it is [a, b, c] with c
// current; two steps back reach b and a, and one step forward returns to b at index 1.
TEST_F(WorkspaceScreenTest, NavigationHistoryMovesLikeABrowser)
{
    startScreen();
    ConversationEditorService& editor = workspace->conversationEditorService();
    const QString a = createSelectedTask();
    const QString b = createSelectedTask();
    const QString c = createSelectedTask();
    settle();
    EXPECT_EQ(state->navigationHistory().entries(), (QStringList{a, b, c}));

    // Runs one navigation step and reports what is selected, or an empty string for no selection.
    // The predicate is never true, so events are pumped for the full 50 ms; a step that should
    // change nothing has no condition to wait for.
    const auto selectedAfter = [&](auto step) {
        step();
        processEventsUntil([&] { return false; }, 50);
        return editor.selectedConversationId().value_or(QString());
    };
    EXPECT_EQ(selectedAfter([&] { state->navigateToPreviousConversation(); }), b);
    EXPECT_EQ(selectedAfter([&] { state->navigateToPreviousConversation(); }), a);
    EXPECT_EQ(selectedAfter([&] { state->navigateToNextConversation(); }), b);
    EXPECT_EQ(state->navigationHistory().currentIndex(), 1);

    // Choosing an unrelated task drops what lay ahead.
    const QString d = createSelectedTask();
    // The index stood at 1, on b, when d was selected. What followed b, here c, is cut and d
    // appended, turning [a, b, c] into [a, b, d].
    EXPECT_EQ(state->navigationHistory().entries(), (QStringList{a, b, d}));
    EXPECT_EQ(selectedAfter([&] { state->navigateToNextConversation(); }), d);  // at the end: nothing

    // The sidebar's background tap keeps the history; any other clearing empties it.
    state->clearSelectionFromSidebar();
    ASSERT_TRUE(processEventsUntil([&] { return !editor.selectedConversationId(); }));
    EXPECT_EQ(state->navigationHistory().entries(), (QStringList{a, b, d}));
    // Selecting d again, which is already the last entry, adds no duplicate.
    await(editor.selectConversation(d));
    EXPECT_EQ(state->navigationHistory().entries(), (QStringList{a, b, d}));
    // This goes to the editor directly instead of through the screen's sidebar method, so it
    // counts as the other kind of clearing.
    await(editor.resetSelectedConversationView());
    EXPECT_TRUE(state->navigationHistory().entries().isEmpty());
    // Stepping back in an empty history does nothing and leaves no task selected.
    state->navigateToPreviousConversation();
    EXPECT_FALSE(editor.selectedConversationId().has_value());
}

// Feeds lifecycle states to the screen and counts how often the hook is asked to persist, first by
// direct calls, then through the application's signal, and both ways again after disposal.
TEST_F(WorkspaceScreenTest, LifecyclePersistsOnlyWhenTheAppStepsBackAndNeverAfterDisposal)
{
    startScreen();
    struct Row {
        AppLifecycleState state;
        // A running total and not a count for the single row, which makes the order of the table
        // part of the test.
        int persists;
    };
    // Resumed and hidden leave the total at 0; inactive, paused and detached then add one each,
    // giving 1, 2 and 3.
    const Row rows[] = {{AppLifecycleState::resumed, 0}, {AppLifecycleState::hidden, 0},
                        {AppLifecycleState::inactive, 1}, {AppLifecycleState::paused, 2},
                        {AppLifecycleState::detached, 3}};
    for (const Row& row : rows) {
        state->didChangeAppLifecycleState(row.state);
        EXPECT_EQ(hooks->persists, row.persists) << int(row.state);
    }

    // The real application's state changes reach the screen too.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    // The total goes from 3 to 4 without events being pumped, so the signal has to reach the
    // screen synchronously.
    EXPECT_EQ(hooks->persists, 4);

    state->dispose();
    EXPECT_EQ(hooks->disposals, 1);
    // Both routes are tried after disposal, because a connection to the application left in place
    // would still raise the total above 4.
    state->didChangeAppLifecycleState(AppLifecycleState::inactive);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(hooks->persists, 4);
}

// Covers the width limit, the sidebar width and the two flags that choose what a narrow window
// shows: the board flag and the sidebar-or-workspace flag. The later blocks rely on the flags left
// by the earlier ones.
TEST_F(WorkspaceScreenTest, NarrowLayoutFlagsAndTheBoardPutThemBack)
{
    startScreen();
    // The limit is inclusive: 980 is already wide, 979.9 is still narrow.
    EXPECT_FALSE(WorkspaceScreenState::isWideLayout(979.9));
    EXPECT_TRUE(WorkspaceScreenState::isWideLayout(980));
    EXPECT_EQ(state->desktopSidebarWidth(), 286);
    state->preferences()->setDesktopLeftPaneWidth(DesktopLeftPaneWidth::wider);
    // The width follows the preference at once, from 286 to 384, without a restart or an event
    // loop turn.
    EXPECT_EQ(state->desktopSidebarWidth(), 384);

    const QString task = createSelectedTask();
    state->selectTask(task);
    EXPECT_TRUE(state->mobileShowsWorkspace());

    // Pane showing: open the board and close it, the pane shows again.
    state->quickSearch().open();
    state->openKanbanBoard();
    EXPECT_TRUE(state->showKanbanBoard());
    EXPECT_FALSE(state->quickSearch().isVisible());
    state->closeKanbanBoard();
    EXPECT_FALSE(state->showKanbanBoard());
    EXPECT_TRUE(state->mobileShowsWorkspace());

    // Board opened from the sidebar, a task chosen on it: the pane shows it.
    state->showSidebarInNarrowLayout();
    state->openKanbanBoard();
    // Making a second task moves the selection away from the first, so choosing the first one on
    // the board is a real change.
    const QString other = createSelectedTask();
    // The flag tells whether the layout is wide; false here also brings the workspace pane
    // forward.
    await(state->openConversationFromKanbanTask(task, false));
    EXPECT_FALSE(state->showKanbanBoard());
    EXPECT_TRUE(state->mobileShowsWorkspace());
    EXPECT_EQ(state->selectedConversationIdText(), task);

    // Wide: choosing a task leaves the layout flags alone and reveals it in the sidebar.
    state->showSidebarInNarrowLayout();
    state->openKanbanBoard();
    await(state->openConversationFromKanbanTask(other, true));
    EXPECT_FALSE(state->mobileShowsWorkspace());
    // An ASSERT, because back() on an empty list is undefined. The newest request carries the id
    // of the chosen task as its second part.
    ASSERT_FALSE(state->sidebarController()->keptRequests().empty());
    EXPECT_EQ(state->sidebarController()->keptRequests().back().second.toString(), other);
}

// The board's columns stay empty until the controller is attached and are emptied again on detach,
// although the task exists the whole time.
TEST_F(WorkspaceScreenTest, TheBoardHasCardsOnlyWhileAViewShowsIt)
{
    startScreen();
    const QString task = createSelectedTask();
    // Waiting for the task to reach the sidebar first means that an empty board is not just a task
    // that has yet to arrive.
    ASSERT_TRUE(processEventsUntil([&] { return state->tasks()->rowCount() == 1; }));
    // Flattens the cards of all columns into one list of task ids, in column order. A card lacking
    // the key would give an empty string and so fail the comparison.
    const auto cardIds = [&] {
        QStringList ids;
        for (const auto& column : state->kanbanColumns()->columns()) {
            for (const QVariant& card : column.cards) {
                ids.append(card.toMap().value(QStringLiteral("conversationId")).toString());
            }
        }
        return ids;
    };
    EXPECT_TRUE(cardIds().isEmpty());
    // Shown, the board reads the library and fills.
    state->kanbanBoardController()->attach();
    EXPECT_TRUE(processEventsUntil([&] { return cardIds() == QStringList{task}; })) << qPrintable(cardIds().join(','));
    state->kanbanBoardController()->detach();
    // Checked with no wait: detach() clears the cards before it returns.
    EXPECT_TRUE(cardIds().isEmpty());
}

// Exercises plain functions, so it needs neither the fixture nor a library.
TEST(KanbanProjectOptions, CountsTotalAndActiveTasksPerProjectInListOrder)
{
    const auto project = [](const char* id) { return Project{QString::fromLatin1(id), QString::fromLatin1(id)}; };
    const std::vector<Project> projects{project("P1"), project("P2"), project("P3")};
    const auto summary = [](const char* projectId, const char* status) {
        ConversationSummary s;
        s.projectId = QString::fromLatin1(projectId);
        s.status = QString::fromLatin1(status);
        return s;
    };
    // DRAFT and DONE give P1 a total of 2 with 1 active, and the two spellings of open give P2 the
    // same. P3 has no summary at all.
    const std::vector<ConversationSummary> summaries{summary("P1", "DRAFT"), summary("P1", "DONE"),
                                                     summary("P2", "OPEN"), summary("P2", "open")};
    const auto counts = buildKanbanProjectConversationCounts(summaries);
    // The argument order is active, then total (2, 4), while an option stores the total first and
    // then the active count (4, 2). Swapping them compiles without complaint, as both are numbers.
    const auto options = buildKanbanProjectOptions(projects, counts, 2, 4);
    ASSERT_EQ(options.size(), 4u);
    // The entry for all projects comes first and has no id, which pushes the projects to indexes 1
    // to 3.
    EXPECT_EQ(options[0], (KanbanProjectOption{std::nullopt, QStringLiteral("All projects"), 4, 2}));
    EXPECT_EQ(options[1], (KanbanProjectOption{QStringLiteral("P1"), QStringLiteral("P1"), 2, 1}));
    // Status names are exact: "open" is not active.
    EXPECT_EQ(options[2], (KanbanProjectOption{QStringLiteral("P2"), QStringLiteral("P2"), 2, 1}));
    // A project without tasks is still listed, with zero counts.
    EXPECT_EQ(options[3], (KanbanProjectOption{QStringLiteral("P3"), QStringLiteral("P3"), 0, 0}));
    EXPECT_EQ(resolveKanbanSelectedProjectId(projects, QStringLiteral("P2")), QStringLiteral("P2"));
    // An unknown id resolves to nullopt, the same value the entry for all projects carries.
    EXPECT_EQ(resolveKanbanSelectedProjectId(projects, QStringLiteral("gone")), std::nullopt);
}

// Selects a project id that is not in the library and waits for the editor to drop the filter by
// itself.
TEST_F(WorkspaceScreenTest, AVanishedProjectFilterFallsBackToAllProjectsOnce)
{
    startScreen();
    ConversationEditorService& editor = workspace->conversationEditorService();
    state->selectProject(QStringLiteral("no-such-project"));
    ASSERT_TRUE(processEventsUntil([&] { return !editor.projectFilterId().has_value(); }));
    // Gives late reactions time to run; if something restored the missing id, the next check would
    // see it.
    settle();
    // It stays on all projects: the missing id is not put back.
    EXPECT_FALSE(editor.projectFilterId().has_value());
    // The hook hears of both moves, first to the missing project and finally back to all projects.
    EXPECT_EQ(hooks->switches.first(), QStringLiteral("no-such-project"));
    EXPECT_EQ(hooks->switches.last(), QString());
}

// Makes one task before the backup and one after it, imports the archive and reopens the library.
// Finding just the first task shows that the import replaces the data and does not merge it.
TEST_F(WorkspaceScreenTest, BackupThenImportRestoresTheLibraryAndReloads)
{
    startScreen();
    const QString kept = createSelectedTask();
    const QString backups = dir.filePath(QStringLiteral("backups"));
    ASSERT_TRUE(QDir().mkpath(backups));
    // The chooser is set on the class and not on one object, so it has to be in place before the
    // command starts. The path is copied into the lambda, which therefore does not depend on the
    // local variable.
    AppStorageManager::setDefaultFolderChooser(
        [backups](QString, std::optional<QString>) { return answerPath(backups); });

    await(state->backupDataFromDrawer());
    EXPECT_TRUE(state->dataOperationMessage().isEmpty());
    const QStringList archives = QDir(backups).entryList({QStringLiteral("*.zip")});
    // An ASSERT, since the following lines take the first archive.
    ASSERT_EQ(archives.size(), 1);
    EXPECT_EQ(toastText(), QStringLiteral("Created ") + archives.first() + QStringLiteral("."));
    EXPECT_EQ(toastTone(), int(AppToastTone::Success));

    // A task made after the backup is gone once the backup is imported.
    const QString later = createSelectedTask();
    const QString archive = QDir(backups).filePath(archives.first());
    AppDataBackupService::setDefaultFileChooser(
        [archive](FileTypeGroup, std::optional<QString>, QString) { return answerPath(archive); });
    // The command is started but not awaited yet: it stops at its question, and awaiting it here
    // would wait for an answer that is given further down.
    auto running = state->importBackupFromDrawer();
    ASSERT_TRUE(processEventsUntil([&] { return state->question() == QStringLiteral("importBackup"); }));
    EXPECT_EQ(state->questionSubject(), archives.first());
    state->answerQuestion(true);
    // The running command is handed over to await, so the variable must not be used afterwards.
    await(std::move(running));
    EXPECT_TRUE(state->dataOperationMessage().isEmpty());
    EXPECT_EQ(toastText(), QStringLiteral("Imported ") + archives.first() + QStringLiteral("."));
    // A successful import asks for one reload; the failing import in the next test asks for none.
    EXPECT_EQ(reloads, 1);

    // Reopening makes the rows come from the stored library instead of from what the running
    // screen still holds.
    closeLibrary();
    openLibrary();
    startScreen();
    QStringList ids;
    for (const ConversationSidebarRow& row : state->tasks()->rows()) {
        ids.append(row.id);
    }
    // Compares the whole list, so an extra or repeated row would fail as well.
    EXPECT_EQ(ids, QStringList{kept});
    EXPECT_FALSE(ids.contains(later));
}

// Goes from quiet endings to loud ones: a dismissed picker and a declined import show no toast,
// while a broken archive and an unavailable picker show an error. The order matters because the
// check for no toast has to come before the first error.
TEST_F(WorkspaceScreenTest, CancelledOrFailedDataCommandsLeaveNoOverlayAndSayWhy)
{
    startScreen();
    // Cancelled pickers and a declined import: nothing at all.
    AppStorageManager::setDefaultFolderChooser([](QString, std::optional<QString>) { return answerPath(std::nullopt); });
    // A chooser that answers nullopt stands for a dismissed picker, and the command ends without a
    // message.
    await(state->backupDataFromDrawer());
    const QString garbage = dir.filePath(QStringLiteral("not-a-backup.zip"));
    {
        // The inner block closes the file, and so flushes its contents, before the import reads
        // it.
        QFile file(garbage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("this is not a zip archive");
    }
    AppDataBackupService::setDefaultFileChooser(
        [garbage](FileTypeGroup, std::optional<QString>, QString) { return answerPath(garbage); });
    // Even an unreadable archive gets as far as the question, so declining it ends without an
    // error.
    auto declined = state->importBackupFromDrawer();
    ASSERT_TRUE(processEventsUntil([&] { return !state->question().isEmpty(); }));
    state->answerQuestion(false);
    await(std::move(declined));
    EXPECT_FALSE(toasts.hasToast());
    EXPECT_TRUE(state->dataOperationMessage().isEmpty());

    // A broken archive: the error toast, the overlay gone, the library kept.
    const QString kept = createSelectedTask();
    auto failing = state->importBackupFromDrawer();
    ASSERT_TRUE(processEventsUntil([&] { return !state->question().isEmpty(); }));
    state->answerQuestion(true);
    await(std::move(failing));
    // Just the prefix is compared; the rest is the text of the underlying error.
    EXPECT_TRUE(toastText().startsWith(QStringLiteral("Unable to import backup: "))) << qPrintable(toastText());
    EXPECT_EQ(toastTone(), int(AppToastTone::Error));
    EXPECT_TRUE(state->dataOperationMessage().isEmpty());
    // A failed import asks for no reload, and the repository opened before it still finds the
    // task.
    EXPECT_EQ(reloads, 0);
    EXPECT_TRUE(await(workspace->conversationRepository().getById(kept)).has_value());

    // A picker that cannot be shown is said, not swallowed.
    AppStorageManager::setDefaultFolderChooser({});
    await(state->backupDataFromDrawer());
    EXPECT_TRUE(toastText().startsWith(QStringLiteral("Unable to backup app data: "))) << qPrintable(toastText());
}

// Disposes the screen while its backup is still running. The archive must be finished all the
// same, but nothing may be shown on a screen that is gone.
TEST_F(WorkspaceScreenTest, ABackupOutlivingTheScreenCompletesSilently)
{
    startScreen();
    createSelectedTask();
    const QString backups = dir.filePath(QStringLiteral("backups"));
    ASSERT_TRUE(QDir().mkpath(backups));
    AppStorageManager::setDefaultFolderChooser(
        [backups](QString, std::optional<QString>) { return answerPath(backups); });
    auto running = state->backupDataFromDrawer();
    // The command is already under way and is awaited after this call, so it resumes on a state
    // that has been disposed but not destroyed.
    state->dispose();
    await(std::move(running));
    EXPECT_EQ(QDir(backups).entryList({QStringLiteral("*.zip")}).size(), 1);
    EXPECT_FALSE(toasts.hasToast());
}

// Runs the deletion flow three times: with nothing to delete, with a project that is not the
// current one, and with the current one.
TEST_F(WorkspaceScreenTest, DeletingProjectsFromTheDrawer)
{
    startScreen();
    ConversationEditorService& editor = workspace->conversationEditorService();
    // Only the default project: the flow only informs, no toast.
    auto nothing = state->deleteProjectFromDrawer();
    ASSERT_TRUE(processEventsUntil([&] { return state->question() == QStringLiteral("deleteProjectEmpty"); }));
    // This question offers no choice, so the answer carries no value; it still has to be given for
    // the flow to end.
    state->answerQuestion({});
    await(std::move(nothing));
    EXPECT_FALSE(toasts.hasToast());

    ProjectRepository& projects = workspace->projectRepository();
    const QString alpha = await(projects.createProject(QStringLiteral("Alpha")));
    const QString beta = await(projects.createProject(QStringLiteral("Beta")));
    const Project defaultProject = await(projects.getDefaultProject());
    // Beta is selected before alpha so that beta becomes the remembered previous project.
    state->selectProject(beta);
    state->selectProject(alpha);
    ASSERT_TRUE(processEventsUntil([&] { return editor.projectFilterId() == alpha; }));
    EXPECT_EQ(state->previousSelectedProjectId(), beta);

    // Takes one project through both questions, the choice answered with its id and the
    // confirmation with true. Each answer waits until its question is showing, since an early one
    // would go to the wrong question. The default project must not be among the choices.
    const auto deleteThrough = [&](const QString& projectId) {
        auto running = state->deleteProjectFromDrawer();
        EXPECT_TRUE(processEventsUntil([&] { return state->question() == QStringLiteral("deleteProjectChoice"); }));
        QStringList offered;
        for (const QVariant& option : state->questionOptions()) {
            offered.append(option.toMap().value(QStringLiteral("projectId")).toString());
        }
        EXPECT_FALSE(offered.contains(defaultProject.id));
        state->answerQuestion(projectId);
        EXPECT_TRUE(processEventsUntil([&] { return state->question() == QStringLiteral("deleteProjectConfirm"); }));
        state->answerQuestion(true);
        await(std::move(running));
    };

    // Another project than the current one: the filter stays; the remembered one is forgotten.
    deleteThrough(beta);
    EXPECT_EQ(toastText(), QStringLiteral("Deleted Beta."));
    EXPECT_EQ(editor.projectFilterId(), alpha);
    EXPECT_FALSE(state->previousSelectedProjectId().has_value());

    // The current project: the view switches to the default project.
    deleteThrough(alpha);
    EXPECT_EQ(toastText(), QStringLiteral("Deleted Alpha."));
    EXPECT_EQ(editor.projectFilterId(), defaultProject.id);
}

// Builds the download address and opens it, without starting the screen first.
TEST_F(WorkspaceScreenTest, UpdatePageAddressAndOpenerFailure)
{
    // Full encoding shows the plus sign of the version as %2B; a bare plus in a query is often
    // read as a space.
    EXPECT_EQ(state->manualUpdateDownloadUrl(QStringLiteral("macos")).toString(QUrl::FullyEncoded),
              QStringLiteral("https://corvane.app/download-macos.html?from=app&platform=macos&current=1.0.0%2B1"));
    EXPECT_EQ(state->manualUpdateDownloadUrl(QStringLiteral("windows")).path(), QStringLiteral("/download-windows.html"));
    // A platform without a download page is refused with an exception instead of getting a made-up
    // address.
    EXPECT_THROW(state->manualUpdateDownloadUrl(QStringLiteral("linux")), std::invalid_argument);

    // The site is a setting.
    app->preferences().setString(QString::fromLatin1(WorkspaceScreenState::kDownloadSitePreference),
                                 QStringLiteral("https://downloads.example.org"));
    // The setting was written after the state was made, so a changed host shows that it is read
    // when the address is built.
    await(state->openManualUpdateDownloadPage(QStringLiteral("macos")));
    ASSERT_EQ(openedUrls.size(), 1);
    EXPECT_EQ(openedUrls.first().host(), QStringLiteral("downloads.example.org"));
    EXPECT_FALSE(toasts.hasToast());

    // From here on the fixture's opener reports failure, and the toast quotes the complete address
    // with its query.
    urlOpens = false;
    await(state->openManualUpdateDownloadPage(QStringLiteral("macos")));
    EXPECT_EQ(toastText(), QStringLiteral("Could not open https://downloads.example.org/download-macos.html"
                                          "?from=app&platform=macos&current=1.0.0%2B1."));
}

// Neither command throws or stays silent without a cloud: each completes with a toast. The tones
// differ, with Info for the sync and Error for the account deletion.
TEST_F(WorkspaceScreenTest, SyncAndAccountCommandsWithoutACloudSayWhy)
{
    await(state->syncNowFromUserAction());
    EXPECT_EQ(toastText(), QStringLiteral("Sync is not configured or authenticated."));
    EXPECT_EQ(toastTone(), int(AppToastTone::Info));

    await(state->requestAccountDeletionFromDrawer());
    EXPECT_EQ(toastText(), QStringLiteral("Log in before requesting account deletion."));
    EXPECT_EQ(toastTone(), int(AppToastTone::Error));
}

TEST(ManualSyncMessages, OutcomesBecomeOneToast)
{
    // Builds an outcome in which push and pull both went through; the arguments are local
    // successes, conflicts handled, remote changes pulled and failures to retry. The special cases
    // below start from it and alter one aspect each.
    const auto outcome = [](int s, int a, int p, int retryable = 0) {
        ManualSyncOutcome o;
        o.summary.successCount = s;
        o.summary.autoHandledConflictCount = a;
        o.summary.retryableFailureCount = retryable;
        o.pullPhase = ManualSyncPullPhase::completed;
        o.pushDisposition = ForegroundSyncPushDisposition::pushed;
        o.pullResult = LocalSyncPullResult{p, 0, 0};
        o.resultDisposition = SyncOrchestratorResultDisposition::synced;
        return o;
    };
    ManualSyncOutcome pullFailed = outcome(2, 1, 0);
    pullFailed.pullPhase = ManualSyncPullPhase::failed;
    // A failed pull has no result, so the message has to be built without reading one.
    pullFailed.pullResult.reset();
    ManualSyncOutcome stale = outcome(0, 0, 0);
    stale.pullResult->skippedStaleCount = 2;
    ManualSyncOutcome newer = outcome(1, 0, 0);
    newer.pullResult->skippedUnsupportedCount = 1;
    // Apart from the disposition, this outcome keeps its default values, so the disposition alone
    // leads to the message.
    ManualSyncOutcome notConfigured;
    notConfigured.resultDisposition = SyncOrchestratorResultDisposition::blockedNotConfigured;

    struct Row {
        ManualSyncOutcome outcome;
        QString message;
        int tone;
    };
    // Counts of 1 take the singular and 3 the plural. A clean sync that changed something is
    // Success, but skipped changes lower it to Info, as the single local change in the
    // newer-version row shows. A failed pull is an Error even though 2 local changes went through.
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
    };
    for (const Row& row : rows) {
        EXPECT_EQ(manualSyncOutcomeMessage(row.outcome), row.message);
        EXPECT_EQ(manualSyncOutcomeTone(row.outcome), row.tone) << qPrintable(row.message);
    }
}
