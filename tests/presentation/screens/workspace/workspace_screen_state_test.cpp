// The workspace screen's state over a real library: start-up and a prompt
// that survives a restart, the lifecycle moments that persist the view, and
// navigation (history, project switch, the narrow layout and the board).
#include "application/services/app_lifecycle_events.h"
#include "presentation/screens/workspace/workspace_project_list_model.h"
#include "support/workspace_screen_fixture.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

// Runs the workspace screen's state over a library that the fixture opens, closes and opens again.
// Tests call startScreen() first, then act through the state's parts (navigation, sidebar, pane,
// preferences) or through the editor service. Much of the work ends later in the event loop, so
// results are awaited or polled before they are checked. This helper reads a task's first prompt
// straight from the database, giving nothing when there are no rows, so that saved text can be
// checked apart from what the screen shows.
std::optional<Dialog> firstPromptOf(AppDatabase& db, const QString& conversationId)
{
    auto rows = await(db.execute(
        [conversationId](SqlConnection& c) { return DialogRepository::listDialogsForConversation(c, conversationId); }));
    return rows.empty() ? std::nullopt : std::optional<Dialog>(rows.front());
}

}  // namespace

TEST_F(WorkspaceScreenTest, StartsTheEditorAndATypedPromptSurvivesARestart)
{
    // The state exists before the screen is started, but its navigation must not claim to be ready
    // yet.
    EXPECT_FALSE(state->navigation()->ready());
    startScreen();

    // The task is made (and its fresh draft loaded) before typing starts.
    const QString taskId = createSelectedTask();
    ASSERT_FALSE(taskId.isEmpty());
    EXPECT_TRUE(processEventsUntil([&] { return state->sidebar()->list()->taskCount() == 1; }));

    workspace->conversationEditorService().composerController()->setText(QStringLiteral("Refactor the parser"));
    // Moving the clock by the autosave delay only sets the save going; the row arrives later,
    // which is why the next check polls the database.
    advance(ConversationEditorService::autosaveDelayMs);
    EXPECT_TRUE(processEventsUntil([&] { return firstPromptOf(storage->database(), taskId).has_value(); }))
        << qPrintable(workspace->conversationEditorService().saveErrorMessage()) << " composer: "
        << qPrintable(workspace->conversationEditorService().composerController()->text());
    // An assertion, not an expectation, because the next line takes the front entry and needs one
    // to be there.
    ASSERT_TRUE(processEventsUntil([&] { return state->pane()->timeline()->rowCount() == 1; }));
    EXPECT_EQ(state->pane()->timeline()->entries().front().item->dialog.draftText, QStringLiteral("Refactor the parser"));

    // Only the task's id is carried across the restart. The database and the state are fetched
    // again from the fixture, so the text found below comes from storage.
    closeLibrary();
    openLibrary();
    startScreen();
    const auto prompt = firstPromptOf(storage->database(), taskId);
    ASSERT_TRUE(prompt.has_value());
    EXPECT_EQ(prompt->draftText, QStringLiteral("Refactor the parser"));
    EXPECT_EQ(state->sidebar()->list()->taskCount(), 1);
}

TEST_F(WorkspaceScreenTest, LifecyclePersistsOnlyWhenTheAppStepsBackAndNeverAfterDisposal)
{
    startScreen();
    struct Row {
        AppLifecycleState state;
        int persists;
    };
    // The numbers are running totals, not counts for each state: resumed and hidden add nothing,
    // then inactive, paused and detached add one each, ending at 3.
    const Row rows[] = {{AppLifecycleState::resumed, 0}, {AppLifecycleState::hidden, 0},
                        {AppLifecycleState::inactive, 1}, {AppLifecycleState::paused, 2},
                        {AppLifecycleState::detached, 3}};
    for (const Row& row : rows) {
        state->didChangeAppLifecycleState(row.state);
        EXPECT_EQ(hooks->persists, row.persists) << int(row.state);
    }

    // The application's lifecycle events reach the screen too.
    emit app->lifecycleEvents().stateChanged(AppLifecycleState::paused);
    // Exactly one more than the 3 from the table, so the event reached the screen once and not
    // twice.
    EXPECT_EQ(hooks->persists, 4);

    state->dispose();
    EXPECT_EQ(hooks->disposals, 1);
    // Both ways in are tried after disposal, the direct call and the application's signal. The
    // total has to stay at 4.
    state->didChangeAppLifecycleState(AppLifecycleState::inactive);
    emit app->lifecycleEvents().stateChanged(AppLifecycleState::inactive);
    EXPECT_EQ(hooks->persists, 4);
}

TEST_F(WorkspaceScreenTest, NavigationHistoryMovesLikeABrowser)
{
    startScreen();
    ConversationEditorService& editor = workspace->conversationEditorService();
    // Each new task is also selected, so creating three of them is what fills the history, in that
    // order.
    const QString a = createSelectedTask();
    const QString b = createSelectedTask();
    const QString c = createSelectedTask();
    settle();
    EXPECT_EQ(state->navigation()->navigationHistory().entries(), (QStringList{a, b, c}));

    const auto selectedAfter = [&](auto step) {
        step();
        // The condition is never true, so the event loop runs for the whole 50. This gives a late
        // selection time to land, and also lets a step that should do nothing prove it. No
        // selection reads as an empty string.
        processEventsUntil([&] { return false; }, 50);
        return editor.selectedConversationId().value_or(QString());
    };
    EXPECT_EQ(selectedAfter([&] { state->navigation()->navigateToPreviousConversation(); }), b);
    EXPECT_EQ(selectedAfter([&] { state->navigation()->navigateToPreviousConversation(); }), a);
    EXPECT_EQ(selectedAfter([&] { state->navigation()->navigateToNextConversation(); }), b);
    // Starting on c at index 2, the steps went to b (1), to a (0) and forward to b (1). Moving
    // through the history leaves its entries alone and shifts only the index.
    EXPECT_EQ(state->navigation()->navigationHistory().currentIndex(), 1);

    // Choosing an unrelated task drops what lay ahead.
    const QString d = createSelectedTask();
    // The position was on b, so c lay ahead and is dropped before d is added.
    EXPECT_EQ(state->navigation()->navigationHistory().entries(), (QStringList{a, b, d}));
    EXPECT_EQ(selectedAfter([&] { state->navigation()->navigateToNextConversation(); }), d);  // at the end: nothing

    // The sidebar's background tap keeps the history; any other clearing empties it.
    state->navigation()->clearSelectionFromSidebar();
    ASSERT_TRUE(processEventsUntil([&] { return !editor.selectedConversationId(); }));
    EXPECT_EQ(state->navigation()->navigationHistory().entries(), (QStringList{a, b, d}));
    await(editor.selectConversation(d));
    // Going back to d, the entry the history still stands on, adds no second d.
    EXPECT_EQ(state->navigation()->navigationHistory().entries(), (QStringList{a, b, d}));
    await(editor.resetSelectedConversationView());
    EXPECT_TRUE(state->navigation()->navigationHistory().entries().isEmpty());
    state->navigation()->navigateToPreviousConversation();
    EXPECT_FALSE(editor.selectedConversationId().has_value());
}

TEST_F(WorkspaceScreenTest, NarrowLayoutFlagsAndTheBoardPutThemBack)
{
    startScreen();
    // The limit itself counts as wide: 979.9 is narrow and 980 is wide.
    EXPECT_FALSE(WorkspaceNavigationState::isWideLayout(979.9));
    EXPECT_TRUE(WorkspaceNavigationState::isWideLayout(980));
    EXPECT_EQ(state->preferences()->desktopLeftPaneWidthPixels(), 286);
    state->preferences()->setDesktopLeftPaneWidth(DesktopLeftPaneWidth::wider);
    EXPECT_EQ(state->preferences()->desktopLeftPaneWidthPixels(), 384);

    const QString task = createSelectedTask();
    state->navigation()->selectTask(task);
    EXPECT_TRUE(state->navigation()->mobileShowsWorkspace());

    // Pane showing: open the board and close it, the pane shows again.
    state->quickSearch()->service().open();
    state->navigation()->openKanbanBoard();
    EXPECT_TRUE(state->navigation()->showKanbanBoard());
    EXPECT_FALSE(state->quickSearch()->service().isVisible());
    state->navigation()->closeKanbanBoard();
    EXPECT_FALSE(state->navigation()->showKanbanBoard());
    EXPECT_TRUE(state->navigation()->mobileShowsWorkspace());

    // Board opened from the sidebar, a task chosen on it: the pane shows it.
    state->navigation()->showSidebarInNarrowLayout();
    state->navigation()->openKanbanBoard();
    // Creating this task while the board is open moves the selection off the first one, so opening
    // that one from the board is a real change.
    const QString other = createSelectedTask();
    await(state->navigation()->openConversationFromKanbanTask(task, false));
    EXPECT_FALSE(state->navigation()->showKanbanBoard());
    EXPECT_TRUE(state->navigation()->mobileShowsWorkspace());
    EXPECT_EQ(state->navigation()->selectedConversationIdText(), task);

    // Wide: choosing a task leaves the layout flags alone and reveals it in the sidebar.
    state->navigation()->showSidebarInNarrowLayout();
    state->navigation()->openKanbanBoard();
    await(state->navigation()->openConversationFromKanbanTask(other, true));
    EXPECT_FALSE(state->navigation()->mobileShowsWorkspace());
    const auto& reveal = state->sidebar()->controller()->pendingReveal();
    ASSERT_TRUE(reveal.has_value());
    EXPECT_EQ(reveal->conversationId, other);
    EXPECT_EQ(reveal->kind, SidebarRevealKind::tagSearch);
}


TEST_F(WorkspaceScreenTest, TheProjectListSpeaksOnlyWhenAProjectChanged)
{
    startScreen();
    WorkspaceProjectListModel* projects = state->projectList();
    const QString taskId = createSelectedTask();
    int changes = 0;
    // Connected after the start and the task's creation, so the count begins at zero with the list
    // already filled.
    QObject::connect(projects, &WorkspaceProjectListModel::projectsChanged, [&] { ++changes; });

    // A task's sync bookkeeping wakes the projects' watch with an equal list.
    await(storage->database().transaction([taskId](SqlConnection& c) {
        // The upsert changes the row whether or not it existed: a new one starts at 1, an old one
        // goes up by 1. The last argument names the table written to.
        c.execute(QStringLiteral("INSERT INTO entity_sync_meta (entity_type, entity_id, dirty, updated_at) "
                                 "VALUES (?, ?, 1, 1) ON CONFLICT (entity_type, entity_id) DO UPDATE SET "
                                 "updated_at = updated_at + 1"),
                  {toName(SyncEntityType::conversation), taskId}, {QStringLiteral("entity_sync_meta")});
    }));
    await(storage->database().transaction([](SqlConnection& c) {
        // Writes the projects table without altering any value, the second way to wake the watch
        // with an equal list.
        c.execute(QStringLiteral("UPDATE projects SET name = name"), {}, {QStringLiteral("projects")});
    }));
    // A count of zero means something only once the watches have had time to run, hence the
    // settling before the check.
    settle();
    settle();
    EXPECT_EQ(changes, 0);

    const QString id = await(workspace->projectRepository().createProject(QStringLiteral("Garden")));
    // A real change signals once. It also shows that the connection works, so the zero above was
    // not mere silence.
    EXPECT_TRUE(processEventsUntil([&] { return changes == 1; }));
    // Two rows: the project that was already there and "Garden".
    EXPECT_EQ(projects->rowCount(), 2);
    EXPECT_FALSE(id.isEmpty());
}
