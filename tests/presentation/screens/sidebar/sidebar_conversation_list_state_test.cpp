// The sidebar's task list over a real library: empty states, reveals that
// jump to offsets computed from the totals (and open a collapsed group or
// drop a hidden target), the offset restore, adjacent selection, the done
// days' bulk menu, and the two trackers.
#include "presentation/screens/sidebar/sidebar_conversation_list_model.h"
#include "presentation/screens/sidebar/sidebar_conversation_list_state.h"
#include "presentation/screens/sidebar/sidebar_conversation_reveal.h"
#include "core/utils/detached_task.h"
#include "core/utils/time_utils.h"
#include "presentation/screens/workspace/workspace_quick_search_state.h"
#include "presentation/widgets/date_group_bulk_context_menu.h"
#include "support/workspace_screen_fixture.h"

#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QSignalSpy>

using namespace corvane;
using namespace corvane::testing;

namespace {

class ListStateTest : public WorkspaceScreenTest {
protected:
    SidebarConversationListState& list() { return *state->sidebar()->list(); }
    WorkspaceSidebarQuickActionController& quickActions() { return state->sidebar()->controller()->quickActions(); }

    // The normal list grouped by status alone, whatever the stored view said.
    void startGroupedByStatus()
    {
        startScreen();
        quickActions().setCurrentStatusGroupingEnabled(true);
        quickActions().setCurrentPriorityGroupingEnabled(false);
        list().refresh();
    }

    void exec(const QString& sql, const SqlArgs& args = {})
    {
        await(storage->database().transaction(
            [sql, args](SqlConnection& c) { c.execute(sql, args, {QStringLiteral("conversations")}); }));
        settle();
    }

    // `count` tasks, the first made first; activity decides the order (newest first).
    QStringList makeTasks(int count, const QString& status = QStringLiteral("OPEN"))
    {
        QStringList ids;
        for (int i = 0; i < count; ++i) {
            const QString id = await(workspace->conversationEditorService().createConversationWithoutSelection(3));
            ids.append(id);
        }
        for (int i = 0; i < count; ++i) {
            exec(QStringLiteral("UPDATE conversations SET status = ?, last_activity_at = ?, title = ? WHERE id = ?"),
                 {status, qint64(1'000'000 + i), QStringLiteral("Task %1").arg(i), ids[i]});
        }
        return ids;
    }

    // A view reporting a viewport; frames run on the fake timers.
    void attachView(double height = 400)
    {
        list().setViewport(286, height, 0);
        list().reportOffset(0);
        frame();
    }
    void frame()
    {
        timers.advance(0);
        settle();
        timers.advance(0);
    }
    double rowTop(const QString& id)
    {
        const int i = list().entries()->indexOfConversation(id);
        EXPECT_GE(i, 0) << qPrintable(id);
        return i < 0 ? -1 : list().listTop() + list().entries()->rows()[size_t(i)].top;
    }
    double rowExtent(const QString& id)
    {
        return list().entries()->rows()[size_t(list().entries()->indexOfConversation(id))].extent;
    }

    // What a row shows and where: what a list built afresh must equal.
    static QStringList rowsOf(const SidebarConversationListState& l)
    {
        auto marks = [](const QList<TextMatchHighlight>& highlights) {
            QStringList out;
            for (const TextMatchHighlight& h : highlights) {
                out.append(QStringLiteral("%1-%2%3").arg(h.range.start).arg(h.range.end).arg(h.isActive ? "*" : ""));
            }
            return out.join(QLatin1Char(','));
        };
        QStringList out;
        for (const SidebarConversationListRow& row : l.entries()->rows()) {
            out.append(QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 [%10] [%11]")
                           .arg(row.key, row.record ? row.record->status : QString(),
                                row.record ? row.record->derivedTitle : QString(), row.activityLabel,
                                row.entry.label, row.entry.scopeStatus.value_or(QStringLiteral("-")))
                           .arg(row.entry.count)
                           .arg(row.extent)
                           .arg(row.top)
                           .arg(marks(row.titleHighlights), marks(row.previewHighlights)));
        }
        return out;
    }

    // The key index answers for every row where it stands, and for a task
    // that went (ids) with nothing or its own row, never another's.
    void expectIndexAgreesWithRows(const char* what, const QStringList& ids)
    {
        const SidebarConversationListModel& model = *list().entries();
        for (const QString& id : ids) {
            const int at = model.indexOfConversation(id);
            if (at >= 0) {
                ASSERT_TRUE(model.rows()[size_t(at)].record) << what << ' ' << qPrintable(id);
                EXPECT_EQ(model.rows()[size_t(at)].record->id, id) << what;
            }
        }
        for (size_t i = 0; i < model.rows().size(); ++i) {
            ASSERT_EQ(model.indexOfKey(model.rows()[i].key), int(i)) << what << ' ' << qPrintable(model.rows()[i].key);
        }
    }
    // Asked before a change, so the index is kept across it rather than made anew.
    void useIndex()
    {
        const SidebarConversationListModel& model = *list().entries();
        ASSERT_FALSE(model.rows().empty());
        ASSERT_EQ(model.indexOfKey(model.rows().back().key), int(model.rows().size()) - 1);
    }

    // The list as a new sidebar over the same library, quick actions and filters builds it.
    void expectSameAsAFreshList(const char* what)
    {
        SidebarConversationListState fresh(SidebarConversationListState::Collaborators{
            .editor = &workspace->conversationEditorService(),
            .conversations = &workspace->conversationRepository(),
            .search = &workspace->workspaceSearchService(),
            .quickSearch = &quickSearch(),
            .quickActions = &quickActions(),
            .projects = state->projectList(),
            .preferences = state->preferences(),
            .timers = &timers,
            .clock = &clock,
        });
        ASSERT_TRUE(processEventsUntil([&] { return fresh.hasRecords(); })) << what;
        fresh.setViewport(286, 400, 0);
        EXPECT_EQ(rowsOf(list()), rowsOf(fresh)) << what;
        EXPECT_EQ(list().doneDayKeys(), fresh.doneDayKeys()) << what;
        EXPECT_EQ(list().totalExtent(), fresh.totalExtent()) << what;
        // Not disposed: that would take the cards the screen's list reported
        // away from quick search, which the next step still searches.
    }
    WorkspaceQuickSearchService& quickSearch() { return state->quickSearch()->service(); }
};

}  // namespace

TEST_F(ListStateTest, EmptyStatesSayWhyTheListIsEmpty)
{
    startScreen();
    QAbstractItemModelTester tester(list().entries(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_TRUE(list().isEmpty());
    EXPECT_EQ(list().emptyTitle(), QStringLiteral("No tasks yet"));
    EXPECT_EQ(list().emptyHint(),
              QStringLiteral("Start a compact workspace and the corvane will keep every draft in SQLite."));

    makeTasks(2);
    ASSERT_TRUE(processEventsUntil([&] { return list().taskCount() == 2; }));
    struct Case {
        QStringList statuses;
        const char* title;
    } cases[] = {
        {{QStringLiteral("DONE")}, "No DONE tasks"},
        {{QStringLiteral("DONE"), QStringLiteral("REJECTED")}, "No tasks match the selected statuses"},
    };
    for (const Case& c : cases) {
        workspace->workspaceSearchService().setConversationStatusFilter(ConversationStatusFilter::selected(c.statuses));
        ASSERT_TRUE(processEventsUntil([&] { return list().isEmpty(); }));
        EXPECT_EQ(list().emptyTitle(), QLatin1String(c.title));
        EXPECT_EQ(list().emptyHint(), QStringLiteral("Show all statuses to reveal the rest of the list."));
        EXPECT_EQ(list().emptyIcon(), QStringLiteral("filter"));
    }
    // A project without tasks says "No tasks yet" whatever the filter.
    const QString empty = await(workspace->projectRepository().createProject(QStringLiteral("Empty")));
    workspace->conversationEditorService().setProjectFilter(empty);
    ASSERT_TRUE(processEventsUntil([&] { return list().emptyTitle() == QStringLiteral("No tasks yet"); }));
}

TEST_F(ListStateTest, ARevealJumpsToTheOffsetTheTotalsGiveAndKeepsIt)
{
    startScreen();
    const QStringList ids = makeTasks(60);
    ASSERT_TRUE(processEventsUntil([&] { return list().taskCount() == 60; }));
    attachView();
    QSignalSpy jumps(&list(), &SidebarConversationListState::jumpRequested);

    // The oldest task is the last row.
    const QString far = ids.front();
    list().revealConversation(far, SidebarConversationListState::RevealKind::Navigation);
    frame();
    ASSERT_EQ(jumps.size(), 1);
    const double expected = rowTop(far) - 0.12 * (400 - rowExtent(far));
    const double clamped = std::min(expected, list().contentHeight() - 400);
    EXPECT_NEAR(jumps.back().at(0).toDouble(), clamped, 0.5);
    EXPECT_FALSE(list().pendingReveal());
    EXPECT_NEAR(list().captureListOffset(), clamped, 0.5);

    // Only when hidden: a visible row is not scrolled to.
    list().requestReveal(SidebarRevealRequest::activityBump(far));
    frame();
    EXPECT_EQ(jumps.size(), 1);
    EXPECT_FALSE(list().pendingReveal());

    // A target the status filter hides is dropped one frame later.
    workspace->workspaceSearchService().setConversationStatusFilter(
        ConversationStatusFilter::selected({QStringLiteral("DONE")}));
    ASSERT_TRUE(processEventsUntil([&] { return list().isEmpty(); }));
    list().requestReveal(SidebarRevealRequest::tagSearch(far));
    EXPECT_TRUE(list().pendingReveal());
    frame();
    EXPECT_FALSE(list().pendingReveal());
}

TEST_F(ListStateTest, ARevealOpensTheCollapsedGroupOfItsTarget)
{
    startGroupedByStatus();
    const QStringList open = makeTasks(3);
    const QStringList done = makeTasks(2, QStringLiteral("DONE"));
    ASSERT_TRUE(processEventsUntil([&] { return list().taskCount() == 5; }));
    attachView();
    list().toggleStatusGroup(QStringLiteral("DONE"));
    ASSERT_EQ(list().taskCount(), 3);

    // Back navigation does not open groups: the request goes.
    list().revealConversation(done[0], SidebarConversationListState::RevealKind::Navigation);
    frame();
    EXPECT_FALSE(list().pendingReveal());
    EXPECT_EQ(list().taskCount(), 3);

    // The board and the tag search do.
    list().revealConversation(done[0], SidebarConversationListState::RevealKind::TagSearch);
    frame();
    EXPECT_FALSE(quickActions().collapsedStatuses().contains(QStringLiteral("DONE")));
    EXPECT_EQ(list().taskCount(), 5);
    EXPECT_FALSE(list().pendingReveal());
}

TEST_F(ListStateTest, AnOffsetIsRestoredOnceTheListCanHoldIt)
{
    startScreen();
    makeTasks(40);
    ASSERT_TRUE(processEventsUntil([&] { return list().taskCount() == 40; }));
    QSignalSpy jumps(&list(), &SidebarConversationListState::jumpRequested);

    // Before a view reports, the offset waits.
    list().restoreListViewState(700, false);
    frame();
    EXPECT_TRUE(jumps.isEmpty());
    EXPECT_EQ(list().captureListOffset(), 700);
    EXPECT_FALSE(list().showConversationPriorityBadges());
    attachView();
    ASSERT_EQ(jumps.size(), 1);
    EXPECT_EQ(jumps.back().at(0).toDouble(), 700);
    EXPECT_FALSE(list().pendingOffset());

    struct Case {
        double offset;
        std::optional<double> jump;
    };
    const double end = list().contentHeight() - 400;
    const Case cases[] = {{0, std::nullopt}, {-5, std::nullopt}, {700.3, std::nullopt}, {1e6, end}};
    for (const Case& c : cases) {
        jumps.clear();
        list().restoreListViewState(c.offset, true);
        frame();
        if (c.jump) {
            ASSERT_EQ(jumps.size(), 1) << c.offset;
            EXPECT_DOUBLE_EQ(jumps.back().at(0).toDouble(), *c.jump);
            list().reportOffset(700);
        } else {
            EXPECT_TRUE(jumps.isEmpty()) << c.offset;
        }
    }
    // A restore cancels a pending reveal.
    list().requestReveal(SidebarRevealRequest::navigation(QStringLiteral("x")));
    list().restoreListViewState(100, true);
    EXPECT_FALSE(list().pendingReveal());
}

// A restore whose modes and badges are those the rows were made with keeps
// the rows and still restores the offset; restored modes that differ (the
// workspace's stored view at start) make the rows anew in those modes.
TEST_F(ListStateTest, ARestoreMakesTheRowsAnewOnlyForOtherModesOrBadges)
{
    startGroupedByStatus();
    makeTasks(40);
    ASSERT_TRUE(processEventsUntil([&] { return list().taskCount() == 40; }));
    attachView();
    const auto separators = [&](ConversationListEntry::Kind kind) {
        int count = 0;
        for (const SidebarConversationListRow& row : list().entries()->rows()) {
            count += row.entry.kind == kind ? 1 : 0;
        }
        return count;
    };
    ASSERT_GT(separators(ConversationListEntry::Kind::statusSeparator), 0);
    QSignalSpy jumps(&list(), &SidebarConversationListState::jumpRequested);
    const bool badges = list().showConversationPriorityBadges();
    const int builds = list().fullBuildCount();

    list().restoreListViewState(300, badges);
    frame();
    EXPECT_EQ(list().fullBuildCount(), builds);
    ASSERT_EQ(jumps.size(), 1);
    EXPECT_EQ(jumps.back().at(0).toDouble(), 300);

    WorkspaceSidebarViewState stored = quickActions().snapshot();
    stored.normalQuickActions.isStatusGroupingEnabled = false;
    stored.normalQuickActions.isPriorityGroupingEnabled = true;
    quickActions().restoreSnapshot(stored);
    list().restoreListViewState(300, badges);
    EXPECT_EQ(list().fullBuildCount(), builds + 1);
    EXPECT_EQ(separators(ConversationListEntry::Kind::statusSeparator), 0);
    EXPECT_GT(separators(ConversationListEntry::Kind::prioritySeparator), 0);

    list().restoreListViewState(300, !badges);
    EXPECT_EQ(list().fullBuildCount(), builds + 2);
}

TEST_F(ListStateTest, AdjacentSelectionStepsThroughTheRowsWithoutWrapping)
{
    startScreen();
    const QStringList ids = makeTasks(3);
    ASSERT_TRUE(processEventsUntil([&] { return list().taskCount() == 3; }));
    ConversationEditorService& editor = workspace->conversationEditorService();
    const auto selected = [&] { return editor.selectedConversationId().value_or(QString()); };
    // Newest first: ids[2], ids[1], ids[0].
    await(editor.selectConversation(ids[2]));
    list().selectAdjacentConversation(-1);
    settle();
    EXPECT_EQ(selected(), ids[2]);
    list().selectAdjacentConversation(1);
    ASSERT_TRUE(processEventsUntil([&] { return selected() == ids[1]; }));
    list().selectAdjacentConversation(1);
    ASSERT_TRUE(processEventsUntil([&] { return selected() == ids[0]; }));
    list().selectAdjacentConversation(1);
    settle();
    EXPECT_EQ(selected(), ids[0]);
}

TEST_F(ListStateTest, TheDoneDaysMenuOpensOnDoneGroupsAndCollapsesOrExpandsThemAll)
{
    startGroupedByStatus();
    makeTasks(1);
    const QStringList done = makeTasks(3, QStringLiteral("DONE"));
    exec(QStringLiteral("UPDATE conversations SET completed_at = ? WHERE id = ?"), {qint64(86'400'000) * 400, done[0]});
    ASSERT_TRUE(processEventsUntil([&] { return list().taskCount() == 4; }));
    attachView();
    ASSERT_EQ(list().doneDayKeys().size(), 2);
    WorkspaceMenuHost* menus = state->menus();
    const auto topOf = [&](const QString& key) {
        const int i = list().entries()->indexOfKey(key);
        return list().listTop() + list().entries()->rows()[size_t(i)].top + 1;
    };

    // On a task row, the OPEN separator or above the list: no menu.
    for (double y : {topOf(QStringLiteral("status:OPEN")), topOf(ConversationListEntry::taskKey(done[1])), 2.0}) {
        runDetached(list().openDoneDayBulkMenu(y, {10, 10}));
        settle();
        EXPECT_EQ(menus->current(), nullptr) << y;
    }
    // On the DONE separator: collapse every day, and the DONE group is asked to show.
    runDetached(list().openDoneDayBulkMenu(topOf(QStringLiteral("status:DONE")), {10, 10}));
    ASSERT_TRUE(processEventsUntil([&] { return menus->current() != nullptr; }));
    EXPECT_EQ(menus->current()->menuKey(), QStringLiteral("conversation-done-day-bulk-context-menu"));
    menus->current()->choose(int(DateGroupBulkMenuSelection::collapseAll));
    ASSERT_TRUE(processEventsUntil([&] { return quickActions().collapsedDoneDayKeys().size() == 2; }));
    EXPECT_EQ(list().taskCount(), 1);
    // On a day separator: expand them all.
    runDetached(list().openDoneDayBulkMenu(topOf(QStringLiteral("day:") + list().doneDayKeys().front()), {10, 10}));
    ASSERT_TRUE(processEventsUntil([&] { return menus->current() != nullptr; }));
    menus->current()->choose(int(DateGroupBulkMenuSelection::expandAll));
    ASSERT_TRUE(processEventsUntil([&] { return quickActions().collapsedDoneDayKeys().isEmpty(); }));
    EXPECT_EQ(list().taskCount(), 4);
}

TEST_F(ListStateTest, RowsKeptAcrossEditsEqualAListBuiltAfresh)
{
    // The list applies each commit to the rows it has (keyed, extents and
    // records kept where nothing changed); after every kind of edit that must
    // give exactly what a new list over the same library builds.
    startGroupedByStatus();
    const QStringList open = makeTasks(4);
    const QStringList done = makeTasks(3, QStringLiteral("DONE"));
    const qint64 day = 86'400'000;
    exec(QStringLiteral("UPDATE conversations SET completed_at = ? WHERE id = ?"), {day * 400, done[0]});
    ASSERT_TRUE(processEventsUntil([&] { return list().taskCount() == 7; }));
    attachView();
    QAbstractItemModelTester tester(list().entries(), QAbstractItemModelTester::FailureReportingMode::Fatal);

    struct Edit {
        const char* name;
        QString sql;
        SqlArgs args;
    };
    const std::vector<Edit> edits = {
        {"an autosave bumps a task to the top", QStringLiteral("UPDATE conversations SET last_activity_at = ? WHERE id = ?"),
         {qint64(9'000'000), open[0]}},
        {"a title changes", QStringLiteral("UPDATE conversations SET title = ? WHERE id = ?"),
         {QStringLiteral("Renamed task"), open[2]}},
        {"a status changes", QStringLiteral("UPDATE conversations SET status = 'DONE', completed_at = ? WHERE id = ?"),
         {day * 401, open[1]}},
        {"a task is pinned", QStringLiteral("UPDATE conversations SET pinned = 1 WHERE id = ?"), {done[1]}},
        {"a done task moves to another day", QStringLiteral("UPDATE conversations SET completed_at = ? WHERE id = ?"),
         {day * 400 + 5, done[2]}},
        {"a task becomes a conflict copy", QStringLiteral("UPDATE conversations SET conflict_group_id = ? WHERE id = ?"),
         {open[3], open[2]}},
        {"a task is deleted", QStringLiteral("DELETE FROM conversations WHERE id = ?"), {done[0]}},
        {"a task arrives", QStringLiteral("INSERT INTO conversations (id, project_id, title, status, priority, "
                                          "created_at, updated_at, last_activity_at) SELECT 'arrived', project_id, "
                                          "'Arrived', 'DRAFT', 2, 1, 1, 5000000 FROM conversations WHERE id = ?"),
         {open[0]}},
        {"the last done task of its day leaves it", QStringLiteral("UPDATE conversations SET status = 'OPEN' WHERE id = ?"),
         {done[2]}},
        {"a pin is taken off", QStringLiteral("UPDATE conversations SET pinned = 0 WHERE id = ?"), {done[1]}},
    };
    for (const Edit& edit : edits) {
        const QStringList before = rowsOf(list());
        useIndex();
        exec(edit.sql, edit.args);
        ASSERT_TRUE(processEventsUntil([&] { return rowsOf(list()) != before; })) << edit.name;
        expectIndexAgreesWithRows(edit.name, open + done);
        expectSameAsAFreshList(edit.name);
    }
}

TEST_F(ListStateTest, ASliceOfHundredsOfChangesIsPlacedIntoTheKeptRows)
{
    // A sync slice commits a few hundred changes at once: bumps (many to one
    // instant, so titles and ids break the ties), renames, status changes
    // across groups and done days, pins, arrivals and departures, around
    // conflict packs that stay. The list places them into the rows it has
    // (no full build) and must equal a list built afresh, in each grouping.
    startScreen();
    makeTasks(1);
    exec(QStringLiteral(
        "INSERT INTO conversations (id, project_id, title, status, priority, pinned, created_at, updated_at, "
        "last_activity_at, completed_at, conflict_group_id, conflict_created_at) "
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200) "
        "SELECT 'b' || i, (SELECT project_id FROM conversations LIMIT 1), "
        "CASE WHEN i % 7 = 0 THEN 'task ' ELSE 'Task ' END || (i % 400), "
        "CASE i % 5 WHEN 0 THEN 'DRAFT' WHEN 1 THEN 'OPEN' WHEN 2 THEN 'EXECUTING' WHEN 3 THEN 'DONE' ELSE 'REJECTED' END, "
        "1 + i % 4, i % 90 = 0, 1, 1, 2000000 + (i / 3) * 1000, "
        "CASE WHEN i % 5 = 3 THEN 2000000 + (i / 3) * 1000 + (i % 4) * 43200000 END, "
        "CASE WHEN i % 101 = 50 THEN 'b' || (i - 1) END, CASE WHEN i % 101 = 50 THEN 7 END FROM n"));
    ASSERT_TRUE(processEventsUntil([&] { return list().taskCount() == 1201; }));
    attachView();
    QAbstractItemModelTester tester(list().entries(), QAbstractItemModelTester::FailureReportingMode::Fatal);

    // Every record the slice touches lies outside the packs (b49/b50, b150/b151, ...).
    const QString outsidePacks = QStringLiteral("CAST(substr(id, 2) AS INTEGER) % 101 NOT IN (49, 50)");
    const std::vector<QString> slice = {
        QStringLiteral("UPDATE conversations SET last_activity_at = 9000000 WHERE id GLOB 'b*' AND "
                       "CAST(substr(id, 2) AS INTEGER) % 17 = %1 AND %2"),
        QStringLiteral("UPDATE conversations SET title = CASE WHEN id GLOB '*1' THEN 'alpha ' ELSE 'Beta ' END || id "
                       "WHERE id GLOB 'b*' AND CAST(substr(id, 2) AS INTEGER) % 19 = %1 AND %2"),
        QStringLiteral("UPDATE conversations SET status = CASE status WHEN 'DONE' THEN 'OPEN' ELSE 'DONE' END, "
                       "completed_at = CASE status WHEN 'DONE' THEN NULL ELSE 2500000 + 86400000 * (length(id) %% 3) END "
                       "WHERE id GLOB 'b*' AND CAST(substr(id, 2) AS INTEGER) % 23 = %1 AND %2"),
        QStringLiteral("UPDATE conversations SET pinned = 1 - pinned "
                       "WHERE id GLOB 'b*' AND CAST(substr(id, 2) AS INTEGER) % 97 = %1 AND %2"),
        QStringLiteral("DELETE FROM conversations WHERE id GLOB 'b*' AND CAST(substr(id, 2) AS INTEGER) % 29 = %1 AND %2"),
        QStringLiteral("INSERT INTO conversations (id, project_id, title, status, priority, created_at, updated_at, "
                       "last_activity_at, completed_at) "
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
                       "SELECT 'new%1-' || i, (SELECT project_id FROM conversations LIMIT 1), 'Arrived ' || i, "
                       "CASE i % 3 WHEN 0 THEN 'OPEN' WHEN 1 THEN 'DONE' ELSE 'DRAFT' END, 2, 1, 1, "
                       "2000000 + i * 15000, CASE WHEN i % 3 = 1 THEN 2000000 + i * 15000 END FROM n"),
    };
    struct Mode {
        const char* name;
        bool statusGrouping;
        bool statusSeparators;
    } modes[] = {
        {"grouped by status", true, true},
        {"grouped by status without separators", true, false},
        {"flat", false, true},
    };
    int round = 0;
    for (const Mode& mode : modes) {
        quickActions().setCurrentStatusGroupingEnabled(mode.statusGrouping);
        quickActions().setCurrentPriorityGroupingEnabled(false);
        state->preferences()->setStatusSeparatorVisibility(mode.statusSeparators);
        list().refresh();
        settle();
        const int builds = list().fullBuildCount();
        const QStringList before = rowsOf(list());
        useIndex();
        QStringList idsBefore;
        for (const SidebarConversationListRow& row : list().entries()->rows()) {
            if (row.record) idsBefore.append(row.record->id);
        }
        await(storage->database().transaction([&slice, &outsidePacks, round](SqlConnection& c) {
            for (const QString& sql : slice) {
                c.execute(QString(sql).replace(QStringLiteral("%%"), QStringLiteral("%"))
                              .replace(QStringLiteral("%1"), QString::number(round + 1))
                              .replace(QStringLiteral("%2"), outsidePacks),
                          {}, {QStringLiteral("conversations")});
            }
        }));
        ASSERT_TRUE(processEventsUntil([&] { return rowsOf(list()) != before; })) << mode.name;
        settle();
        EXPECT_EQ(list().fullBuildCount(), builds) << mode.name;
        expectIndexAgreesWithRows(mode.name, idsBefore);
        expectSameAsAFreshList(mode.name);
        ++round;
    }
}

TEST_F(ListStateTest, QuickSearchChangesOnlyTheHighlightedRowsAsAFreshListWouldShowThem)
{
    // Each query change, step and collapse while quick search shows: the
    // rows (highlights, extents, tops) equal a list built afresh, and a
    // query change builds nothing and measures only rows whose ranges moved.
    startGroupedByStatus();
    const QStringList open = makeTasks(6);
    const QStringList done = makeTasks(4, QStringLiteral("DONE"));
    const QString longTitle = QStringLiteral("Refactor the parser so tokens keep their offsets across many lines");
    for (const QString& id : {open[1], open[4], done[2]}) {
        exec(QStringLiteral("UPDATE conversations SET title = ? WHERE id = ?"), {longTitle, id});
    }
    exec(QStringLiteral("UPDATE conversations SET title = 'Alpha plan' WHERE id = ?"), {open[2]});
    exec(QStringLiteral("UPDATE conversations SET title = 'Beta plan' WHERE id = ?"), {done[0]});
    ASSERT_TRUE(processEventsUntil([&] { return list().taskCount() == 10; }));
    attachView(2000);
    QAbstractItemModelTester tester(list().entries(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    quickSearch().open();
    settle();
    frame();  // the cards reach quick search after the frame
    const double oneLine = rowExtent(open[0]);
    auto query = [&](const QString& text) {
        quickSearch().queryController()->setText(text);
        settle();
    };

    const int builds = list().fullBuildCount();
    const int measured = list().entries()->measuredCount();
    query(QStringLiteral("lines"));
    EXPECT_GT(rowExtent(open[1]), oneLine) << "a match the ellipsis would cut wraps its title";
    EXPECT_GT(rowExtent(done[2]), oneLine);
    EXPECT_EQ(list().entries()->measuredCount() - measured, 3);
    expectSameAsAFreshList("a match wraps three titles");

    query(QStringLiteral("refactor"));
    EXPECT_EQ(rowExtent(open[1]), oneLine) << "a match at the start fits: the title is one line again";
    expectSameAsAFreshList("the same titles match where they fit");

    query(QStringLiteral("alpha"));
    expectSameAsAFreshList("the match moves to another row of the group");
    query(QStringLiteral("beta"));
    expectSameAsAFreshList("the match moves to the DONE group");
    query(QStringLiteral("plan"));
    quickSearch().nextMatch();
    settle();
    expectSameAsAFreshList("the active match steps to the next row");
    EXPECT_EQ(list().fullBuildCount(), builds) << "highlights alone build nothing";

    list().toggleStatusGroup(QStringLiteral("DONE"));
    settle();
    query(QStringLiteral("lines"));
    expectSameAsAFreshList("a collapsed group's rows are not shown, the others wrap");
    list().toggleStatusGroup(QStringLiteral("DONE"));
    settle();
    expectSameAsAFreshList("the group opens with the current highlights");
    query(QStringLiteral("task"));
    expectSameAsAFreshList("every other title matches");

    quickSearch().close();
    settle();
    EXPECT_EQ(rowExtent(open[1]), oneLine);
    expectSameAsAFreshList("closed: no highlights");
}

TEST_F(ListStateTest, AnAutosaveBumpMovesOneRowAndMeasuresOnlyIt)
{
    // A long list refreshed after one task's activity moved: one row leaves
    // its place and lands on top; the others keep their rows and extents.
    startGroupedByStatus();
    const QStringList ids = makeTasks(150);
    ASSERT_TRUE(processEventsUntil([&] { return list().taskCount() == 150; }));
    attachView();
    QAbstractItemModelTester tester(list().entries(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    SidebarConversationListModel& model = *list().entries();
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy insertions(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy windowInsertions(list().window(), &QAbstractItemModel::rowsInserted);
    const int measured = model.measuredCount();

    exec(QStringLiteral("UPDATE conversations SET last_activity_at = ? WHERE id = ?"), {qint64(9'000'000), ids[20]});
    ASSERT_TRUE(processEventsUntil([&] { return model.rows()[1].entry.conversationId == ids[20]; }));
    EXPECT_EQ(resets.size(), 0);
    ASSERT_EQ(removals.size(), 1);
    ASSERT_EQ(insertions.size(), 1);
    EXPECT_EQ(insertions.front().at(1).toInt(), 1);  // under the OPEN separator
    // In view, the row pushed out at the bottom hands its tile to the one that came.
    EXPECT_EQ(windowInsertions.size(), 0);
    ASSERT_GE(list().window()->rows().size(), 2u);
    EXPECT_EQ(list().window()->rows()[1].entry.conversationId, ids[20]);
    // The moved row and the one separator: not 151 rows.
    EXPECT_LE(model.measuredCount() - measured, 2);
    // The selection moves without a build either, and marks exactly one row.
    await(workspace->conversationEditorService().selectConversation(ids[5]));
    settle();
    EXPECT_EQ(resets.size(), 0);
    EXPECT_LE(model.measuredCount() - measured, 2);
    const auto selected = std::count_if(model.rows().begin(), model.rows().end(),
                                        [](const SidebarConversationListRow& row) { return row.selected; });
    EXPECT_EQ(selected, 1);
    EXPECT_TRUE(model.rows()[size_t(model.indexOfConversation(ids[5]))].selected);

    // A week later another bump: the rows in view that stayed show their
    // relative time as of now, not as of the last full build.
    clock.advanceMs(7 * 86'400'000LL);
    exec(QStringLiteral("UPDATE conversations SET last_activity_at = ? WHERE id = ?"), {qint64(9'500'000), ids[30]});
    ASSERT_TRUE(processEventsUntil([&] { return model.rows()[1].entry.conversationId == ids[30]; }));
    settle();
    const SidebarConversationListRow& stayed = model.rows()[3];
    ASSERT_TRUE(stayed.record);
    EXPECT_NE(stayed.entry.conversationId, ids[30]);
    EXPECT_EQ(stayed.activityLabel, formatRelativeTime(stayed.record->lastActivityAt, clock));
}

TEST(SidebarRevealTrackers, StatusChangesAndAutosaveBumpsAskForAReveal)
{
    ConversationListOrderRecord record;
    record.id = QStringLiteral("a");
    record.status = QStringLiteral("DONE");
    record.lastActivityAt = 10;
    const std::optional<QString> a = QStringLiteral("a");

    SelectedConversationStatusRevealTracker status;
    EXPECT_FALSE(status.update(&record, a));
    struct Step {
        const char* status;
        bool reveals;
    } steps[] = {{"OPEN", true}, {"OPEN", false}, {"DONE", false}, {"REJECTED", false}, {"DRAFT", true}};
    for (const Step& step : steps) {
        record.status = QLatin1String(step.status);
        EXPECT_EQ(status.update(&record, a).has_value(), step.reveals) << step.status;
    }
    // Another task in between starts over.
    EXPECT_FALSE(status.update(nullptr, QStringLiteral("b")));
    record.status = QStringLiteral("OPEN");
    EXPECT_FALSE(status.update(&record, a));

    SelectedConversationAutosaveRevealTracker autosave;
    ConversationRevealSignal signal{.sequence = 1, .conversationId = QStringLiteral("a"), .activityTimestamp = 20};
    EXPECT_FALSE(autosave.update(std::nullopt, &record, a, 5));
    // The list has not caught up with the bump yet: nothing, the signal stays unhandled.
    EXPECT_FALSE(autosave.update(signal, &record, a, 5));
    record.lastActivityAt = 20;
    const auto request = autosave.update(signal, &record, a, 0);
    ASSERT_TRUE(request);
    EXPECT_TRUE(request->revealOnlyWhenHidden);
    // Once per bump.
    EXPECT_FALSE(autosave.update(signal, &record, a, 3));
    // A bump that leaves the index alone scrolls nothing.
    signal.sequence = 2;
    signal.activityTimestamp = 30;
    record.lastActivityAt = 30;
    EXPECT_FALSE(autosave.update(signal, &record, a, 3));
}
