// The board's state over a real library: cards only while a view shows the
// board, the toolbar's texts and placeholders, the view state it publishes
// (and the workspace saves), the keyboard's operations, and a vanished
// project filter.
#include "support/workspace_screen_fixture.h"

#include "application/services/app_lifecycle_events.h"
#include "presentation/kanban/conversation_kanban_view_state_controller.h"

#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QSignalSpy>

#include <map>

using namespace corvane;
using namespace corvane::testing;

namespace {

// Helpers shared by the board tests. They reach the board through the fixture's state and
// workspace, so each test calls startScreen() before using them.
class BoardTest : public WorkspaceScreenTest {
protected:
    WorkspaceBoardState* board() { return state->board(); }
    // Walks the columns in order and each column's rows in order, skipping rows that are not
    // cards, such as day separators. A comparison with a list therefore checks order as well as
    // membership. It reads rows() rather than the viewport's window(), and cards inside a
    // collapsed group are not among those rows.
    QStringList cardIds()
    {
        QStringList ids;
        for (const auto& entry : board()->columns()->entries()) {
            for (const auto& row : entry.column->rows()->rows()) {
                if (row.kind == ConversationKanbanColumnRow::Kind::card) {
                    ids.append(row.conversationId);
                }
            }
        }
        return ids;
    }
    // Each edit is awaited, so the editor service has finished with title and status on return.
    // The board hears of them separately through its own watch, which is why callers still wait
    // with processEventsUntil before they look at cards.
    QString createTask(const QString& title, const QString& status = QStringLiteral("OPEN"))
    {
        const QString id = createSelectedTask();
        ConversationEditorService& editor = workspace->conversationEditorService();
        await(editor.renameConversation(id, title));
        await(editor.setConversationStatus(id, status));
        return id;
    }
};

}  // namespace

TEST_F(BoardTest, TheBoardHasCardsOnlyWhileAViewShowsIt)
{
    startScreen();
    const QString task = createSelectedTask();
    // Attached while the board is still empty, so the arrival and the removal of the cards both
    // run under the tester. Fatal mode aborts the test at the first breach of the item model
    // contract.
    QAbstractItemModelTester tester(board()->columns(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_TRUE(cardIds().isEmpty());
    EXPECT_EQ(board()->body(), QStringLiteral("loading"));
    board()->controller()->attach();
    EXPECT_TRUE(processEventsUntil([&] { return cardIds() == QStringList{task}; })) << qPrintable(cardIds().join(','));
    EXPECT_EQ(board()->columnsKey(), QStringLiteral("workspaceKanbanColumns:status:recentActivity:1:1"));
    // Detaching takes effect within the call: the cards are checked right after it, with no events
    // processed in between.
    board()->controller()->detach();
    EXPECT_TRUE(cardIds().isEmpty());
}

// Opening the board asks for its list at once, so the worker reads it while
// the board's views are made; a board closed before any view showed it lets
// the list go. Cards still wait for a view.
TEST_F(BoardTest, TheListIsReadAsTheBoardIsAskedToShowBeforeAnyView)
{
    startScreen();
    const QString task = createSelectedTask();
    WorkspaceNavigationState* navigation = state->navigation();
    EXPECT_TRUE(board()->loading());
    navigation->openKanbanBoard();
    ASSERT_TRUE(processEventsUntil([&] { return !board()->loading(); }));
    // The list has one task while the columns have no card. Reading the list and building cards
    // are separate steps, and only the second needs a view.
    EXPECT_EQ(board()->summaries().size(), 1u);
    EXPECT_TRUE(cardIds().isEmpty());
    // No view is attached here, so closing alone drops the list and the board reports loading
    // again. The second opening below has to read it afresh.
    navigation->closeKanbanBoard();
    EXPECT_TRUE(board()->loading());
    EXPECT_TRUE(board()->summaries().empty());

    navigation->openKanbanBoard();
    board()->controller()->attach();
    EXPECT_TRUE(processEventsUntil([&] { return !board()->loading() && cardIds() == QStringList{task}; }));
    // Closing while a view shows it: the view's detachment lets the list go.
    navigation->closeKanbanBoard();
    // The attached view still holds the list after the close. It goes only at the detach below,
    // whichever way round a maintainer might expect the two calls to matter.
    EXPECT_FALSE(board()->loading());
    board()->controller()->detach();
    EXPECT_TRUE(board()->loading());
}

// What a column's window tells its view when one task changes: the
// changed card alone, with only the roles that changed; a task that leaves
// the column is one removal (the cards below move up: their tops change)
// and arrives in its new column as one insertion. No reset, and the other
// columns hear nothing.
TEST_F(BoardTest, AChangedTaskIsAnnouncedByKeyAlone)
{
    startScreen();
    const QString a = createTask(QStringLiteral("a"));
    createTask(QStringLiteral("b"));
    const QString c = createTask(QStringLiteral("c"));
    board()->controller()->attach();
    ASSERT_TRUE(processEventsUntil([&] { return cardIds().size() == 3; }));

    // One column's signal recorders. They sit behind unique_ptr because QObjects can be neither
    // copied nor moved, while the map needs a Watch it can create empty and fill afterwards.
    struct Watch {
        std::unique_ptr<QAbstractItemModelTester> tester;
        std::unique_ptr<QSignalSpy> changed, inserted, removed, moved, reset;
    };
    std::map<QString, Watch> watches;
    for (const auto& entry : board()->columns()->entries()) {
        // The viewport is set before the spies are connected, so signals caused by sizing the
        // window are not counted as effects of a task change.
        entry.column->setViewport(0, 900);
        QAbstractItemModel* window = entry.column->window();
        Watch& w = watches[entry.id];
        w.tester = std::make_unique<QAbstractItemModelTester>(window, QAbstractItemModelTester::FailureReportingMode::Fatal);
        w.changed = std::make_unique<QSignalSpy>(window, &QAbstractItemModel::dataChanged);
        w.inserted = std::make_unique<QSignalSpy>(window, &QAbstractItemModel::rowsInserted);
        w.removed = std::make_unique<QSignalSpy>(window, &QAbstractItemModel::rowsRemoved);
        w.moved = std::make_unique<QSignalSpy>(window, &QAbstractItemModel::rowsMoved);
        w.reset = std::make_unique<QSignalSpy>(window, &QAbstractItemModel::modelReset);
    }
    // Sums up a column's structural signals in one string, so a failed comparison shows all four
    // counts together. It counts signals, not rows: two neighbouring rows inserted in one step
    // give "+1". The column must be one already in the map, because operator[] would otherwise
    // create a Watch with null spies.
    const auto structural = [&](const QString& column) {
        const Watch& w = watches[column];
        return QStringLiteral("+%1 -%2 ~%3 reset %4")
            .arg(w.inserted->size())
            .arg(w.removed->size())
            .arg(w.moved->size())
            .arg(w.reset->size());
    };
    // Empties the spies between the two scenarios, so the status change is counted from zero and
    // the rename's dataChanged does not leak into it.
    const auto clear = [&] {
        for (auto& [id, w] : watches) {
            for (QSignalSpy* spy : {w.changed.get(), w.inserted.get(), w.removed.get(), w.moved.get(), w.reset.get()}) {
                spy->clear();
            }
        }
    };

    // A rename (the clock stands still: the card keeps its place).
    ConversationKanbanColumnState* open = board()->column(QStringLiteral("OPEN"));
    await(workspace->conversationEditorService().renameConversation(c, QStringLiteral("c renamed")));
    ASSERT_TRUE(processEventsUntil([&] {
        return std::any_of(open->window()->rows().begin(), open->window()->rows().end(),
                           [](const auto& row) { return row.title == QStringLiteral("c renamed"); });
    }));
    EXPECT_EQ(structural(QStringLiteral("OPEN")), QStringLiteral("+0 -0 ~0 reset 0"));
    // This must be an ASSERT: the next line takes the first recorded signal, which exists only if
    // the count holds.
    ASSERT_EQ(watches[QStringLiteral("OPEN")].changed->size(), 1);
    // The arguments of dataChanged in order: top left index, bottom right index, changed roles.
    // Equal rows in the first two mean that exactly one row was announced.
    const QList<QVariant> announced = watches[QStringLiteral("OPEN")].changed->first();
    const int row = announced[0].toModelIndex().row();
    EXPECT_EQ(row, announced[1].toModelIndex().row());
    EXPECT_EQ(open->window()->rows()[size_t(row)].conversationId, c);
    const QList<int> roles = announced[2].value<QList<int>>();
    EXPECT_TRUE(roles.contains(ConversationKanbanColumnRowModel::TitleRole));
    // The renamed card keeps its place and its identity, so neither its top nor its key may be
    // announced. A view would otherwise redo layout for a mere change of text.
    EXPECT_FALSE(roles.contains(ConversationKanbanColumnRowModel::TopRole));
    EXPECT_FALSE(roles.contains(ConversationKanbanColumnRowModel::KeyRole));
    for (const auto& [id, w] : watches) {
        if (id != QStringLiteral("OPEN")) {
            EXPECT_EQ(structural(id) + QStringLiteral(" data %1").arg(w.changed->size()),
                      QStringLiteral("+0 -0 ~0 reset 0 data 0"))
                << qPrintable(id);
        }
    }

    // A status change moves the card between columns.
    clear();
    await(workspace->conversationEditorService().setConversationStatus(a, QStringLiteral("DONE")));
    ConversationKanbanColumnState* done = board()->column(QStringLiteral("DONE"));
    ASSERT_TRUE(processEventsUntil([&] { return done->count() == 1; }));
    EXPECT_EQ(structural(QStringLiteral("OPEN")), QStringLiteral("+0 -1 ~0 reset 0"));
    // How many cards lie below the removed one is left open. What is fixed is that each announced
    // change carries TopRole and nothing else.
    for (const QList<QVariant>& change : *watches[QStringLiteral("OPEN")].changed) {
        EXPECT_EQ(change[2].value<QList<int>>(), QList<int>{ConversationKanbanColumnRowModel::TopRole});
    }
    // Its day's separator and the card, in one step.
    EXPECT_EQ(structural(QStringLiteral("DONE")), QStringLiteral("+1 -0 ~0 reset 0"));
    EXPECT_EQ(done->window()->rowCount(), 2);
    // These columns are neither source nor target of the move, so they must stay silent, data
    // changes included.
    for (const QString id : {"DRAFT", "EXECUTING", "REJECTED"}) {
        EXPECT_EQ(structural(id) + QStringLiteral(" data %1").arg(watches[id].changed->size()),
                  QStringLiteral("+0 -0 ~0 reset 0 data 0"))
            << qPrintable(id);
    }
}

TEST_F(BoardTest, SummaryPlaceholdersAndFiltersFollowTheViewState)
{
    startScreen();
    board()->controller()->attach();
    ASSERT_TRUE(processEventsUntil([&] { return !board()->loading(); }));
    EXPECT_EQ(board()->body(), QStringLiteral("empty"));
    // The explanation for an empty board depends on the grouping mode, so the mode is switched
    // before the text is compared.
    board()->setGroupingMode(QStringLiteral("priority"));
    EXPECT_EQ(board()->emptyExplanation(),
              QStringLiteral("Once tasks exist, this board will arrange them into priority columns and status sections."));

    const QString login = createTask(QStringLiteral("Fix login form"));
    createTask(QStringLiteral("Write docs"), QStringLiteral("DONE"));
    // Priority columns: wait for the watch to deliver the DONE status.
    ASSERT_TRUE(processEventsUntil([&] {
        // In priority mode a column says nothing about status, so the finished tasks are counted
        // through the layout. Each section stores places, which are indexes into summaries(), not
        // ids.
        int done = 0;
        for (const auto& column : board()->boardLayout().columns) {
            for (const auto& section : column.sections) {
                for (const int place : section.tasks) {
                    done += board()->summaries()[size_t(place)].status == "DONE" ? 1 : 0;
                }
            }
        }
        return board()->filterMatch().scopedCount == 2 && done == 1;
    }));
    EXPECT_EQ(board()->summaryText(), QStringLiteral("2 tasks"));

    // Outer spaces, repeated inner spaces and letter case do not matter: this query still finds
    // "Fix login form". The result is there at once, without processing events.
    board()->setQuery(QStringLiteral("  fix   LOGIN "));
    EXPECT_EQ(cardIds(), QStringList{login});
    EXPECT_EQ(board()->summaryText(), QStringLiteral("Showing 1 of 2 tasks"));
    board()->setQuery(QStringLiteral(" nothing "));
    EXPECT_EQ(board()->body(), QStringLiteral("queryEmpty"));
    // The title quotes the query without its surrounding spaces.
    EXPECT_EQ(board()->queryEmptyTitle(), QStringLiteral("No tasks match \"nothing\""));
    board()->clearSearch();
    EXPECT_EQ(board()->query(), QString());

    board()->applyStatusShortcut(QStringLiteral("completed"));
    // The shortcut selects DONE and REJECTED, and one of the two tasks is DONE. A status filter
    // narrows the scope itself, so the text gives "1 task" and the statuses, whereas a query gives
    // "Showing 1 of 2 tasks".
    EXPECT_EQ(board()->summaryText(), QStringLiteral("1 task \u00B7 DONE, REJECTED"));
    board()->toggleStatus(QStringLiteral("DONE"));
    board()->toggleStatus(QStringLiteral("REJECTED"));  // the only one left stays
    EXPECT_EQ(board()->selectedStatuses(), QStringList{"REJECTED"});
    // With only REJECTED selected no task is in scope, which is reported as scopeEmpty. A query
    // that finds nothing within a filled scope is queryEmpty instead.
    EXPECT_EQ(board()->body(), QStringLiteral("scopeEmpty"));
    EXPECT_EQ(board()->scopeEmptyExplanation(), QStringLiteral("Nothing matches REJECTED."));
    EXPECT_EQ(board()->statusButtonLabel(), QStringLiteral("REJECTED"));
    board()->showAllStatuses();
    EXPECT_EQ(board()->body(), QStringLiteral("columns"));

    // Every change reached the workspace's controller, which saves it later.
    const ConversationKanbanViewState& saved = state->kanbanViewState()->state();
    EXPECT_EQ(saved.groupingMode(), ConversationKanbanGroupingMode::priority);
    EXPECT_TRUE(saved.statusFilter().areAllSelected());
    // Moves time past the save delay, after which the preference holds the new grouping mode.
    advance(200);
    EXPECT_TRUE(app->preferences().getString(QStringLiteral("workspace.kanbanViewState"))->contains("\"priority\""));
}

// The first keystroke after a list arrives only scans: the search texts
// are made off the UI thread when the list arrives, and a changed list
// has only its changed tasks' texts made again.
TEST_F(BoardTest, SearchTextsAreMadeWhenAListArrivesNotOnTheFirstKeystroke)
{
    startScreen();
    const QString login = createTask(QStringLiteral("Fix login form"));
    createTask(QStringLiteral("Write docs"));
    board()->controller()->attach();
    // Ready means that the summaries and the task index have the same expected size and that the
    // search texts exist, all while the query is still empty.
    const auto ready = [&](int tasks) {
        return board()->summaries().size() == size_t(tasks) && board()->taskIndex().size() == size_t(tasks)
               && board()->taskIndex().hasSearchTexts();
    };
    ASSERT_TRUE(processEventsUntil([&] { return ready(2); }));
    EXPECT_TRUE(board()->query().isEmpty());

    await(workspace->conversationEditorService().renameConversation(login, QStringLiteral("Quasar login")));
    ASSERT_TRUE(processEventsUntil([&] {
        return ready(2) && std::any_of(board()->summaries().begin(), board()->summaries().end(),
                                       [](const auto& t) { return t.explicitTitle == QStringLiteral("Quasar login"); });
    }));
    // Two tasks, one renamed: one text is made again and the other is reused, hence 1.
    EXPECT_EQ(board()->taskIndex().reusedSearchTexts(), 1);
    // Finding the task by its new title shows that the renamed task's text was really replaced,
    // not kept from the old list.
    board()->setQuery(QStringLiteral("quasar"));
    EXPECT_EQ(cardIds(), QStringList{login});
}

TEST_F(BoardTest, TheKeyboardTogglesModesCollapsesGroupsAndOpensTasks)
{
    startScreen();
    // Without a view the keyboard's board operations do nothing.
    board()->toggleGroupingMode();
    EXPECT_EQ(board()->groupingMode(), QStringLiteral("status"));
    EXPECT_FALSE(board()->isSearchFieldFocused());

    createTask(QStringLiteral("a"), QStringLiteral("OPEN"));
    const QString done = createTask(QStringLiteral("b"), QStringLiteral("DONE"));
    board()->controller()->attach();
    // Two cards alone are not enough, since the DONE status may reach the board later than the
    // task. The wait also requires a count of 1 in the column at index 3, where DONE is expected.
    ASSERT_TRUE(processEventsUntil([&] { return cardIds().size() == 2 && board()->boardLayout().columns[3].count == 1; }));
    ConversationKanbanColumnState* doneColumn = board()->column(QStringLiteral("DONE"));
    ASSERT_NE(doneColumn, nullptr);
    QAbstractItemModelTester tester(doneColumn->rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);

    // Recent activity by status: only DONE's day groups collapse.
    board()->collapseAllGroups();
    // A list equals its own first entry only when it holds exactly one card. That is the OPEN
    // task, because the card in DONE's day group is now hidden.
    EXPECT_EQ(cardIds(), QStringList{cardIds().first()});
    EXPECT_EQ(state->kanbanViewState()->state().currentCollapsedGroupIds(QStringLiteral("DONE")).size(), 1);
    board()->expandAllGroups();
    EXPECT_EQ(cardIds().size(), 2);

    board()->toggleOrderMode();
    EXPECT_EQ(board()->orderMode(), QStringLiteral("secondaryGrouping"));
    // In this order the groups of both occupied columns collapse, so no card is left.
    board()->collapseAllGroups();
    EXPECT_TRUE(cardIds().isEmpty());
    // The other layout keeps its own collapsed groups.
    board()->toggleOrderMode();
    EXPECT_EQ(cardIds().size(), 2);

    board()->openConversation(done, true);
    // The view state records the opened task within the call, while the editor's selection is
    // waited for below.
    EXPECT_EQ(state->kanbanViewState()->state().lastSelectedConversationId(), done);
    EXPECT_TRUE(processEventsUntil(
        [&] { return workspace->conversationEditorService().selectedConversationId() == done; }));
}

TEST_F(BoardTest, TheStoredViewIsRestoredAtStartAndFlushedWhenTheAppLeaves)
{
    // Stored before startScreen(), because the view state is restored during the start. The text
    // names only two settings.
    app->preferences().setString(QStringLiteral("workspace.kanbanViewState"),
                                 QStringLiteral(R"({"groupingMode":"priority","query":"x"})"));
    startScreen();
    EXPECT_TRUE(processEventsUntil([&] { return board()->groupingMode() == QStringLiteral("priority"); }));
    EXPECT_EQ(board()->query(), QStringLiteral("x"));
    board()->controller()->attach();
    // The new query differs from the stored "x", and the check below includes the closing quote,
    // so only a fresh write can satisfy it. The test does not advance the clock, so the delayed
    // save is not what it sees.
    board()->setQuery(QStringLiteral("xy"));
    // Inactive writes at once, not 180 ms later.
    emit app->lifecycleEvents().stateChanged(AppLifecycleState::inactive);
    EXPECT_TRUE(processEventsUntil([&] {
        return app->preferences().getString(QStringLiteral("workspace.kanbanViewState")).value_or(QString()).contains("\"xy\"");
    }));
}

// Needs no screen: the options are computed from plain lists of projects and summaries.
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
    const auto options = buildConversationKanbanProjectOptions(
        projects, {summary("P1", "DRAFT"), summary("P1", "DONE"), summary("P2", "OPEN"), summary("P2", "open")});
    // One entry for all projects, without an id, comes first, followed by the three projects in
    // the order given.
    ASSERT_EQ(options.size(), 4u);
    using O = ConversationKanbanProjectOption;
    // Totals over all projects: 2 tasks in P1 and 2 in P2 make 4, and one active task in each
    // makes 2.
    EXPECT_EQ(options[0], (O{std::nullopt, QStringLiteral("All projects"), 4, 2}));
    EXPECT_EQ(options[1], (O{QStringLiteral("P1"), QStringLiteral("P1"), 2, 1}));
    // Status names are exact: "open" is not active.
    EXPECT_EQ(options[2], (O{QStringLiteral("P2"), QStringLiteral("P2"), 2, 1}));
    // A project without tasks is still listed, with zero counts.
    EXPECT_EQ(options[3], (O{QStringLiteral("P3"), QStringLiteral("P3"), 0, 0}));
    EXPECT_EQ(selectedConversationKanbanProjectOption(options, QStringLiteral("P2")).name, QStringLiteral("P2"));
    // An unknown id falls back to the entry for all projects. Even an empty option list gives such
    // an entry, with zero counts, so a caller has something to show.
    EXPECT_EQ(selectedConversationKanbanProjectOption(options, QStringLiteral("gone")).name, QStringLiteral("All projects"));
    EXPECT_EQ(selectedConversationKanbanProjectOption({}, std::nullopt), (O{std::nullopt, QStringLiteral("All projects"), 0, 0}));
}

TEST_F(BoardTest, AVanishedProjectFilterFallsBackToAllProjectsOnce)
{
    startScreen();
    ConversationEditorService& editor = workspace->conversationEditorService();
    state->navigation()->selectProject(QStringLiteral("no-such-project"));
    ASSERT_TRUE(processEventsUntil([&] { return !editor.projectFilterId().has_value(); }));
    // Lets the remaining work run out before looking again, so a late step that restored the
    // missing id would be noticed.
    settle();
    // It stays on all projects: the missing id is not put back.
    EXPECT_FALSE(editor.projectFilterId().has_value());
    // The recorded switches begin with the missing id and end with an empty one, which stands for
    // all projects.
    EXPECT_EQ(hooks->switches.first(), QStringLiteral("no-such-project"));
    EXPECT_EQ(hooks->switches.last(), QString());
}
