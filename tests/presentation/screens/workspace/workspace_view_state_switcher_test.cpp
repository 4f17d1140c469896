// The per-project view across start-up, project switches and lifecycle
// changes, over a real library, the real editor and search services and a
// real preferences file. Each moment that writes the document has a test;
// the rest (typing a search, moving the selection) must write nothing.
#include "presentation/screens/workspace/workspace_view_state_switcher.h"

#include "application/services/editor_test_fixture.h"
#include "application/services/workspace_quick_search_service.h"
#include "application/services/workspace_search_service.h"
#include "infrastructure/preferences/preferences_store.h"
#include "infrastructure/repositories/search_repository.h"

#include <gtest/gtest.h>

#include <future>

namespace corvane::testing {
namespace {

// Runs the project switcher against a fake screen and checks which project, search, selection and
// layout come back, and what reaches the preferences file. A typical test seeds the file, calls
// start(), changes the search or the host, switches project, and then compares the services with a
// freshly reopened file. The fake host and the quick search outlive each switcher, while open()
// builds a new switcher over whichever editor the fixture holds at that moment. Asynchronous work
// must be awaited and drained before checking, since a switch continues after waits on the
// library.
const QString kDefault = QStringLiteral("project_no_project");
const QString kA = QStringLiteral("project-a");
const QString kB = QStringLiteral("project-b");
// A single project id kept beside the full document. Start-up falls back to it when no document is
// stored, and it is absent while all projects are shown.
const QString kMirrorKey = QStringLiteral("workspace.selectedProjectFilter");
// Tests use this key directly to plant or read the raw JSON text, so it has to match the store's
// key for the default namespace.
const QString kDocumentKey = QStringLiteral("workspace.viewState.default");

// The screen as the switcher sees it: sidebar and pane handles that keep
// the last state they were given, as they do while no view is attached.
class FakeWorkspaceHost : public WorkspaceViewStateHost {
public:
    bool isWorkspaceMounted() const override { return mounted; }
    WorkspaceLayoutFlags workspaceLayoutFlags() const override { return flags; }
    void applyWorkspaceLayoutFlags(const WorkspaceLayoutFlags& next) override { flags = next; }
    WorkspaceSidebarViewState captureSidebarViewState() override { return sidebar; }
    void restoreSidebarViewState(const WorkspaceSidebarViewState& state) override { sidebar = state; }
    // The selection comes from the caller, so both ids overwrite what the fake held. The other
    // pane fields, such as the list offset, are returned as the test or the last restore left
    // them.
    WorkspacePaneViewState capturePaneViewState(const std::optional<QString>& conversationId,
                                                const std::optional<QString>& dialogId) override
    {
        pane.selectedConversationId = conversationId;
        pane.selectedDialogId = dialogId;
        return pane;
    }
    void restorePaneViewState(const WorkspacePaneViewState& state) override
    {
        pane = state;
        // Counted so that a test can tell a restore with equal content from no restore at all.
        ++paneRestores;
    }
    void focusQuickSearchField() override { ++quickSearchFocusRequests; }
    // Acts as the sidebar would: it counts the request and calls back into the switcher, finishing
    // only when that switch does. The filter is taken by value, so the coroutine keeps its own
    // copy while suspended.
    QCoro::Task<> selectProjectInSidebar(std::optional<QString> projectFilter) override
    {
        ++sidebarSwitches;
        co_await switcher->selectProjectFromSidebar(projectFilter);
    }

    // Not owned. open() sets it, and assigning a fresh FakeWorkspaceHost clears it, so open() or
    // start() must run before selectProjectInSidebar() is used again.
    WorkspaceProjectSwitcher* switcher = nullptr;
    bool mounted = true;
    WorkspaceLayoutFlags flags;
    WorkspaceSidebarViewState sidebar;
    WorkspacePaneViewState pane;
    int paneRestores = 0;
    int quickSearchFocusRequests = 0;
    int sidebarSwitches = 0;
};

class WorkspaceViewStateSwitcherTest : public EditorTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first because the projects, db and timers used below belong to
        // it. The search service then takes references to the repository and the timers.
        EditorTest::SetUp();
        addProject(kA, QStringLiteral("Alpha"));
        addProject(kB, QStringLiteral("Beta"));
        repository = std::make_unique<SearchRepository>(*db);
        search = std::make_unique<WorkspaceSearchService>(*repository, timers);
        preferences = std::make_unique<PreferencesStore>(preferencesPath());
    }
    void TearDown() override
    {
        // The switcher holds plain pointers to the search service, the editor and the library, so
        // it goes before any of them is torn down.
        switcher.reset();
        search.reset();
        EditorTest::TearDown();
    }

    QString preferencesPath() const { return dir.filePath(QStringLiteral("preferences.json")); }

    // A screen shown for the first time in this run.
    void open()
    {
        // The old switcher is destroyed before its successor is built, so two never act on the
        // same host and services.
        switcher.reset();
        // Each pointer refers to something the fixture owns. The editor is read anew on each call,
        // so a test that calls makeEditor() must call open() or start() afterwards for the
        // switcher to use the new one.
        WorkspaceProjectSwitcher::Collaborators c;
        c.editor = editor.get();
        c.search = search.get();
        c.quickSearch = &quick;
        c.preferences = preferences.get();
        c.db = db.get();
        c.timers = &timers;
        c.host = &host;
        switcher = std::make_unique<WorkspaceProjectSwitcher>(c);
        host.switcher = switcher.get();
    }
    void start()
    {
        // start() replaces any switcher made earlier, including one from a direct open() call.
        // drain() then lets work left over from the start finish before the test looks at results.
        open();
        await(switcher->restoreProjectFilterAndInitialize());
        drain();
    }
    // What the next run would read, once the writes made so far have ended.
    std::unique_ptr<PreferencesStore> nextRun()
    {
        // Without the flush, a write still on its way could be missed and the reopened store would
        // show older content.
        preferences->flush();
        return std::make_unique<PreferencesStore>(preferencesPath());
    }
    WorkspaceViewStateBundle document()
    {
        // reopened must stay alive until the read has been awaited, because the view store works
        // on a reference to it. With no document stored the result is an empty bundle.
        const std::unique_ptr<PreferencesStore> reopened = nextRun();
        SharedPreferencesWorkspaceViewPreferencesStore store(*reopened);
        return await(store.read());
    }
    std::optional<QString> mirror()
    {
        return nextRun()->getString(kMirrorKey);
    }
    void storeDocument(const WorkspaceViewStateBundle& bundle)
    {
        // Bypasses the view store and its controller, but goes into the same PreferencesStore the
        // switcher is given, so the next start() sees the text.
        preferences->setString(kDocumentKey, QString::fromUtf8(dumpJson(bundle.toJson())));
    }
    // Raw bytes rather than a parsed bundle, so a change in the text's form is noticed even if it
    // reads back equal. A missing key gives empty bytes.
    QByteArray documentText() { return nextRun()->getString(kDocumentKey).value_or(QString()).toUtf8(); }
    void switchTo(const std::optional<QString>& project, bool reset = false)
    {
        await(switcher->setKanbanProjectFilterSelection(project, reset));
        drain();
    }

    // host and quick are not rebuilt by open(), so their state carries over from one start() to
    // the next unless the test replaces or changes it.
    FakeWorkspaceHost host;
    WorkspaceQuickSearchService quick;
    std::unique_ptr<SearchRepository> repository;
    std::unique_ptr<WorkspaceSearchService> search;
    std::unique_ptr<PreferencesStore> preferences;
    std::unique_ptr<WorkspaceProjectSwitcher> switcher;
};

// --- start-up ---------------------------------------------------------------

TEST_F(WorkspaceViewStateSwitcherTest, FirstStartOpensTheDefaultProjectAndWritesItsView)
{
    // Created before the start so that the editor has a task to select by itself; no stored view
    // asks for it.
    const QString task = newTask(kDefault);
    start();
    EXPECT_TRUE(editor->isInitialized());
    EXPECT_EQ(editor->projectFilterId(), kDefault);
    EXPECT_EQ(search->projectFilter(), kDefault);
    EXPECT_EQ(editor->selectedConversationId(), task);

    const WorkspaceViewStateBundle written = document();
    EXPECT_EQ(written.selectedProjectId, kDefault);
    // One entry only: opening the default project must not also leave a state under "__all__" or
    // another project.
    ASSERT_EQ(written.projectStatesByScopeKey.size(), 1u);
    EXPECT_EQ(written.stateForProject(kDefault)->pane.selectedConversationId, task);
    // The filter asked for is the one in force: the mirror is left alone.
    EXPECT_FALSE(nextRun()->contains(kMirrorKey));
}

TEST_F(WorkspaceViewStateSwitcherTest, StartUpFilterComesFromTheDocumentThenTheMirror)
{
    // In document and mirror, nullopt means the key is not stored at all. In expectedFilter it
    // means all projects, and in expectedMirror that the key is absent afterwards.
    struct Case {
        const char* name;
        std::optional<WorkspaceViewStateBundle> document;
        std::optional<QString> mirror;
        std::optional<QString> expectedFilter;
        std::optional<QString> expectedMirror;
    };
    // Names a project but holds no state for it, so this case also covers a start whose project
    // has no stored view.
    WorkspaceViewStateBundle namesB;
    namesB.selectedProjectId = kB;
    const std::vector<Case> cases = {
        // A document that names no project means all projects, whatever the mirror says.
        {"document without project", WorkspaceViewStateBundle{}, kA, std::nullopt, std::nullopt},
        // The key is written only when the editor changed the filter it was given.
        {"document names B", namesB, kA, kB, kA},
        {"mirror only", std::nullopt, kA, kA, kA},
        // The editor drops a filter whose project is gone.
        {"mirror names a deleted project", std::nullopt, QStringLiteral("gone"), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes both keys, so a case without a document or mirror does not inherit the one
        // written by the case before.
        preferences->clear();
        if (c.document) {
            storeDocument(*c.document);
        }
        if (c.mirror) {
            preferences->setString(kMirrorKey, *c.mirror);
        }
        // Without a new editor, start() would put its switcher over the one already initialized by
        // the previous case, and the stored filter would not be tested as a start-up filter.
        makeEditor(true);
        start();
        EXPECT_EQ(editor->projectFilterId(), c.expectedFilter);
        EXPECT_EQ(mirror(), c.expectedMirror);
        const WorkspaceViewStateBundle written = document();
        EXPECT_EQ(written.selectedProjectId, c.expectedFilter);
        // For the nullopt cases this looks up the "__all__" entry, so a start on all projects must
        // write a view as well.
        EXPECT_TRUE(written.stateForProject(c.expectedFilter).has_value());
    }
}

TEST_F(WorkspaceViewStateSwitcherTest, StartUpRestoresTheStoredViewOfTheProject)
{
    const QString older = newTask(kA);
    const QString newer = newTask(kA);
    addDialog(QStringLiteral("d-older"), older, QStringLiteral("kept prompt"));
    // The editor's own start would pick the newer task.
    exec(QStringLiteral("UPDATE conversations SET last_activity_at = 99, updated_at = 99 WHERE id = ?"), {newer});

    WorkspaceProjectViewState state;
    state.showKanbanBoard = true;
    state.search = {QStringLiteral("x"), false, true, false};
    // The two modes get different statuses, DONE for search and OPEN for the normal list, so the
    // filter in force shows which mode was applied.
    state.sidebar.searchQuickActions.selectedStatuses = {"DONE"};
    state.sidebar.normalQuickActions.selectedStatuses = {"OPEN"};
    state.quickSearch = {true, QStringLiteral("kept"), false, false, false, 0};
    state.pane.selectedConversationId = older;
    state.pane.selectedDialogId = QStringLiteral("d-older");
    // The stored offset must reach the pane along with the selection; it is checked on the host
    // below.
    state.pane.dialogListOffset = 64;
    WorkspaceViewStateBundle stored;
    stored.selectedProjectId = kA;
    stored.previousSelectedProjectId = kB;
    storeDocument(stored.withProjectState(kA, state));

    start();
    EXPECT_TRUE(host.flags.showKanbanBoard);
    EXPECT_EQ(search->queryController()->text(), QStringLiteral("x"));
    EXPECT_TRUE(search->isCaseSensitive());
    // A search query in force: the search mode's statuses filter it.
    EXPECT_EQ(search->conversationStatusFilter().selectedStatuses(), QStringList{"DONE"});
    // newer has the later activity time of 99, so getting older here proves that the stored
    // selection won over the editor's own choice.
    EXPECT_EQ(editor->selectedConversationId(), older);
    ASSERT_TRUE(editor->context().has_value());
    EXPECT_EQ(editor->context()->dialogId, QStringLiteral("d-older"));
    EXPECT_EQ(host.pane.dialogListOffset, 64.0);
    EXPECT_TRUE(quick.isVisible());
    EXPECT_EQ(quick.queryController()->text(), QStringLiteral("kept"));
    // The quick search was stored as visible, and bringing it back asks for the field's focus
    // exactly once.
    EXPECT_EQ(host.quickSearchFocusRequests, 1);
    EXPECT_EQ(switcher->previousSelectedProjectId(), kB);

    // With the query empty the normal list's statuses apply.
    state.search.query = QStringLiteral("   ");
    storeDocument(stored.withProjectState(kA, state));
    makeEditor(true);
    start();
    EXPECT_EQ(search->conversationStatusFilter().selectedStatuses(), QStringList{"OPEN"});
}

TEST_F(WorkspaceViewStateSwitcherTest, AStoredSelectionThatLeftTheProjectIsNotSelectedBack)
{
    // The task belongs to B but is stored as the selection of A, as if it had been moved after the
    // view was saved.
    const QString moved = newTask(kB);
    newTask(kA);  // what the editor's own start selects
    WorkspaceProjectViewState state;
    state.pane.selectedConversationId = moved;
    WorkspaceViewStateBundle stored;
    stored.selectedProjectId = kA;
    storeDocument(stored.withProjectState(kA, state));

    start();
    EXPECT_EQ(editor->projectFilterId(), kA);
    // The selection ends up empty: neither the stored task from B nor the task the editor would
    // have picked in A is selected.
    EXPECT_EQ(editor->selectedConversationId(), std::nullopt);

    // A task that is gone altogether is not selected either.
    state.pane.selectedConversationId = QStringLiteral("deleted-task");
    storeDocument(stored.withProjectState(kA, state));
    makeEditor(true);
    start();
    EXPECT_EQ(editor->selectedConversationId(), std::nullopt);
}

TEST_F(WorkspaceViewStateSwitcherTest, AScreenBuiltAgainOverALiveEditorRestoresWithoutWriting)
{
    newTask(kA);
    // With no document stored, the mirror alone makes start() open A.
    preferences->setString(kMirrorKey, kA);
    start();
    search->queryController()->setText(QStringLiteral("typed before the rebuild"));
    host.sidebar.conversationListOffset = 33;
    // Typing and scrolling write nothing by themselves, so the view has to be saved explicitly
    // before the rebuild.
    await(switcher->persistWorkspaceViewState());
    const QByteArray before = documentText();

    // Clearing the host and, below, the search text leaves the document as the only source for the
    // values expected afterwards. The editor is kept, so start() meets one that is already
    // initialized.
    host = FakeWorkspaceHost{};
    search->queryController()->setText(QString());
    start();
    EXPECT_EQ(search->projectFilter(), kA);
    EXPECT_EQ(search->queryController()->text(), QStringLiteral("typed before the rebuild"));
    EXPECT_EQ(host.sidebar.conversationListOffset, 33.0);
    // Equal bytes show that restoring over a live editor did not store a changed view, for
    // instance one captured while the search was still empty.
    EXPECT_EQ(documentText(), before);
}

// --- switches ---------------------------------------------------------------

TEST_F(WorkspaceViewStateSwitcherTest, SwitchSavesTheProjectLeftAndKeepsTheViewForANewProject)
{
    const QString taskA = newTask(kA);
    preferences->setString(kMirrorKey, kA);
    start();
    ASSERT_EQ(editor->selectedConversationId(), taskA);

    // These three changes are not saved here. They reach the document only because the switch
    // saves the view of the project it leaves.
    search->queryController()->setText(QStringLiteral("alpha words"));
    host.sidebar.conversationListOffset = 120;
    host.flags.mobileShowsWorkspace = true;

    switchTo(kB);
    // B was never shown: the search, sidebar and pane stay as they were in A.
    EXPECT_EQ(editor->projectFilterId(), kB);
    EXPECT_EQ(search->projectFilter(), kB);
    EXPECT_EQ(search->queryController()->text(), QStringLiteral("alpha words"));
    EXPECT_EQ(host.sidebar.conversationListOffset, 120.0);
    EXPECT_EQ(mirror(), kB);
    const WorkspaceViewStateBundle afterSwitch = document();
    EXPECT_EQ(afterSwitch.selectedProjectId, kB);
    EXPECT_EQ(afterSwitch.previousSelectedProjectId, kA);
    // Before the switch: A's view under A's key.
    EXPECT_EQ(afterSwitch.stateForProject(kA)->search.query, QStringLiteral("alpha words"));
    EXPECT_TRUE(afterSwitch.stateForProject(kA)->mobileShowsWorkspace);
    // After the switch: B's view under B's key.
    EXPECT_TRUE(afterSwitch.stateForProject(kB).has_value());

    // B now gets values of its own, so the switch back must both save them under B and replace
    // them with A's: "beta words" gives way to "alpha words", and offset 5 to 120.
    search->queryController()->setText(QStringLiteral("beta words"));
    host.sidebar.conversationListOffset = 5;
    host.flags.mobileShowsWorkspace = false;
    switchTo(kA, true);
    EXPECT_EQ(search->queryController()->text(), QStringLiteral("alpha words"));
    EXPECT_EQ(host.sidebar.conversationListOffset, 120.0);
    EXPECT_TRUE(host.flags.mobileShowsWorkspace);
    // The stored selection of A comes back even though this switch was made with reset set to
    // true.
    EXPECT_EQ(editor->selectedConversationId(), taskA);
    EXPECT_EQ(document().stateForProject(kB)->search.query, QStringLiteral("beta words"));

    // All projects: the mirror goes, the view is kept under "__all__".
    switchTo(std::nullopt);
    EXPECT_EQ(mirror(), std::nullopt);
    EXPECT_TRUE(document().projectStatesByScopeKey.count(QStringLiteral("__all__")));
}

TEST_F(WorkspaceViewStateSwitcherTest, SwitchToTheCurrentProjectPutsItsStoredViewBack)
{
    preferences->setString(kMirrorKey, kA);
    start();
    search->queryController()->setText(QStringLiteral("unsaved"));
    const WorkspaceViewStateBundle before = document();

    switchTo(kA);
    // Not saved first (the project does not change): the stored view wins.
    EXPECT_EQ(switcher->previousSelectedProjectId(), std::nullopt);
    // start() stored A's view while the query was still empty, so "unsaved" is replaced by an
    // empty text.
    EXPECT_EQ(search->queryController()->text(), QString());
    EXPECT_EQ(document(), before);
}

TEST_F(WorkspaceViewStateSwitcherTest, SidebarAndDrawerRoutes)
{
    const QString taskA = newTask(kA);
    preferences->setString(kMirrorKey, kA);
    start();
    ASSERT_EQ(editor->selectedConversationId(), taskA);

    await(switcher->selectProjectFromSidebar(kA));
    drain();
    // Same project: the selection stays.
    EXPECT_EQ(editor->selectedConversationId(), taskA);

    // Unlike choosing the current project again, a change of project through the sidebar drops the
    // selection, since nothing is stored yet for all projects.
    await(switcher->selectProjectFromSidebar(std::nullopt));
    drain();
    EXPECT_EQ(editor->projectFilterId(), std::nullopt);
    EXPECT_EQ(editor->selectedConversationId(), std::nullopt);

    // This route, too, must update the editor's filter, the mirror and the document together.
    await(switcher->setWorkspaceProjectFilterSelection(kB));
    drain();
    EXPECT_EQ(editor->projectFilterId(), kB);
    EXPECT_EQ(mirror(), kB);
    EXPECT_EQ(document().selectedProjectId, kB);
}

TEST_F(WorkspaceViewStateSwitcherTest, PreviousProjectTogglesBetweenTheLastTwoAndForgetsAGoneOne)
{
    preferences->setString(kMirrorKey, kA);
    start();
    switchTo(kB);

    // Each jump swaps the pair. Here B is current and A previous; this call makes A current and B
    // previous, and the next one swaps them back.
    await(switcher->selectPreviousProject(true));
    drain();
    EXPECT_EQ(editor->projectFilterId(), kA);
    await(switcher->selectPreviousProject(false));
    drain();
    EXPECT_EQ(editor->projectFilterId(), kB);
    // Two jumps were made, one with each argument value, and exactly one of them went through the
    // host's sidebar.
    EXPECT_EQ(host.sidebarSwitches, 1);

    // "All projects" is one of the two.
    switchTo(std::nullopt);
    // From all projects the previous one is B, so the first jump shows B and the second returns to
    // all projects, leaving B as previous again.
    await(switcher->selectPreviousProject(true));
    drain();
    EXPECT_EQ(editor->projectFilterId(), kB);
    await(switcher->selectPreviousProject(true));
    drain();
    EXPECT_EQ(editor->projectFilterId(), std::nullopt);
    EXPECT_EQ(document().previousSelectedProjectId, kB);

    // The previous project's row is gone: forgotten, and the view stays.
    exec(QStringLiteral("DELETE FROM projects WHERE id = ?"), {kB});
    await(switcher->selectPreviousProject(true));
    drain();
    EXPECT_EQ(editor->projectFilterId(), std::nullopt);
    EXPECT_EQ(switcher->previousSelectedProjectId(), std::nullopt);

    switchTo(kA);
    // The project just left was all projects, so the previous id already reads as nullopt, and
    // forgetting an unrelated id leaves it that way.
    switcher->forgetPreviousProject(QStringLiteral("another"));
    EXPECT_EQ(switcher->previousSelectedProjectId(), std::nullopt);
}

// --- lifecycle and what never writes ----------------------------------------

TEST_F(WorkspaceViewStateSwitcherTest, NothingIsWrittenBeforeTheEditorStartsOrAfterDispose)
{
    // The switcher exists but its start has not run. A save asked for now must finish without
    // storing a view of an editor that is not ready.
    open();
    await(switcher->persistWorkspaceViewState());
    drain();
    EXPECT_FALSE(nextRun()->contains(kDocumentKey));

    start();
    switcher->dispose();
    search->queryController()->setText(QStringLiteral("after dispose"));
    // Even an explicit save completes without writing once the switcher is disposed. The document
    // keeps the view that start() stored for the default project.
    await(switcher->persistWorkspaceViewState());
    drain();
    EXPECT_NE(document().stateForProject(kDefault)->search.query, QStringLiteral("after dispose"));
}

TEST_F(WorkspaceViewStateSwitcherTest, ASwitchCutShortByTheScreenClosingTouchesNothingMore)
{
    const QString taskB = newTask(kB);
    WorkspaceProjectViewState stateB;
    // B's stored view has a task and a visible quick search, so a restore that ran on after the
    // screen closed would show in the selection, the quick search and the pane counter.
    stateB.pane.selectedConversationId = taskB;
    stateB.quickSearch.isVisible = true;
    stateB.quickSearch.query = QStringLiteral("b");
    WorkspaceViewStateBundle stored;
    stored.selectedProjectId = kA;
    storeDocument(stored.withProjectState(kB, stateB));
    start();
    // start() may restore the pane itself, so the later check compares with this count and not
    // with zero.
    const int paneRestores = host.paneRestores;

    // The switch waits for the library to look the stored task up (held
    // busy here, so the wait cannot end before the screen goes)...
    std::promise<void> release;
    // The job occupies the library until the promise is fulfilled. A shared future is used because
    // it can be copied together with the lambda that holds it.
    auto blocker = db->execute([gate = release.get_future().share()](SqlConnection&) { gate.wait(); });
    // Awaiting the switch here would never return: it waits for the library, which is released
    // only further down on this same thread.
    runDetached(switcher->setKanbanProjectFilterSelection(kB));
    // ...while the screen goes away.
    host.mounted = false;
    // Released only after mounted is false, so when the switch resumes it already finds the screen
    // gone.
    release.set_value();
    await(std::move(blocker));
    drain();
    // The editor's filter had changed before the wait, so it stays at B. What follows the wait is
    // skipped: no restore, no selection and no save, which is why the document still names A.
    EXPECT_EQ(editor->projectFilterId(), kB);
    EXPECT_EQ(host.paneRestores, paneRestores);
    EXPECT_FALSE(quick.isVisible());
    EXPECT_EQ(editor->selectedConversationId(), std::nullopt);
    EXPECT_EQ(document().selectedProjectId, kA);
}

}  // namespace
}  // namespace corvane::testing
