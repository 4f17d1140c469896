// A column's rows and their exact tops, collapsing by key, the window of
// rows a view builds, the bulk menu's choice, the pickers' controller and
// geometry, and the accent colours.
#include "presentation/kanban/conversation_kanban_accents.h"
#include "presentation/kanban/conversation_kanban_column.h"
#include "presentation/kanban/conversation_kanban_filtering.h"
#include "presentation/kanban/conversation_kanban_pickers.h"

#include "support/fake_time.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QFont>
#include <QtQuick/QQuickWindow>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QSignalSpy>
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <functional>

using namespace corvane;
using Tester = QAbstractItemModelTester;

namespace {

// Day groups are computed in the local zone: the tests pin it to UTC, and a
// failed assertion must not leave it pinned for the tests after.
struct InUtc {
    InUtc()
    {
        qputenv("TZ", "UTC");
        tzset();
    }
    ~InUtc()
    {
        qunsetenv("TZ");
        tzset();
    }
    InUtc(const InUtc&) = delete;
    InUtc& operator=(const InUtc&) = delete;
};

// A column of the board as a layout shows it.
struct ColumnLayout {
    QString column;
    ConversationKanbanGroupingMode grouping;
    ConversationKanbanOrderMode order;
};

using G = ConversationKanbanGroupingMode;
using O = ConversationKanbanOrderMode;
using M = ConversationKanbanColumnMetrics;

ConversationSummary task(const QString& id, const QString& status, qint64 priority, qint64 completedAt = 0)
{
    ConversationSummary s;
    s.id = id;
    s.status = status;
    s.priority = priority;
    s.explicitTitle = id;
    s.updatedAt = completedAt ? completedAt : 1000;
    s.lastActivityAt = s.updatedAt;
    if (completedAt) {
        s.completedAt = completedAt;
    }
    return s;
}

// `count` open tasks "t00", "t01", ..., the first the most recently active.
std::vector<ConversationSummary> openTasksByActivity(int count)
{
    std::vector<ConversationSummary> tasks;
    for (int i = 0; i < count; ++i) {
        ConversationSummary s = task(QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("OPEN"), 3);
        s.lastActivityAt = 100'000 - i;
        tasks.push_back(s);
    }
    return tasks;
}

QStringList keys(const std::vector<ConversationKanbanColumnRow>& rows)
{
    QStringList out;
    for (const auto& row : rows) {
        out.append(row.key);
    }
    return out;
}

struct ColumnFixture {
    corvane::testing::ManualClock clock{qint64(1'772'700'000'000) * 1000};
    ConversationKanbanColumnState column;
    Tester rowsTester{column.rows(), Tester::FailureReportingMode::Fatal};
    Tester windowTester{column.window(), Tester::FailureReportingMode::Fatal};

    explicit ColumnFixture(const QString& id) : column(id, clock) {}
    void show(const std::vector<ConversationSummary>& tasks, G grouping, O order, QStringList collapsed = {},
              std::optional<QString> selected = {})
    {
        auto list = std::make_shared<const std::vector<ConversationSummary>>(tasks);
        const auto board = ConversationKanbanOrganizer::layout(*list, grouping, order);
        for (const auto& data : board.columns) {
            if (data.id == column.columnId()) {
                column.setInputs({.tasks = list,
                                  .column = data,
                                  .showsSectionHeaders = board.showsSecondaryGrouping,
                                  .groupingMode = grouping,
                                  .orderMode = order,
                                  .selectedConversationId = selected,
                                  .initialCollapsedGroupIds = collapsed});
            }
        }
    }
};

}  // namespace

TEST(KanbanColumn, RowsCarryExactTopsAndCollapsingMovesOnlyTheRowsBelow)
{
    ColumnFixture f(QStringLiteral("OPEN"));
    f.show({task("a", "OPEN", 5), task("b", "OPEN", 5), task("c", "OPEN", 1), task("d", "OPEN", 9)}, G::status,
           O::secondaryGrouping);
    const auto& rows = f.column.rows()->rows();
    EXPECT_EQ(keys(rows), (QStringList{"section:priority-5", "card:a", "card:b", "section:priority-3", "card:d",
                                       "section:priority-1", "card:c"}));
    // Each top is the previous one plus its extent and gap; 14 px between sections.
    const double p3 = M::listPadding + M::headerHeight + M::entryGap + 2 * (M::cardHeight + M::entryGap) + M::sectionGap;
    EXPECT_DOUBLE_EQ(rows[3].top, p3);
    EXPECT_DOUBLE_EQ(rows[6].top, p3 + 2 * (M::headerHeight + M::entryGap) + M::cardHeight + M::entryGap + M::sectionGap);
    EXPECT_DOUBLE_EQ(f.column.totalExtent(), rows.back().top + M::cardHeight + M::entryGap + M::listPadding);
    EXPECT_TRUE(rows[0].collapsible);

    // Collapsing removes the section's cards by key (no reset) and reports the set.
    QSignalSpy reset(f.column.rows(), &QAbstractItemModel::modelReset);
    QSignalSpy removed(f.column.rows(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy reported(&f.column, &ConversationKanbanColumnState::collapsedGroupsChanged);
    f.column.toggleGroup(QStringLiteral("priority-5"));
    EXPECT_EQ(keys(f.column.rows()->rows()).mid(0, 2), (QStringList{"section:priority-5", "section:priority-3"}));
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(reset.size(), 0);
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported[0][1].toStringList(), QStringList{"priority-5"});
    EXPECT_TRUE(f.column.rows()->rows()[0].collapsed);

    // Expand all and collapse all act on the sections with tasks only.
    f.column.collapseAllSectionGroups();
    EXPECT_EQ(reported.last()[1].toStringList(), (QStringList{"priority-1", "priority-3", "priority-5"}));
    f.column.expandAllSectionGroups();
    EXPECT_TRUE(reported.last()[1].toStringList().isEmpty());
    const int before = int(reported.size());
    f.column.expandAllSectionGroups();  // nothing collapsed: nothing reported
    EXPECT_EQ(reported.size(), before);
}

TEST(KanbanColumn, DoneDayGroupsCollapseByDayKeyAndStaleSavedIdsAreDropped)
{
    const InUtc utc;
    ColumnFixture f(QStringLiteral("DONE"));
    const qint64 day = 86'400'000;
    const qint64 mar5 = qint64(1'772'668'800'000);  // 2026-03-05 00:00 UTC
    const std::vector<ConversationSummary> tasks{task("x", "DONE", 3, mar5 + 3600'000), task("y", "DONE", 3, mar5 - day),
                                                 task("z", "DONE", 3, mar5 - day + 1)};
    // The saved set holds a day that no longer exists; the first inputs keep it.
    f.show(tasks, G::status, O::recentActivity, {"2026-03-04", "1999-01-01"});
    EXPECT_EQ(keys(f.column.rows()->rows()), (QStringList{"day:2026-03-05:0", "card:x", "day:2026-03-04:0"}));
    EXPECT_EQ(f.column.rows()->rows()[2].title, QStringLiteral("Mar 4, 2026"));
    EXPECT_EQ(f.column.rows()->rows()[2].count, 2);
    auto config = f.column.bulkMenuConfig();
    ASSERT_TRUE(config);
    EXPECT_EQ(config->menuKey, QStringLiteral("kanban-done-day-bulk-context-menu"));
    EXPECT_EQ(config->expandLabel, QStringLiteral("Expand all dates"));

    // New inputs narrow the saved set to existing groups.
    f.show(tasks, G::status, O::recentActivity, {"2026-03-04", "1999-01-01"});
    EXPECT_EQ(f.column.collapsedGroupIds(), QSet<QString>{"2026-03-04"});
    // Collapse all leaves exactly the active days collapsed.
    QSignalSpy reported(&f.column, &ConversationKanbanColumnState::collapsedGroupsChanged);
    f.column.setAllGroupsCollapsed(true);
    EXPECT_EQ(reported.last()[1].toStringList(), (QStringList{"2026-03-04", "2026-03-05"}));
    f.column.setAllGroupsCollapsed(false);
    EXPECT_EQ(keys(f.column.rows()->rows()).size(), 5);
}

// A column takes unchanged cards over from its rows before; after every
// kind of edit its rows must be the ones a new column makes of the list.
TEST(KanbanColumn, RowsKeptFromTheRowsBeforeEqualAFreshColumnsRows)
{
    const InUtc utc;
    const qint64 day = 86'400'000;
    const qint64 mar5 = qint64(1'772'668'800'000);  // 2026-03-05 00:00 UTC
    std::vector<ConversationSummary> list;
    for (int i = 0; i < 10; ++i) {
        ConversationSummary s = task(QStringLiteral("t%1").arg(i), i % 2 ? "DONE" : "OPEN", 1 + i % 5,
                                     i % 2 ? mar5 - (i / 4) * day + i : 0);
        s.lastActivityAt = 5000 + i;
        list.push_back(s);
    }
    struct Step {
        const char* change;
        std::function<void(std::vector<ConversationSummary>&)> apply;
        std::optional<QString> selected;
    };
    const std::vector<Step> steps{
        {"retitled", [](auto& l) { l[2].explicitTitle = QStringLiteral("Renamed"); }, {}},
        {"same title padded", [](auto& l) { l[2].explicitTitle = QStringLiteral("  Renamed "); }, {}},
        {"title cleared", [](auto& l) { l[4].explicitTitle = std::nullopt; }, {}},
        {"priority", [](auto& l) { l[0].priority = 5; }, {}},
        {"pinned", [](auto& l) { l[6].pinned = true; }, {}},
        {"saved again", [](auto& l) { l[8].updatedAt = 9000; }, {}},
        {"status alone (another section below)", [](auto& l) { l[2].status = QStringLiteral("EXECUTING"); }, {}},
        {"selected", [](auto&) {}, QStringLiteral("t6")},
        {"selection moved", [](auto&) {}, QStringLiteral("t3")},
        {"finished today", [=](auto& l) { l[0].status = QStringLiteral("DONE"); l[0].completedAt = mar5 + 7; }, {}},
        {"a finished task pinned (its day heads two runs)", [](auto& l) { l[5].pinned = true; }, {}},
        {"and unpinned", [](auto& l) { l[5].pinned = false; }, {}},
        {"reopened", [](auto& l) { l[1].status = QStringLiteral("OPEN"); l[1].completedAt = std::nullopt; }, {}},
        {"deleted", [](auto& l) { l.erase(l.begin() + 3); }, {}},
        {"moved in the list", [](auto& l) { std::rotate(l.begin(), l.begin() + 4, l.end()); }, {}},
    };
    const ColumnLayout layouts[] = {{"OPEN", G::status, O::recentActivity},
                              {"DONE", G::status, O::recentActivity},
                              {"priority-5", G::priority, O::secondaryGrouping},
                              {"priority-3", G::priority, O::secondaryGrouping}};
    for (const ColumnLayout& layout : layouts) {
        ColumnFixture kept(layout.column);
        std::vector<ConversationSummary> tasks = list;
        kept.show(tasks, layout.grouping, layout.order);
        for (const Step& step : steps) {
            SCOPED_TRACE(qPrintable(layout.column + QStringLiteral(" / ") + QString::fromLatin1(step.change)));
            // Each list arrives anew, sharing the unchanged tasks' strings.
            std::vector<ConversationSummary> next = tasks;
            step.apply(next);
            tasks = std::move(next);
            kept.show(tasks, layout.grouping, layout.order, {}, step.selected);
            ColumnFixture fresh(layout.column);
            fresh.show(tasks, layout.grouping, layout.order, {}, step.selected);
            EXPECT_EQ(kept.column.rows()->rows(), fresh.column.rows()->rows());
            EXPECT_DOUBLE_EQ(kept.column.totalExtent(), fresh.column.totalExtent());
        }
    }
}

// Over the same list (a search, a selection) a column takes its cards over
// by place, moving them rather than copying: whatever the filter keeps or
// brings back, its rows must be the ones a new column makes.
TEST(KanbanColumn, RowsTakenOverInASearchOfTheSameListEqualAFreshColumnsRows)
{
    const InUtc utc;
    const qint64 day = 86'400'000;
    const qint64 mar5 = qint64(1'772'668'800'000);  // 2026-03-05 00:00 UTC
    std::vector<ConversationSummary> tasks;
    for (int i = 0; i < 120; ++i) {
        ConversationSummary s = task(QStringLiteral("t%1").arg(i), i % 3 ? "OPEN" : "DONE", 1 + i % 5,
                                     i % 3 ? 0 : mar5 - (i / 9) * day + i);
        s.lastActivityAt = 5000 + i;
        s.pinned = i % 17 == 0;
        tasks.push_back(s);
    }
    const auto list = std::make_shared<const std::vector<ConversationSummary>>(tasks);
    const ConversationKanbanTaskIndex index(*list);
    const auto only = [&](const std::function<bool(int)>& keep) {
        std::vector<char> included(list->size());
        for (size_t i = 0; i < included.size(); ++i) {
            included[i] = keep(int(i)) ? 1 : 0;
        }
        return included;
    };
    const auto all = [](int) { return true; };
    struct Step {
        const char* change;
        std::function<bool(int)> keep;
        std::optional<QString> selected;
    };
    const std::vector<Step> steps{
        {"every third kept (many cards gone at once)", [](int i) { return i % 3 == 1 || i % 9 == 0; }, {}},
        {"a card of them selected", [](int i) { return i % 3 == 1 || i % 9 == 0; }, "t4"},
        {"all back, the selection kept", all, "t4"},
        {"a few gone (each run apart)", [](int i) { return i % 40 != 7; }, "t4"},
        {"the selection moved to a card far below", [](int i) { return i % 40 != 7; }, "t97"},
        {"a handful left", [](int i) { return i % 23 == 1; }, "t97"},
        {"none of the column's left", [](int i) { return i == 2; }, {}},
        {"all back", all, {}},
    };
    const ColumnLayout layouts[] = {{"OPEN", G::status, O::recentActivity},
                              {"DONE", G::status, O::recentActivity},
                              {"priority-3", G::priority, O::secondaryGrouping}};
    const auto show = [&](ColumnFixture& f, const ColumnLayout& layout, const std::vector<char>& included,
                          const std::optional<QString>& selected) {
        const auto board = ConversationKanbanOrganizer::layout(*list, index, &included, layout.grouping, layout.order);
        for (const auto& data : board.columns) {
            if (data.id == f.column.columnId()) {
                f.column.setInputs({.tasks = list,
                                    .column = data,
                                    .showsSectionHeaders = board.showsSecondaryGrouping,
                                    .groupingMode = layout.grouping,
                                    .orderMode = layout.order,
                                    .selectedConversationId = selected});
            }
        }
    };
    for (const ColumnLayout& layout : layouts) {
        ColumnFixture kept(layout.column);
        show(kept, layout, only(all), {});
        for (const Step& step : steps) {
            SCOPED_TRACE(qPrintable(layout.column + QStringLiteral(" / ") + QString::fromLatin1(step.change)));
            const std::vector<char> included = only(step.keep);
            show(kept, layout, included, step.selected);
            ColumnFixture fresh(layout.column);
            show(fresh, layout, included, step.selected);
            EXPECT_EQ(kept.column.rows()->rows(), fresh.column.rows()->rows());
            EXPECT_DOUBLE_EQ(kept.column.totalExtent(), fresh.column.totalExtent());
        }
    }
}

TEST(KanbanColumn, BulkMenuConfigAndEmptyStatePerLayout)
{
    struct Case {
        const char* column;
        G grouping;
        O order;
        std::vector<ConversationSummary> tasks;
        const char* menuKey;  // "" = no menu
        const char* expandLabel;
    };
    const std::vector<Case> cases{
        {"OPEN", G::status, O::recentActivity, {task("a", "OPEN", 3)}, "", ""},
        {"DONE", G::status, O::recentActivity, {}, "", ""},
        {"OPEN", G::status, O::secondaryGrouping, {task("a", "OPEN", 3)}, "kanban-priority-section-bulk-context-menu",
         "Expand all priorities"},
        {"priority-3", G::priority, O::secondaryGrouping, {task("a", "OPEN", 3)},
         "kanban-status-section-bulk-context-menu", "Expand all statuses"},
        {"priority-3", G::priority, O::recentActivity, {task("a", "DONE", 3, 5000)}, "", ""},
        {"EXECUTING", G::status, O::secondaryGrouping, {}, "", ""},
    };
    for (const Case& c : cases) {
        ColumnFixture f(QString::fromLatin1(c.column));
        f.show(c.tasks, c.grouping, c.order);
        const auto config = f.column.bulkMenuConfig();
        EXPECT_EQ(config ? config->menuKey : QString(), QString::fromLatin1(c.menuKey)) << c.column;
        EXPECT_EQ(config ? config->expandLabel : QString(), QString::fromLatin1(c.expandLabel)) << c.column;
    }
    ColumnFixture empty(QStringLiteral("EXECUTING"));
    empty.show({}, G::status, O::recentActivity);
    EXPECT_FALSE(empty.column.showsList());
    EXPECT_EQ(empty.column.emptyText(), QStringLiteral("No executing tasks"));
    EXPECT_TRUE(empty.column.rows()->rows().empty());
    ColumnFixture priority(QStringLiteral("priority-3"));
    priority.show({}, G::priority, O::secondaryGrouping);
    EXPECT_EQ(priority.column.emptyText(), QStringLiteral("No priority 3 tasks"));
}

TEST(KanbanColumn, TheWindowHoldsOnlyRowsNearTheViewportOfTenThousandCards)
{
    ColumnFixture f(QStringLiteral("OPEN"));
    std::vector<ConversationSummary> tasks;
    for (int i = 0; i < 10'000; ++i) {
        tasks.push_back(task(QStringLiteral("t%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("OPEN"), 3));
    }
    f.show(tasks, G::status, O::recentActivity, {}, QStringLiteral("t00042"));
    EXPECT_EQ(f.column.rows()->rowCount(), 10'000);
    EXPECT_EQ(f.column.window()->rowCount(), 0);  // no viewport yet
    f.column.setViewport(0, 600);
    const int visible = f.column.window()->rowCount();
    EXPECT_GT(visible, 5);
    EXPECT_LT(visible, 20);
    // Deep down the list the window holds the rows at that offset.
    const double offset = 5000 * (M::cardHeight + M::entryGap);
    f.column.setViewport(offset, 600);
    const auto& window = f.column.window()->rows();
    ASSERT_FALSE(window.empty());
    EXPECT_LE(window.front().top, offset);
    EXPECT_GE(window.back().top + window.back().extent, offset + 600);
    EXPECT_TRUE(f.column.rows()->rows()[42].selected);
    EXPECT_EQ(f.column.rows()->indexAtOffset(offset), 4999);  // its box with the gap holds the offset
}

// New rows (a search) show those meeting the viewport first; the buffer's
// new rows follow the next frame of the window followed, bound rows of the buffer
// stay, and a scroll binds the whole window at once.
TEST(KanbanColumn, NewRowsBindTheViewportFirstAndTheBufferAfter)
{
    ColumnFixture f(QStringLiteral("OPEN"));
    const std::vector<ConversationSummary> tasks = openTasksByActivity(60);
    const double viewTop = 10 * (M::cardHeight + M::entryGap) + 20;  // a card cut at each edge
    const auto fullWindow = [&](const std::vector<ConversationSummary>& list) {
        ColumnFixture fresh(QStringLiteral("OPEN"));
        fresh.show(list, G::status, O::recentActivity);
        fresh.column.setViewport(viewTop, 600);
        return keys(fresh.column.window()->rows());
    };
    const auto meetsViewport = [&](const ConversationKanbanColumnRow& row) {
        return row.top <= viewTop + 600 && row.top + row.extent >= viewTop;
    };
    QQuickWindow window;
    f.column.followFrames(&window);
    f.show(tasks, G::status, O::recentActivity);
    f.column.setViewport(viewTop, 600);
    EXPECT_FALSE(f.column.bufferPending());
    const QStringList before = keys(f.column.window()->rows());
    ASSERT_EQ(before, fullWindow(tasks));

    // The odd tasks leave: every row near the viewport is new.
    std::vector<ConversationSummary> even;
    for (size_t i = 0; i < tasks.size(); i += 2) {
        even.push_back(tasks[i]);
    }
    QSignalSpy pending(&f.column, &ConversationKanbanColumnState::bufferPendingChanged);
    f.show(even, G::status, O::recentActivity);
    EXPECT_TRUE(f.column.bufferPending());
    const auto& shown = f.column.window()->rows();
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(std::all_of(shown.begin(), shown.end(), [&](const ConversationKanbanColumnRow& row) {
        return meetsViewport(row) || before.contains(row.key);
    }));
    const QStringList full = fullWindow(even);
    EXPECT_LT(shown.size(), size_t(full.size()));
    emit window.frameSwapped();
    EXPECT_TRUE(f.column.bufferPending());  // queued after the frame
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.column.bufferPending());
    EXPECT_EQ(keys(f.column.window()->rows()), full);
    EXPECT_EQ(pending.size(), 2);

    // Rows of the buffer that stay bound stay in the window.
    std::vector<ConversationSummary> renamed = even;
    for (ConversationSummary& s : renamed) {
        s.explicitTitle = s.id + QStringLiteral(" renamed");
    }
    f.show(renamed, G::status, O::recentActivity);
    EXPECT_FALSE(f.column.bufferPending());
    EXPECT_EQ(keys(f.column.window()->rows()), full);

    // A scroll while the buffer waits binds the whole window.
    f.show(tasks, G::status, O::recentActivity);
    EXPECT_TRUE(f.column.bufferPending());
    f.column.setViewport(viewTop + 40, 600);
    EXPECT_FALSE(f.column.bufferPending());
    ColumnFixture fresh(QStringLiteral("OPEN"));
    fresh.show(tasks, G::status, O::recentActivity);
    fresh.column.setViewport(viewTop + 40, 600);
    EXPECT_EQ(keys(f.column.window()->rows()), keys(fresh.column.window()->rows()));

    // Without a window to follow nothing would end the wait: the buffer binds at once.
    f.show(even, G::status, O::recentActivity);
    ASSERT_TRUE(f.column.bufferPending());
    f.column.followFrames(nullptr);
    EXPECT_FALSE(f.column.bufferPending());
    f.show(tasks, G::status, O::recentActivity);
    EXPECT_FALSE(f.column.bufferPending());
    EXPECT_EQ(keys(f.column.window()->rows()), keys(fresh.column.window()->rows()));
}

// A hidden board's column lets go of its tasks and rows but keeps the rows
// its view shows, silently; showing it again changes only what changed
// meanwhile, so the view's items are reused.
TEST(KanbanColumn, AReleasedColumnKeepsItsWindowAndUpdatesItByKey)
{
    ColumnFixture f(QStringLiteral("OPEN"));
    std::vector<ConversationSummary> tasks = openTasksByActivity(40);
    f.show(tasks, G::status, O::recentActivity);
    f.column.setViewport(0, 600);
    const auto before = f.column.window()->rows();
    ASSERT_GT(before.size(), 5u);
    ASSERT_LT(before.size(), 40u);
    const double total = f.column.totalExtent();

    QSignalSpy changed(f.column.window(), &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(f.column.window(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(f.column.window(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(f.column.window(), &QAbstractItemModel::modelReset);
    QSignalSpy reported(&f.column, &ConversationKanbanColumnState::scrollOffsetChanged);
    f.column.release();
    EXPECT_TRUE(f.column.released());
    EXPECT_TRUE(f.column.rows()->rows().empty());
    EXPECT_FALSE(f.column.conversation(QStringLiteral("t01")).has_value());
    // While hidden: the window, the extent and the saved offset stay put.
    f.column.setViewport(900, 300);
    f.column.reportScrollOffset(900);
    f.column.toggleGroup(QStringLiteral("recent-activity"));
    EXPECT_EQ(f.column.window()->rows(), before);
    EXPECT_DOUBLE_EQ(f.column.totalExtent(), total);
    EXPECT_TRUE(reported.isEmpty());
    EXPECT_TRUE(f.column.collapsedGroupIds().isEmpty());
    EXPECT_EQ(changed.size() + inserted.size() + removed.size() + reset.size(), 0);

    // Shown again over a new list in which one visible task was renamed:
    // that card alone changes, at the viewport the view reported meanwhile.
    f.column.setViewport(0, 600);
    tasks[1].explicitTitle = QStringLiteral("renamed");
    f.show(tasks, G::status, O::recentActivity);
    EXPECT_FALSE(f.column.released());
    EXPECT_EQ(f.column.rows()->rowCount(), 40);
    EXPECT_EQ(inserted.size() + removed.size() + reset.size(), 0);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(changed[0][2].value<QList<int>>(), QList<int>{ConversationKanbanColumnRowModel::TitleRole});
    EXPECT_EQ(f.column.conversation(QStringLiteral("t01"))->explicitTitle, QStringLiteral("renamed"));
}

namespace {

// Rows of a column laid out one after another: "day:<key>/<count>" is a day
// separator, "name=title" a card with that title, else a card.
std::vector<ConversationKanbanColumnRow> laidOut(const QStringList& descriptions)
{
    std::vector<ConversationKanbanColumnRow> rows;
    double top = M::listPadding;
    for (const QString& description : descriptions) {
        ConversationKanbanColumnRow row;
        if (description.startsWith(QLatin1String("day:"))) {
            const QStringList parts = description.split('/');
            row.kind = ConversationKanbanColumnRow::Kind::daySeparator;
            row.key = parts[0];
            row.count = parts[1].toInt();
            row.extent = M::headerHeight;
        } else {
            const QStringList parts = description.split('=');
            row.key = QStringLiteral("card:") + parts[0];
            row.conversationId = parts[0];
            row.title = parts.value(1, parts[0]);
            row.extent = M::cardHeight;
        }
        row.top = top;
        top += row.extent + M::entryGap;
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

// A new set of rows reaches the model as the few changes it holds: a card
// gone or arriving is one removal or insertion with the tops after it as
// one range, an edited card or day count one change of its roles, and
// anything else (a card moving up) still ends in exactly the new rows.
TEST(KanbanColumn, NewRowsArriveAsTheirChangesWithTheTopsAfterThemAsOneRange)
{
    using R = ConversationKanbanColumnRowModel;
    struct Case {
        const char* name;
        QStringList before;
        QStringList after;
        QString expected;  // "-first..last", "+first..last", "~row:roles" and "tops first..last", in order
    };
    const QStringList many{"a", "b", "c", "d", "e", "f", "g", "h"};
    QStringList withoutD = many;
    withoutD.removeAll(QStringLiteral("d"));
    QStringList renamedC = many;
    renamedC[2] = QStringLiteral("c=renamed");
    // A search that keeps one card in five of forty, and the reverse.
    QStringList forty;
    QStringList everyFifth;
    for (int i = 0; i < 40; ++i) {
        forty.append(QStringLiteral("k%1").arg(i, 2, 10, QLatin1Char('0')));
        if (i % 5 == 0) {
            everyFifth.append(forty.back());
        }
    }
    const std::vector<Case> cases{
        {"a card gone from the middle", many, withoutD, "-3..3 tops 3..6"},
        {"a card arriving in the middle", withoutD, many, "+3..3 tops 4..7"},
        {"the last card gone", many, many.mid(0, 7), "-7..7"},
        {"a card renamed", many, renamedC, QString("~2:%1").arg(R::TitleRole)},
        {"a card done today under today's separator",
         {"day:2026-03-05:0/1", "x", "day:2026-03-04:0/2", "y", "z"},
         {"day:2026-03-05:0/2", "n", "x", "day:2026-03-04:0/2", "y", "z"},
         QString("~0:%1 +1..1 tops 2..5").arg(R::CountRole)},
        {"a card back out of a day, its separator counting one less",
         {"day:2026-03-05:0/2", "n", "x", "day:2026-03-04:0/2", "y", "z"},
         {"day:2026-03-05:0/1", "x", "day:2026-03-04:0/2", "y", "z"},
         QString("~0:%1 -1..1 tops 1..4").arg(R::CountRole)},
        {"a day's last card gone with its separator", {"day:2026-03-05:0/1", "n", "day:2026-03-04:0/1", "y"},
         {"day:2026-03-04:0/1", "y"}, "-0..1 tops 0..1"},
        {"a search keeping a few of many: the stretch between replaced", forty, everyFifth, "-1..39 +1..7"},
        {"and bringing them back", everyFifth, forty, "-1..7 +1..39"},
        {"nothing changed", many, many, ""},
        {"a card moving up", many, {"a", "f", "b", "c", "d", "e", "g", "h"}, "*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        corvane::testing::ManualClock clock;
        R model(clock);
        Tester tester(&model, Tester::FailureReportingMode::Fatal);
        model.setRows(laidOut(c.before));
        QStringList events;
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&](const QModelIndex&, int first, int last) {
            events.append(QStringLiteral("-%1..%2").arg(first).arg(last));
        });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first, int last) {
            events.append(QStringLiteral("+%1..%2").arg(first).arg(last));
        });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, [&] { events.append(QStringLiteral("move")); });
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [&](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                             if (roles == QList<int>{R::TopRole}) {
                                 events.append(QStringLiteral("tops %1..%2").arg(from.row()).arg(to.row()));
                                 return;
                             }
                             ASSERT_EQ(from.row(), to.row());
                             QStringList names;
                             for (const int role : roles) {
                                 names.append(QString::number(role));
                             }
                             events.append(QStringLiteral("~%1:%2").arg(from.row()).arg(names.join(',')));
                         });
        const auto next = laidOut(c.after);
        model.setRows(next);
        EXPECT_EQ(model.rows(), next);
        if (c.expected != QLatin1String("*")) {
            EXPECT_EQ(events.join(QLatin1Char(' ')).toStdString(), c.expected.toStdString());
        }
    }
}

// The items of a column view are slots: a row that stays keeps its slot, a
// row that arrives takes the slot of a row of its sort that left (or the
// parked slot that showed it last), slots left over are parked, and a slot
// is added only when none is free. What the unparked slots show is always
// the window's rows.
TEST(KanbanColumn, ItemSlotsKeepRowsByKeyAndReuseTheSlotsOfRowsThatLeft)
{
    using Slots = ConversationKanbanColumnSlotModel;
    corvane::testing::ManualClock clock;
    Slots pool(clock);
    Tester tester(&pool, Tester::FailureReportingMode::Fatal);
    QSignalSpy inserted(&pool, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&pool, &QAbstractItemModel::rowsRemoved);
    // Each slot as "key" when shown, "(key)" when parked.
    const auto described = [&] {
        QStringList out;
        for (const Slots::Slot& slot : pool.entries()) {
            out.append(slot.parked ? QStringLiteral("(%1)").arg(slot.row.key) : slot.row.key);
        }
        return out.join(QLatin1Char(' '));
    };
    struct Step {
        const char* change;
        QStringList shown;
        const char* expected;
        int added;  // slots added by this step
        bool many;  // enough slots changed for the view to repaint the column whole
    };
    const std::vector<Step> steps{
        {"first rows", {"day:d1:0/2", "a", "b", "c"}, "day:d1:0 card:a card:b card:c", 4, true},
        {"a card gone, another arrives in its slot", {"day:d1:0/2", "a", "x", "c"}, "day:d1:0 card:a card:x card:c", 0,
         false},
        {"a search keeping one", {"c"}, "(day:d1:0) (card:a) (card:x) card:c", 0, true},
        {"cards back, each to the slot that showed it", {"a", "c"}, "(day:d1:0) card:a (card:x) card:c", 0, false},
        {"new cards take parked slots of their sort, then new ones", {"y", "z", "a", "c", "w", "day:d2:0/3"},
         "day:d2:0 card:a card:y card:c card:z card:w", 2, true},
        {"nothing shown", {}, "(day:d2:0) (card:a) (card:y) (card:c) (card:z) (card:w)", 0, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.change);
        const auto rows = laidOut(step.shown);
        const qsizetype before = inserted.size();
        const auto slotsBefore = pool.rowCount();
        const int revision = pool.manyChangedRevision();
        pool.assign(rows);
        EXPECT_EQ(described().toStdString(), std::string(step.expected));
        EXPECT_EQ(pool.manyChangedRevision() - revision, step.many ? 1 : 0);
        EXPECT_EQ(pool.rowCount() - slotsBefore, step.added);
        EXPECT_LE(inserted.size() - before, 1);
        // Every shown row is in exactly one unparked slot, with all its roles.
        for (const auto& row : rows) {
            int showing = 0;
            for (const Slots::Slot& slot : pool.entries()) {
                showing += !slot.parked && slot.row == row;
            }
            EXPECT_EQ(showing, 1) << qPrintable(row.key);
        }
        for (int k = 0; k < pool.rowCount(); ++k) {
            const Slots::Slot& slot = pool.entries()[size_t(k)];
            EXPECT_EQ(pool.data(pool.index(k), Slots::ParkedRole).toBool(), slot.parked);
            EXPECT_EQ(pool.data(pool.index(k), ConversationKanbanColumnRowModel::TitleRole).toString(), slot.row.title);
        }
    }
    EXPECT_TRUE(removed.isEmpty());
}

// A card arriving takes a free slot whose card looked alike (priority and
// selection), so its colours need not change; without one it takes the
// first free card slot.
TEST(KanbanColumn, ArrivingCardsTakeTheFreeSlotsOfCardsThatLookedAlike)
{
    using Slots = ConversationKanbanColumnSlotModel;
    corvane::testing::ManualClock clock;
    Slots pool(clock);
    Tester tester(&pool, Tester::FailureReportingMode::Fatal);
    const auto cards = [](const std::vector<std::pair<const char*, int>>& shown, const char* selected = "") {
        std::vector<ConversationKanbanColumnRow> rows = laidOut([&] {
            QStringList keys;
            for (const auto& [id, priority] : shown) {
                keys.append(QString::fromLatin1(id));
            }
            return keys;
        }());
        for (size_t i = 0; i < rows.size(); ++i) {
            rows[i].priority = shown[i].second;
            rows[i].selected = rows[i].conversationId == QLatin1String(selected);
        }
        return rows;
    };
    pool.assign(cards({{"a", 1}, {"b", 2}, {"c", 5}, {"d", 3}}, "d"));
    QList<QList<int>> changedRoles;
    QObject::connect(&pool, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex&, const QModelIndex&, const QList<int>& roles) { changedRoles.append(roles); });
    // x looks like c, y like a; z (priority 3, not selected) like none of the free ones.
    pool.assign(cards({{"x", 5}, {"y", 1}, {"z", 3}}, "d"));
    QStringList shown;
    for (const Slots::Slot& slot : pool.entries()) {
        shown.append(slot.parked ? QStringLiteral("(%1)").arg(slot.row.key) : slot.row.key);
    }
    EXPECT_EQ(shown.join(' ').toStdString(), "card:y card:z card:x (card:d)");
    ASSERT_EQ(changedRoles.size(), 4);
    int withPriority = 0;
    for (const QList<int>& roles : changedRoles) {
        withPriority += roles.contains(ConversationKanbanColumnRowModel::PriorityRole) ? 1 : 0;
    }
    EXPECT_EQ(withPriority, 1);  // only z, in b's slot
}

TEST(KanbanHoverHint, ListsTitleTimesPriorityPinAndProject)
{
    corvane::testing::ManualClock clock;
    ConversationSummary s = task("Fix login", "OPEN", 0);
    s.pinned = true;
    s.projectName = QStringLiteral("Web");
    s.updatedAt = clock.nowMs();
    s.lastActivityAt = 0;
    const QStringList lines = conversationKanbanHintText(s, clock).split('\n');
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], QStringLiteral("Fix login"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Saved ")) && lines[1].contains(':'));
    EXPECT_EQ(lines.mid(2), (QStringList{"Last active just now", "Priority 3", "Pinned", "Project Web"}));
    s.pinned = false;
    s.projectName = QStringLiteral("  ");
    EXPECT_EQ(conversationKanbanHintText(s, clock).split('\n').size(), 4);
}

TEST(KanbanPickerController, APendingOpenWaitsForAPickerAndASecondRequestCancelsIt)
{
    ConversationKanbanPickerController controller(true);
    QSignalSpy opened(&controller, &ConversationKanbanPickerController::openRequested);
    QSignalSpy closed(&controller, &ConversationKanbanPickerController::closeRequested);
    controller.toggleMenu();
    controller.toggleMenu();
    controller.attach();
    EXPECT_EQ(opened.size(), 0);
    controller.detach();
    controller.toggleMenu();
    controller.attach();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0][0].toBool());  // the keyboard's open focuses the first entry
    controller.setMenuOpen(true);
    controller.toggleMenu();
    EXPECT_EQ(closed.size(), 1);
    controller.setMenuOpen(false);
    controller.toggleMenu();
    EXPECT_EQ(opened.size(), 2);
}

TEST(KanbanStatusMenu, ChipsTooltipAndPlacement)
{
    const auto only = [](QStringList s) { return ConversationStatusFilter::selected(s); };
    QStringList active;
    for (const auto& shortcut : ConversationKanbanStatusFilterShortcut::options()) {
        if (shortcut.isActive(only({"DONE", "REJECTED"}))) {
            active.append(shortcut.id);
        }
    }
    EXPECT_EQ(active, QStringList{"completed"});
    EXPECT_EQ(ConversationKanbanStatusFilterShortcut::options().size(), 8u);
    EXPECT_EQ(ConversationKanbanStatusFilterShortcut::options()[5].label, QStringLiteral("Executing"));
    EXPECT_EQ(ConversationKanbanStatusFilterShortcut::find(QStringLiteral("in-progress"))->apply(ConversationStatusFilter::all()),
              only({"DRAFT", "OPEN", "EXECUTING"}));
    EXPECT_EQ(conversationKanbanStatusFilterTooltip(only({"DONE", "REJECTED"})),
              QStringLiteral("Filter by task status (DONE, REJECTED)"));
    EXPECT_EQ(conversationKanbanStatusFilterTooltip(ConversationStatusFilter::all()), QStringLiteral("Filter by task status"));

    QFont font;
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    const double normal = conversationStatusFilterShortcutSectionHeight(font);
    font.setPixelSize(22);
    const double scaled = conversationStatusFilterShortcutSectionHeight(font);
    EXPECT_GT(normal, 16 + 2 * 8);  // at least two rows of chips
    EXPECT_GT(scaled, normal * 1.5);

    const double h = 60;  // chip section; the menu is h + 192 tall
    struct Case {
        QSizeF window;
        QRectF anchor;
        QPointF topLeft;
    };
    const std::vector<Case> cases{
        {{1200, 800}, {900, 100, 120, 32}, {800, 136}},  // below, right edges aligned
        {{1200, 400}, {900, 300, 120, 32}, {800, 44}},   // above
        {{1200, 500}, {900, 240, 120, 32}, {800, 240}},  // neither: 8 from the bottom
        {{1200, 200}, {100, 100, 120, 32}, {8, 8}},      // shorter than the menu: 8 from the top
    };
    for (const Case& c : cases) {
        const QRectF rect = conversationKanbanStatusMenuRect(c.window, c.anchor, h);
        EXPECT_EQ(rect.topLeft(), c.topLeft) << c.window.height();
        EXPECT_EQ(rect.size(), QSizeF(220, h + 192));
    }
}

TEST(KanbanAccents, ColumnsAndSectionsFollowOppositeDimensions)
{
    EXPECT_EQ(kanbanPriorityFromBoardKey(QStringLiteral("priority-5")), 5);
    EXPECT_EQ(kanbanPriorityFromBoardKey(QStringLiteral("priority-9")), 3);
    EXPECT_EQ(kanbanPriorityFromBoardKey(QStringLiteral("priority-x")), 3);
    EXPECT_EQ(kanbanPriorityFromBoardKey(QStringLiteral("DONE")), 3);
    const KanbanStatusAccent user = [](const QString& s) { return s == "DONE" ? QColor(0xFF112233) : QColor(0xFF445566); };
    EXPECT_EQ(kanbanColumnAccentColor(G::status, QStringLiteral("DONE"), user), QColor(0xFF112233));
    EXPECT_EQ(kanbanSectionAccentColor(G::status, QStringLiteral("priority-1"), user), QColor(0xFF169B62));
    EXPECT_EQ(kanbanSectionAccentColor(G::status, QStringLiteral("recent-activity"), user), QColor(0xFFF59E0B));
    EXPECT_EQ(kanbanColumnAccentColor(G::priority, QStringLiteral("priority-5"), user), QColor(0xFFDC2626));
    EXPECT_EQ(kanbanSectionAccentColor(G::priority, QStringLiteral("OPEN"), user), QColor(0xFF445566));
}
