// The task list's rows with exact extents: separator and gap extents by
// place, running totals and the hit test over them, the window of rows in
// view, and every tile and separator built offscreen as tall as its extent.
#include "presentation/screens/sidebar/sidebar_conversation_list_metrics.h"
#include "presentation/screens/sidebar/sidebar_conversation_list_model.h"

#include <QtQuick/QQuickWindow>
#include "presentation/screens/sidebar/sidebar_conversation_reveal.h"
#include "presentation/status_colors/status_color_visuals.h"
#include "presentation/theme/app_theme.h"
#include "presentation/theme/app_theme_state.h"
#include "support/view_test_helpers.h"

#include <gtest/gtest.h>

#include <QtGui/QColor>
#include <QtQuick/QQuickItem>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QSignalSpy>

using namespace corvane;
using namespace corvane::testing;

namespace {

using Kind = ConversationListEntry::Kind;

// Checks the list's geometry at three levels: the model, the window over it, and real QML items.
// The helpers build rows by hand; the model measures them through a callback into the layout
// metrics and derives tops, gaps and the total. Incremental changes are judged against a second
// model filled afresh from the expected rows, so most heights need not be written out. The window
// model reads the same rows and is refreshed by setViewport after the rows change. The last tests
// load tiles and separators to compare drawn heights with measured ones.
ConversationListOrderRecord makeRecord(const QString& id, const QString& title = QStringLiteral("Fix the parser"))
{
    ConversationListOrderRecord r;
    r.id = id;
    r.projectId = QStringLiteral("p");
    r.status = QStringLiteral("OPEN");
    r.derivedTitle = title;
    r.lastActivityAt = 1000;
    return r;
}

// The row's own copy of its record, to change for one case.
ConversationListOrderRecord& edit(SidebarConversationListRow& row)
{
    // The record is held as shared and const, so it is copied rather than changed under another
    // row. The returned reference lives only as long as this copy: a second edit of the same row
    // replaces it, so don't keep the reference across calls.
    auto copy = std::make_shared<ConversationListOrderRecord>(*row.record);
    row.record = copy;
    return *copy;
}

SidebarConversationListRow taskRow(const QString& id, bool previews = false, bool project = false)
{
    SidebarConversationListRow row;
    row.entry = ConversationListEntry::task(id);
    // A task's key is its id, so the index passed here makes no difference to it.
    row.key = row.entry.key(0);
    row.record = std::make_shared<const ConversationListOrderRecord>(makeRecord(id));
    // Must come after the record is set, since edit copies what the row already points to. A
    // preview needs both this text and the flag below.
    if (previews) edit(row).previewText = QStringLiteral("preview");
    row.showPreviews = previews;
    row.showProjectName = project;
    row.showPriorityNumber = true;
    row.activityLabel = QStringLiteral("3h");
    row.projectName = QStringLiteral("Corvane");
    return row;
}

// The record stays null, which is how the checks below tell a separator from a task. The key is
// taken from the row's entry because the argument has been moved from by then.
SidebarConversationListRow separatorRow(ConversationListEntry entry, int index)
{
    SidebarConversationListRow row;
    row.entry = std::move(entry);
    row.key = row.entry.key(index);
    return row;
}

// Theme, metrics, model and tester depend on each other in that order. Members are destroyed in
// reverse, so the tester goes before the model it watches.
class ListModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        theme.setTheme(AppThemeCatalog::of(AppThemeId::vibing).themeData);
        metrics = SidebarTileLayoutMetrics::fromTheme(theme.theme());
        // The callback reads the fixture's metrics at each call, so the model measures with the
        // same object the tests use for their expected values.
        model = std::make_unique<SidebarConversationListModel>(
            [this](const SidebarConversationListRow& row, bool first, const ConversationListEntry* previous, double w) {
                return metrics.measure(row, first, previous, w);
            });
        // In Fatal mode a broken signal or index rule aborts the run at the change that caused it,
        // which covers every setRows and applyRowChanges below without further checks.
        tester = std::make_unique<QAbstractItemModelTester>(model.get(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        // Set before any rows arrive. Expected extents and the freshly built comparison models use
        // 270 as well; a different width here would make them disagree on wrapped titles.
        model->setWidth(270);
    }

    std::vector<double> extents() const
    {
        std::vector<double> out;
        for (const auto& row : model->rows()) out.push_back(row.extent);
        return out;
    }

    AppThemeState theme;
    SidebarTileLayoutMetrics metrics;
    std::unique_ptr<SidebarConversationListModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

}  // namespace

TEST_F(ListModelTest, SeparatorsAndGapsTakeTheirPlaceInTheTotals)
{
    // Measured instead of written out, because a tile's height depends on the font's metrics while
    // the separators' heights are fixed numbers.
    const double tile = metrics.measure(taskRow(QStringLiteral("a")), false, nullptr, 270).extent;
    std::vector<SidebarConversationListRow> rows;
    rows.push_back(separatorRow(ConversationListEntry::statusSeparator(QStringLiteral("OPEN"), 2, false), 0));
    rows.push_back(separatorRow(ConversationListEntry::prioritySeparator(5), 1));
    rows.push_back(taskRow(QStringLiteral("a")));
    rows.push_back(taskRow(QStringLiteral("b")));
    rows.push_back(separatorRow(ConversationListEntry::prioritySeparator(3), 4));
    rows.push_back(taskRow(QStringLiteral("c")));
    rows.push_back(separatorRow(ConversationListEntry::statusSeparator(QStringLiteral("DONE"), 1, false), 6));
    rows.push_back(separatorRow(ConversationListEntry::doneDaySeparator(QStringLiteral("2026-03-07"),
                                                                        QStringLiteral("Mar 7, 2026"), 1, false), 7));
    model->setRows(rows);
    // First status separator 28, a priority one after it 36, after a task 42,
    // later status separators 38, done days 28; 6 px only between two tasks.
    EXPECT_EQ(extents(), (std::vector<double>{28, 36, tile, tile, 42, tile, 38, 28}));
    std::vector<double> gaps;
    for (const auto& row : model->rows()) gaps.push_back(row.gapAfter);
    // Only "a" has another task right below it. "b" and "c" are followed by separators and the
    // last row by nothing, so they get no gap.
    EXPECT_EQ(gaps, (std::vector<double>{0, 0, 6, 0, 0, 0, 0, 0}));
    EXPECT_DOUBLE_EQ(model->totalExtent(), 28 + 36 + 3 * tile + 6 + 42 + 38 + 28);
    // The gap lies outside the row's own extent but still pushes the next row down, so "b" starts
    // 6 px below the end of "a".
    EXPECT_DOUBLE_EQ(model->rows()[3].top, 28 + 36 + tile + 6);

    // The hit test: the row, the gap after it, nothing outside.
    struct Case {
        double y;
        int index;
        bool gap;
    } hits[] = {{0, 0, false}, {27.9, 0, false}, {28, 1, false}, {64 + tile + 1, 2, true}, {64 + tile + 6, 3, false}};
    // Ranges include their top and exclude their bottom: 27.9 is still row 0 and 28 is row 1. Row
    // 2 starts at 28 + 36 = 64; the 6 px after it count as row 2 with inGap set, and row 3 begins
    // exactly at 64 + tile + 6.
    for (const Case& c : hits) {
        const auto hit = model->hitTest(c.y);
        ASSERT_TRUE(hit) << c.y;
        EXPECT_EQ(hit->index, c.index) << c.y;
        EXPECT_EQ(hit->inGap, c.gap) << c.y;
    }
    EXPECT_FALSE(model->hitTest(-0.5));
    // The total is the first position past the last row, so it already hits nothing.
    EXPECT_FALSE(model->hitTest(model->totalExtent()));

    // A first priority separator has no space above it.
    model->setRows({separatorRow(ConversationListEntry::prioritySeparator(5), 0), taskRow(QStringLiteral("a"))});
    // The same kind of separator takes 32 as the first row, against 36 under a status separator
    // and 42 under a task.
    EXPECT_EQ(extents(), (std::vector<double>{32, tile}));
}

TEST_F(ListModelTest, TileExtentsAddTheirPartsAndFollowTheWidth)
{
    const double plain = metrics.tileExtent(taskRow(QStringLiteral("a")), 270);
    // The base of a tile is its title row plus a fixed 18 px; the cases below each add one part
    // and look at the difference from this.
    EXPECT_DOUBLE_EQ(plain, metrics.titleRowHeight(taskRow(QStringLiteral("a")), 270) + 16 + 2);
    EXPECT_DOUBLE_EQ(metrics.tileExtent(taskRow(QStringLiteral("a"), true), 270) - plain, 2 + metrics.previewHeight());
    EXPECT_DOUBLE_EQ(metrics.tileExtent(taskRow(QStringLiteral("a"), false, true), 270) - plain, 36);
    SidebarConversationListRow copy = taskRow(QStringLiteral("a"));
    edit(copy).conflictGroupId = QStringLiteral("b");
    EXPECT_DOUBLE_EQ(metrics.tileExtent(copy, 270) - plain, 28);
    SidebarConversationListRow missing = taskRow(QStringLiteral("a"));
    // A row without its record measures as nothing instead of reading through a null pointer.
    missing.record.reset();
    EXPECT_EQ(metrics.tileExtent(missing, 270), 0);

    // A highlighted match the ellipsis would cut wraps the title at the
    // narrowed width; one that fits keeps the one-line row.
    SidebarConversationListRow matched = taskRow(QStringLiteral("m"));
    edit(matched).derivedTitle = QStringLiteral("Refactor the parser so tokens keep their offsets across lines");
    // The match sits at the end of a title too long for one line at 270, so an ellipsis would hide
    // it.
    matched.titleHighlights = QList<TextMatchHighlight>{{TextRange{58, 63}, true, false}};
    EXPECT_GT(metrics.titleRowHeight(matched, 270), metrics.titleRowHeight(taskRow(QStringLiteral("a")), 270));
    // The same long title, now matched on its first word: length alone does not wrap it.
    matched.titleHighlights = QList<TextMatchHighlight>{{TextRange{0, 8}, true, false}};
    EXPECT_DOUBLE_EQ(metrics.titleRowHeight(matched, 270), metrics.titleRowHeight(taskRow(QStringLiteral("a")), 270));

    // A new width measures every row again, a changed row alone otherwise.
    matched.titleHighlights = QList<TextMatchHighlight>{{TextRange{58, 63}, true, false}};
    model->setRows({taskRow(QStringLiteral("a")), matched});
    const int measured = model->measuredCount();
    // These rows are built anew with records of their own, so skipping the measurement has to rest
    // on equal values and not on the same pointers.
    model->setRows({taskRow(QStringLiteral("a")), matched});
    EXPECT_EQ(model->measuredCount(), measured);
    const double wrapped = model->rows()[1].extent;
    model->setWidth(600);
    // Both rows count, also the short title whose height does not change: the width is part of
    // what a measurement stands for.
    EXPECT_EQ(model->measuredCount(), measured + 2);
    EXPECT_LT(model->rows()[1].extent, wrapped);
}

TEST_F(ListModelTest, TheWindowHoldsOnlyTheRowsNearTheViewport)
{
    std::vector<SidebarConversationListRow> rows;
    for (int i = 0; i < 400; ++i) rows.push_back(taskRow(QStringLiteral("t%1").arg(i)));
    model->setRows(rows);
    SidebarConversationListWindowModel window(*model);
    QAbstractItemModelTester windowTester(&window, QAbstractItemModelTester::FailureReportingMode::Fatal);
    window.setViewport(5000, 600);
    ASSERT_GT(window.rowCount(), 0);
    // The top of the second row is one tile plus its 6 px gap, the distance between any two
    // neighbours here since all rows are alike.
    const double step = model->rows()[1].top;
    // The band is the viewport with a buffer on each side; two more rows are allowed for those cut
    // by its upper and lower edge.
    EXPECT_LE(window.rowCount(), int((600 + 2 * SidebarConversationListWindowModel::kBuffer) / step) + 2);
    // Upper limits alone would pass for a window that is too small, so the first and last rows
    // must also reach the band's ends to within one step.
    EXPECT_LE(window.rows().front().top, 5000 - SidebarConversationListWindowModel::kBuffer + step);
    EXPECT_GE(window.rows().back().top + step, 5600 + SidebarConversationListWindowModel::kBuffer - step);
    // A row moved to the top (an autosave bump) is one move, and the window follows.
    std::rotate(rows.begin(), rows.begin() + 350, rows.begin() + 351);
    model->setRows(rows);
    EXPECT_EQ(model->rows().front().key, ConversationListEntry::taskKey(QStringLiteral("t350")));
    // The window was last set at 5000, so its first row is the list's first only after going back
    // to the top.
    window.setViewport(0, 600);
    EXPECT_EQ(window.rows().front().key, ConversationListEntry::taskKey(QStringLiteral("t350")));
}

// A window filled for the first time (the list at start-up) while it follows
// a window's frames builds the rows in view only; the buffer follows in
// steps after the frames, and the same view without a followed window, or
// filled again, builds it at once.
TEST_F(ListModelTest, AFirstFillBuildsTheRowsInViewThenTheBufferAfterTheFrames)
{
    std::vector<SidebarConversationListRow> rows;
    for (int i = 0; i < 200; ++i) rows.push_back(taskRow(QStringLiteral("t%1").arg(i)));
    SidebarConversationListWindowModel window(*model);
    QAbstractItemModelTester windowTester(&window, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // This window is never shown, so the test itself decides when a frame has passed by emitting
    // frameSwapped.
    QQuickWindow frames;
    // Has to come before the first fill, since a fill without a followed window builds the buffer
    // at once, as the unfollowed model below shows.
    window.followFrames(&frames);
    window.setViewport(0, 600);
    // Setting a viewport over an empty list must not use up the first fill; the rows that come
    // next are still built narrowed.
    ASSERT_EQ(window.rowCount(), 0);
    model->setRows(rows);
    window.setViewport(0, 601);  // the list's rows arrived: the window refreshes
    ASSERT_GT(window.rowCount(), 0);
    EXPECT_TRUE(window.isNarrowed());
    // The last row starts inside the viewport, so nothing from the buffer below has been built
    // yet.
    EXPECT_LE(window.rows().back().top, 601);
    // Events are processed after each frame so that work put off until then can run. The limit of
    // four turns a buffer that never completes into a failure instead of an endless loop.
    for (int frame = 0; frame < 4 && window.isNarrowed(); ++frame) {
        emit frames.frameSwapped();
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(window.isNarrowed());
    // The last row's top plus one step reaches the end of the buffer, so the steps filled all of
    // it.
    EXPECT_GE(window.rows().back().top + model->rows()[1].top, 601 + SidebarConversationListWindowModel::kBuffer);

    SidebarConversationListWindowModel unfollowed(*model);
    unfollowed.setViewport(0, 601);
    EXPECT_FALSE(unfollowed.isNarrowed());
    EXPECT_EQ(unfollowed.rowCount(), window.rowCount());
}

TEST_F(ListModelTest, RowsStayInOrderAcrossChunkBoundaries)
{
    // More rows than a chunk holds, changed around the chunk's end (removed,
    // inserted, moved across it, a key twice): after each step every row
    // stands where a list built afresh has it, and the key index agrees.
    using Row = SidebarConversationListRow;
    // Taken from the class so the changes below keep landing around the boundary if the chunk size
    // changes.
    const size_t chunk = SidebarConversationListRows::kChunkRows;
    auto status = [](const char* s, int count) {
        return separatorRow(ConversationListEntry::statusSeparator(QLatin1String(s), count, false), 0);
    };
    std::vector<Row> expected;
    expected.push_back(status("OPEN", 1));
    // Every third task has a preview and so a different height, which makes a row in the wrong
    // place show up in the tops and not only in the keys. DONE falls shortly past the chunk's end.
    for (size_t i = 0; i < chunk + 60; ++i) {
        if (i == chunk + 20) expected.push_back(status("DONE", 1));
        if (i == 5) expected.push_back(separatorRow(ConversationListEntry::prioritySeparator(2), 0));
        expected.push_back(taskRow(QStringLiteral("t%1").arg(i), i % 3 == 0));
    }
    auto check = [&](const char* step) {
        // This model only ever sees one setRows, so it shows what the rows should be without any
        // of the incremental steps. A fatal check in this lambda leaves the lambda only; the test
        // goes on to its next step.
        SidebarConversationListModel fresh(
            [this](const Row& row, bool first, const ConversationListEntry* previous, double w) {
                return metrics.measure(row, first, previous, w);
            });
        fresh.setWidth(270);
        fresh.setRows(expected);
        ASSERT_EQ(model->rowCount(), fresh.rowCount()) << step;
        for (size_t i = 0; i < expected.size(); ++i) {
            const Row& row = model->rows()[i];
            ASSERT_EQ(row.key, fresh.rows()[i].key) << step << " row " << i;
            ASSERT_EQ(model->indexOfKey(row.key), int(i)) << step << ' ' << qPrintable(row.key);
            EXPECT_EQ(row.record ? row.record->id : row.entry.status,
                      fresh.rows()[i].record ? fresh.rows()[i].record->id : fresh.rows()[i].entry.status)
                << step << " row " << i;
            // Extents, tops and the total are compared exactly, so running totals adjusted step by
            // step may not drift from those summed afresh.
            EXPECT_EQ(row.extent, fresh.rows()[i].extent) << step << " row " << i;
            EXPECT_EQ(row.top, fresh.rows()[i].top) << step << " row " << i;
        }
        EXPECT_EQ(model->totalExtent(), fresh.totalExtent()) << step;
    };
    model->setRows(expected);
    check("first build");

    using Placed = SidebarConversationListModel::PlacedRow;
    // Changes as the list's refresh gives them: removed old indexes, then new rows at their new indexes.
    auto change = [&](const char* step, std::vector<int> removed, std::vector<std::pair<int, QString>> arrivals) {
        // Erasing from the back keeps the earlier indexes valid, so the removed list must be in
        // ascending order.
        for (auto it = removed.rbegin(); it != removed.rend(); ++it) expected.erase(expected.begin() + *it);
        std::vector<Placed> inserted;
        for (const auto& [at, id] : arrivals) {
            // Each arrival's index counts the removals and the arrivals before it. With {3, "n1"}
            // and {4, "n2"}, n2 lands right after n1, so arrivals must be ascending too.
            expected.insert(expected.begin() + at, taskRow(id));
            inserted.emplace_back(at, taskRow(id));
        }
        model->applyRowChanges(std::move(removed), std::move(inserted), {});
        // Asked from the bottom first: the rows below the last change answer
        // from the index kept across it, before anything puts the rest right.
        for (size_t i = expected.size(); i-- > 0;) {
            ASSERT_EQ(model->indexOfKey(expected[i].key), int(i)) << step << ' ' << qPrintable(expected[i].key);
        }
        check(step);
    };
    const int end = int(chunk);
    model->indexOfKey(expected.back().key);
    change("a run removed across the chunk's end, a few arrivals",
           {end - 5, end - 4, end - 3, end - 2, end - 1, end, end + 1}, {{3, "n1"}, {4, "n2"}, {end + 10, "n3"}});
    std::vector<int> scattered;
    // Single rows 23 apart make many short runs, in contrast to the one long run above.
    for (int i = 7; i < int(expected.size()); i += 23) scattered.push_back(i);
    std::vector<std::pair<int, QString>> many;
    // Arrivals go from end - 20 to end + 24, four apart, so they fall on both sides of the chunk's
    // end.
    for (int i = 0; i < 12; ++i) many.emplace_back(end - 20 + 4 * i, QStringLiteral("m%1").arg(i));
    change("many runs in one pass", scattered, many);
    // A pull's tasks arriving at the top, again and again, then changes at
    // the bottom and in the middle.
    change("growth at the top", {}, {{1, "top1"}, {2, "top2"}});
    // Index 5 is counted before the arrival at 1 is placed: removals use the old list, arrivals
    // the new one.
    change("growth at the top again, a row gone", {5}, {{1, "top3"}});
    // The index is worked out before the change runs, so it is the last row of the list as it
    // stands now.
    change("a row gone at the bottom", {int(expected.size()) - 1}, {});
    // Taking a row out at the chunk's end and putting one in at 40 shifts the rows between by one
    // and leaves those further down at their old index.
    change("a row moved in the middle", {end}, {{40, "moved"}});
    change("growth at the top after the middle", {}, {{1, "top4"}});

    // Rebuilt: rows moved across the chunk's end both ways, some gone, some new.
    std::rotate(expected.begin() + 2, expected.begin() + end + 5, expected.begin() + end + 9);
    // The row at end - 10 goes to end + 19 and those between move up by one, the opposite
    // direction to the four rows just brought to the top.
    std::rotate(expected.begin() + end - 10, expected.begin() + end - 9, expected.begin() + end + 20);
    expected.erase(expected.begin() + 40, expected.begin() + 50);
    // A priority separator now right under a separator: shorter than under a task.
    const auto priority = std::find_if(expected.begin(), expected.end(), [](const Row& row) {
        return row.entry.kind == Kind::prioritySeparator;
    });
    std::rotate(expected.begin() + 1, priority, priority + 1);
    // All thirty go in at the same place, so they end up in reverse, r29 first, and fill end - 15
    // to end + 14 across the boundary.
    for (int i = 0; i < 30; ++i) expected.insert(expected.begin() + end - 15, taskRow(QStringLiteral("r%1").arg(i)));
    model->setRows(expected);
    check("rebuilt in another order");

    // The same keys with other values: written over in place.
    expected[end].projectName = QStringLiteral("Renamed");
    // This place is held by one of the r tasks just inserted, so it has a record to take the id
    // from. Its preview makes it taller and so moves every row below.
    expected[end + 1] = taskRow(expected[end + 1].record->id, true);
    model->setRows(expected);
    check("rebuilt with the same keys");
    // The check compares keys, statuses or ids, and geometry, but not project names, so the rename
    // is looked at on its own.
    EXPECT_EQ(model->rows()[size_t(end)].projectName, QStringLiteral("Renamed"));

    // A key twice is two rows of their own; the next build lets both go.
    const QString repeated = expected[10].record->id;
    std::vector<Row> twice = expected;
    // The copy goes in after the original, which therefore stays at index 10.
    twice.insert(twice.begin() + end, taskRow(repeated));
    model->setRows(twice);
    ASSERT_EQ(model->rows().size(), twice.size());
    EXPECT_EQ(model->rows()[size_t(end)].key, repeated);
    EXPECT_EQ(model->rows()[10].key, repeated);
    // Different addresses show that each occurrence has its own storage; sharing one would let a
    // change to either show in both.
    EXPECT_NE(&model->rows()[size_t(end)], &model->rows()[10]);
    expected.erase(expected.begin() + 20, expected.begin() + 120);
    // The new list holds the key once, at 10. The check that follows would find a key index still
    // pointing at the dropped copy.
    model->setRows(expected);
    check("after a key twice");
}

TEST_F(ListModelTest, ABuildOverTheSameRowsTellsOnlyWhatChangedAndTakesRecordsHeldAnew)
{
    // Rows built from one list of records (as the list's build makes them:
    // keys and ids share the records' texts), built again with one value
    // changed, then from an equal list held anew.
    using Row = SidebarConversationListRow;
    auto rowsOf = [](const std::shared_ptr<const ConversationRecords>& records) {
        std::vector<Row> rows;
        rows.push_back(separatorRow(ConversationListEntry::statusSeparator(QStringLiteral("OPEN"), 3, false), 0));
        for (const ConversationListOrderRecord& record : *records) {
            Row row;
            row.entry = ConversationListEntry::task(record.id, QStringLiteral("OPEN"));
            row.key = row.entry.key(int(rows.size()));
            // Points at one record but shares ownership of the whole list, so a single row left on
            // the old list keeps all of it alive.
            row.record = std::shared_ptr<const ConversationListOrderRecord>(records, &record);
            row.activityLabel = QStringLiteral("3h");
            row.projectName = QStringLiteral("Corvane");
            rows.push_back(std::move(row));
        }
        return rows;
    };
    // Each list with texts of its own, as two deliveries have.
    auto values = [] {
        // fromLatin1 allocates a new text at each call, so the same id in two lists has two
        // buffers that isSharedWith can tell apart. Literals would share static data and prove
        // nothing.
        return std::make_shared<const ConversationRecords>(ConversationRecords{
            makeRecord(QString::fromLatin1("a")), makeRecord(QString::fromLatin1("b")),
            makeRecord(QString::fromLatin1("c"), QStringLiteral("A title long enough to wrap twice in a narrow list"))});
    };
    auto first = values();
    model->setRows(rowsOf(first));
    const std::vector<double> before = extents();
    const int measured = model->measuredCount();

    // The spies start after the first build, whose own signals would otherwise be counted.
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
    std::vector<Row> next = rowsOf(first);
    // Row 0 is the separator, so index 2 is the task "b".
    next[2].selected = true;
    model->setRows(std::move(next));
    EXPECT_EQ(reset.count(), 0);
    ASSERT_EQ(changed.count(), 1);
    // The first and last index of the signal are both row 2: the neighbours are not reported along
    // with it.
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 2);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 2);
    EXPECT_TRUE(model->rows()[2].selected);
    EXPECT_FALSE(model->rows()[1].selected);
    EXPECT_EQ(extents(), before);
    // Selection has no part in a row's height, so the change is told without measuring again.
    EXPECT_EQ(model->measuredCount(), measured);

    // Equal records held anew: nothing to tell, but every row holds the new
    // records and their texts, so the old list can go.
    changed.clear();
    auto second = values();
    next = rowsOf(second);
    // Set again to match what the model holds; without it the row would differ and dataChanged
    // would be right to fire.
    next[2].selected = true;
    model->setRows(std::move(next));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(reset.count(), 0);
    // Starts past the separator, which has no record, so row i belongs to record i - 1.
    for (size_t i = 1; i < model->rows().size(); ++i) {
        const Row& row = model->rows()[i];
        const ConversationListOrderRecord& record = (*second)[i - 1];
        EXPECT_EQ(row.record.get(), &record) << i;
        // The texts must be swapped along with the pointer: a key still sharing the old record's
        // text would compare equal yet hold on to the old buffer.
        EXPECT_TRUE(row.key.isSharedWith(record.id)) << i;
        EXPECT_TRUE(row.entry.conversationId.isSharedWith(record.id)) << i;
    }
    EXPECT_TRUE(model->rows()[2].selected);
    EXPECT_EQ(extents(), before);
    const std::weak_ptr<const ConversationRecords> gone = first;
    first.reset();
    // The test has let go of its own pointer, so an expired list means no row in the model still
    // refers to it.
    EXPECT_TRUE(gone.expired());
}

TEST_F(ListModelTest, SeparatorsBelowAChangeMeasureByTheirNewPlace)
{
    // A separator is as tall as its place makes it (first, under a task,
    // under another separator). After each change, given as the list's
    // refresh gives it (removed old indexes, new rows at their new indexes),
    // every row stands as in a list built afresh: those that lost or gained
    // the row above them, few runs or many in one pass.
    using Row = SidebarConversationListRow;
    auto status = [](const char* s) {
        return separatorRow(ConversationListEntry::statusSeparator(QLatin1String(s), 1, false), 0);
    };
    // The number also goes in as the index for the key, which keeps several priority separators
    // apart.
    auto priority = [](int p) { return separatorRow(ConversationListEntry::prioritySeparator(p), p); };
    auto day = [](const char* d) {
        return separatorRow(ConversationListEntry::doneDaySeparator(QLatin1String(d), QLatin1String(d), 1, false), 0);
    };
    auto task = [](const char* id) { return taskRow(QLatin1String(id)); };
    std::vector<Row> expected{status("OPEN"), priority(5), task("a"), task("b"), priority(3), task("c"), status("DONE"),
                              day("2026-03-07"), task("d"), priority(1), task("e"), task("h"), task("i"), task("j")};
    model->setRows(expected);
    struct Step {
        const char* what;
        std::vector<int> removed;
        std::vector<std::pair<int, Row>> inserted;
    };
    std::vector<Step> steps;
    // Priority 3 loses the task above it and comes to stand under OPEN, so it shrinks from 42 to
    // 36.
    steps.push_back({"the rows between a status and a priority separator gone", {1, 2, 3}, {}});
    // With OPEN gone it is the first row and drops to 32, although it did not change itself.
    steps.push_back({"the first row gone: the next separator is first", {0}, {}});
    // The arriving task brings it back to 42.
    steps.push_back({"a task above the first separator", {}, {{0, task("f")}}});
    // Indexes 4 and 5 are the done day and "d", so priority 1 ends up right under DONE, while "g"
    // arrives at the top of the same change.
    steps.push_back({"the rows above a separator gone below an arrival", {4, 5}, {{0, task("g")}}});
    // Nine runs: one pass over the whole list.
    std::vector<std::pair<int, Row>> many;
    // The temporary text lives until the end of the statement, long enough for the task to make
    // its own string from it. The even indexes leave an old row between each two arrivals.
    for (int i = 0; i < 8; ++i) many.emplace_back(2 * i, task(qPrintable(QStringLiteral("m%1").arg(i))));
    steps.push_back({"many runs, a separator gaining a task above", {2}, std::move(many)});
    steps.push_back({"a status separator arriving first", {}, {{0, status("EXECUTING")}}});
    for (Step& step : steps) {
        for (auto it = step.removed.rbegin(); it != step.removed.rend(); ++it) expected.erase(expected.begin() + *it);
        std::vector<SidebarConversationListModel::PlacedRow> inserted;
        for (auto& [at, row] : step.inserted) {
            // The expected list gets its copy first, because the next line moves the row away.
            expected.insert(expected.begin() + at, row);
            inserted.emplace_back(at, std::move(row));
        }
        model->applyRowChanges(step.removed, std::move(inserted), {});
        SidebarConversationListModel fresh(
            [this](const Row& row, bool first, const ConversationListEntry* previous, double w) {
                return metrics.measure(row, first, previous, w);
            });
        fresh.setWidth(270);
        fresh.setRows(expected);
        ASSERT_EQ(model->rowCount(), fresh.rowCount()) << step.what;
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(model->rows()[i].key, fresh.rows()[i].key) << step.what << " row " << i;
            EXPECT_EQ(model->rows()[i].extent, fresh.rows()[i].extent) << step.what << " row " << i;
            EXPECT_EQ(model->rows()[i].top, fresh.rows()[i].top) << step.what << " row " << i;
            // A task's gap depends on the row below it, so a change can alter the row above it as
            // well as the one after.
            EXPECT_EQ(model->rows()[i].gapAfter, fresh.rows()[i].gapAfter) << step.what << " row " << i;
        }
        EXPECT_EQ(model->totalExtent(), fresh.totalExtent()) << step.what;
    }
}

TEST(SidebarRevealOffsets, AlignmentClampAndVisibility)
{
    // Row at 1000, 60 high, viewport 400, content scrolls to 5000.
    EXPECT_DOUBLE_EQ(revealOffset(1000, 60, 400, 0, 5000), 1000);
    // The viewport has 400 - 60 = 340 px to spare. Alignment 0 puts the row at the top, 1 at the
    // bottom with offset 660, and 0.12 leaves 40.8 px above it.
    EXPECT_DOUBLE_EQ(revealOffset(1000, 60, 400, 1, 5000), 1000 - 340);
    EXPECT_DOUBLE_EQ(revealOffset(1000, 60, 400, 0.12, 5000), 1000 - 0.12 * 340);
    // 20 - 170 would be -150, which is held at 0; the next line holds the other end, 4990 cut to
    // 4800.
    EXPECT_DOUBLE_EQ(revealOffset(20, 60, 400, 0.5, 5000), 0);
    EXPECT_DOUBLE_EQ(revealOffset(4990, 60, 400, 0, 4800), 4800);
    EXPECT_TRUE(revealTargetIsVisible(1000, 60, 400, 800, 5000));
    // The row is fully in view for offsets from 660 to 1000. Being 0.4 px out still counts and 0.6
    // does not, at either end.
    EXPECT_TRUE(revealTargetIsVisible(1000, 60, 400, 660 - 0.4, 5000));
    EXPECT_FALSE(revealTargetIsVisible(1000, 60, 400, 660 - 0.6, 5000));
    EXPECT_FALSE(revealTargetIsVisible(1000, 60, 400, 1000.6, 5000));
}

namespace {

// Metrics and the styles given to QML both come from the fixture's theme, so the measured and the
// drawn tile rest on the same values.
class TileExtentTest : public ::testing::Test {
protected:
    void SetUp() override { theme.setTheme(AppThemeCatalog::of(AppThemeId::vibing).themeData); }

    QVariantMap styles() const { return metrics().tileStyles(); }
    SidebarTileLayoutMetrics metrics() const { return SidebarTileLayoutMetrics::fromTheme(theme.theme()); }

    AppThemeState theme;
    StatusColorVisuals statusColors;
};

}  // namespace

TEST_F(TileExtentTest, ATileIsAsTallAsItsExtentAtEveryWidth)
{
    struct Case {
        const char* name;
        SidebarConversationListRow row;
    };
    std::vector<Case> cases;
    cases.push_back({"plain", taskRow(QStringLiteral("a"))});
    cases.push_back({"preview and project", taskRow(QStringLiteral("b"), true, true)});
    SidebarConversationListRow everything = taskRow(QStringLiteral("c"), true, true);
    // Each edit copies the record the row has by then, so the changes add up over the calls.
    edit(everything).pinned = true;
    edit(everything).priority = 5;
    edit(everything).conflictGroupId = QStringLiteral("g");
    edit(everything).conflictSourceDeviceName = QStringLiteral("Laptop");
    // This is the row's own preview text, the one the tile shows; whether there is a preview at
    // all is decided below from the record's text.
    everything.previewText = QStringLiteral("Keep offsets across lines when the tokenizer splits a word");
    everything.openDialogCount = 2;
    cases.push_back({"pinned conflict copy with everything", everything});
    SidebarConversationListRow wraps = taskRow(QStringLiteral("d"));
    edit(wraps).derivedTitle = QStringLiteral("Refactor the parser so tokens keep their offsets across many lines");
    wraps.titleHighlights = QList<TextMatchHighlight>{{TextRange{60, 65}, true, false}};
    cases.push_back({"title wrapped for a match", wraps});
    // With no title and no number to draw, the title row has the least to hold it open, yet its
    // height must still agree with the measurement.
    SidebarConversationListRow bare = taskRow(QStringLiteral("e"));
    edit(bare).derivedTitle.clear();
    bare.showPriorityNumber = false;
    cases.push_back({"empty title, no priority number", bare});

    for (const Case& c : cases) {
        const SidebarConversationListRow& r = c.row;
        for (double width : {180.0, 270.0, 420.0}) {
            // Measured as a row that is not first and has no row above; neither the separator
            // rules nor the gap after a row come into it.
            const auto measured = metrics().measure(r, false, nullptr, width);
            auto view = LoadedView::load(
                appViewUrl(QStringLiteral("presentation/screens/sidebar/ConversationTile.qml")),
                {{QStringLiteral("conversationId"), r.record->id},
                 {QStringLiteral("title"), r.record->derivedTitle},
                 {QStringLiteral("status"), r.record->status},
                 {QStringLiteral("priority"), int(r.record->priority)},
                 {QStringLiteral("pinned"), r.record->pinned},
                 {QStringLiteral("activityLabel"), r.activityLabel},
                 {QStringLiteral("hasPreview"), r.showPreviews && !r.record->previewText.isEmpty()},
                 {QStringLiteral("previewText"), r.previewText},
                 {QStringLiteral("titleHighlights"), highlightsToVariant(r.titleHighlights)},
                 {QStringLiteral("previewHighlights"), QVariantList{}},
                 {QStringLiteral("conflictLabel"), r.record->conflictCopyLabel().value_or(QString())},
                 {QStringLiteral("projectName"), r.projectName},
                 {QStringLiteral("openDialogCount"), int(r.openDialogCount)},
                 {QStringLiteral("selected"), false},
                 {QStringLiteral("showPreviews"), r.showPreviews},
                 {QStringLiteral("showProjectName"), r.showProjectName},
                 {QStringLiteral("showPriorityNumber"), r.showPriorityNumber},
                 {QStringLiteral("extent"), measured.extent},
                 {QStringLiteral("titleRowHeight"), measured.titleRowHeight},
                 {QStringLiteral("priorityColor"), QColor(Qt::red)},
                 {QStringLiteral("theme"), QVariant::fromValue(&theme)},
                 {QStringLiteral("statusColors"), QVariant::fromValue(&statusColors)},
                 {QStringLiteral("styles"), styles()}});
            view->root()->setWidth(width);
            // Grabbing renders the tile at the width just set, so the heights read below are laid
            // out for it.
            view->grab();
            QQuickItem* title = view->require(QStringLiteral("conversationTileTitle"));
            // The tile is handed the extent, so its height would prove nothing; naturalHeight is
            // what its contents ask for. The message gives the title's width and wrapping, where a
            // mismatch is likeliest to come from.
            EXPECT_NEAR(view->root()->property("naturalHeight").toDouble(), measured.extent, 0.01)
                << c.name << " at " << width << ": title " << title->width() << " wide, "
                << title->property("highlights").toList().size() << " highlights, wraps "
                << title->property("cutsMatch").toBool();
            // A binding error in QML only prints a warning, so it would pass unnoticed without
            // this.
            EXPECT_TRUE(view->warnings().isEmpty()) << qPrintable(view->warnings().join(u'\n'));
        }
    }
}

TEST_F(TileExtentTest, SeparatorsStandAtTheirExtents)
{
    struct Case {
        const char* file;
        QVariantMap properties;
        const char* inner;
        double innerTop;
        double innerHeight;
    } cases[] = {
        {"ConversationStatusSeparator.qml",
         {{QStringLiteral("status"), QStringLiteral("DONE")},
          {QStringLiteral("label"), QStringLiteral("Done")},
          {QStringLiteral("count"), 12},
          {QStringLiteral("collapsed"), true},
          {QStringLiteral("extent"), 38.0},
          {QStringLiteral("statusColors"), QVariant::fromValue(&statusColors)}},
         "conversation-status-separator-DONE", 10, 22},
        {"ConversationDoneDaySeparator.qml",
         {{QStringLiteral("dayKey"), QStringLiteral("2026-03-07")},
          {QStringLiteral("label"), QStringLiteral("Mar 7, 2026")},
          {QStringLiteral("count"), 3},
          {QStringLiteral("collapsed"), false},
          {QStringLiteral("extent"), 28.0}},
         "conversation-done-day-separator-2026-03-07", 6, 16},
    };
    // Taken by reference so that the theme stays in the case; the done day separator is loaded
    // from the same properties again after the loop.
    for (Case& c : cases) {
        c.properties.insert(QStringLiteral("theme"), QVariant::fromValue(&theme));
        auto view = LoadedView::load(appViewUrl(QStringLiteral("presentation/screens/sidebar/") + QLatin1String(c.file)),
                                     c.properties);
        view->grab();
        QQuickItem* inner = view->require(QLatin1String(c.inner));
        // Both separators leave 6 px below their inner item: 38 - 10 - 22 and 28 - 6 - 16. What
        // the taller one has extra is space above.
        EXPECT_DOUBLE_EQ(inner->y(), c.innerTop) << c.file;
        EXPECT_DOUBLE_EQ(inner->height(), c.innerHeight) << c.file;
        EXPECT_TRUE(view->warnings().isEmpty()) << qPrintable(view->warnings().join(u'\n'));
    }
    auto done = LoadedView::load(appViewUrl(QStringLiteral("presentation/screens/sidebar/ConversationDoneDaySeparator.qml")),
                                 cases[1].properties);
    // The label joins the day's text with the count of 3 given in its case.
    EXPECT_EQ(done->require(QStringLiteral("conversationDoneDaySeparatorLabel"))->property("text").toString(),
              QStringLiteral("Mar 7, 2026 (3)"));
}
