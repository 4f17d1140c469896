// The timeline's rows: exact extents with running tops and the total, only
// changed entries measured again and announced, and the window of rows the
// view builds.
#include "presentation/screens/pane/dialog_timeline_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <QtTest/QAbstractItemModelTester>

using namespace corvane;

namespace {

DialogTimelineEntry dialogEntry(const QString& id, const QString& text)
{
    DialogTimelineEntry e;
    e.kind = DialogTimelineEntry::Kind::dialog;
    e.key = id;
    DialogListItem item;
    item.dialog.id = id;
    item.dialog.draftText = text;
    e.item = item;
    return e;
}

// Ten pixels per character at any width, so tests can read the sums.
struct CountingExtents {
    int* calls;
    double operator()(const DialogTimelineEntry& e, double width) const
    {
        ++*calls;
        const QString text = e.item ? e.item->dialog.draftText : e.text;
        return 10.0 * double(text.size()) + (width < 300 ? 5 : 0);
    }
};

// A hundred one-line prompts: 100 px and an 8 px gap each.
std::vector<DialogTimelineEntry> hundredShortEntries()
{
    std::vector<DialogTimelineEntry> entries;
    for (int i = 0; i < 100; ++i) {
        entries.push_back(dialogEntry(QString::number(i), QString(10, u'x')));
    }
    return entries;
}

}  // namespace

TEST(DialogTimelineModel, RowsCarryExactTopsAndTheTotalAndOnlyChangedRowsAreMeasured)
{
    int calls = 0;
    DialogTimelineModel model(CountingExtents{&calls});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    // Without a width nothing is measured yet.
    model.setEntries({dialogEntry("a", "xx"), dialogEntry("b", "xxxx"), dialogEntry("c", "x")});
    EXPECT_EQ(calls, 0);
    model.setWidth(400);
    EXPECT_EQ(calls, 3);
    const auto& rows = model.entries();
    EXPECT_EQ(rows[0].top, 0);
    EXPECT_EQ(rows[1].top, 20 + 8);
    EXPECT_EQ(rows[2].top, 20 + 8 + 40 + 8);
    EXPECT_EQ(model.totalExtent(), 20 + 40 + 10 + 2 * 8);
    EXPECT_EQ(model.index(2).data(DialogTimelineModel::TopRole).toDouble(), 76);

    // One prompt edited and one inserted: only those two are measured; the
    // rows after them move down.
    calls = 0;
    model.setEntries({dialogEntry("a", "xx"), dialogEntry("n", "xxx"), dialogEntry("b", "xxxxxx"), dialogEntry("c", "x")});
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(model.indexOfKey("c"), 3);
    EXPECT_EQ(model.entries()[3].top, 20 + 30 + 60 + 3 * 8);
    EXPECT_EQ(model.totalExtent(), 20 + 30 + 60 + 10 + 3 * 8);

    // Selecting a card changes its row but not its extent.
    calls = 0;
    auto selected = model.entries();
    selected[1].selected = true;
    model.setEntries(selected);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(model.index(1).data(DialogTimelineModel::SelectedRole).toBool());

    // A new width measures every row again; a negative one counts as 0.
    model.setWidth(200);
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(model.totalExtent(), 20 + 30 + 60 + 10 + 4 * 5 + 3 * 8);
    model.setWidth(-50);
    EXPECT_EQ(model.width(), 0);

    model.setEntries({});
    EXPECT_EQ(model.totalExtent(), 0);
    EXPECT_EQ(model.indexAtOffset(100), -1);
}

TEST(DialogTimelineModel, TheWindowHoldsTheRowsNearTheViewport)
{
    int calls = 0;
    DialogTimelineModel model(CountingExtents{&calls});
    DialogTimelineWindowModel window(model);
    QAbstractItemModelTester tester(&window, QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::vector<DialogTimelineEntry> entries = hundredShortEntries();
    model.setWidth(500);
    model.setEntries(entries);
    EXPECT_EQ(window.rowCount(), 0) << "no viewport yet";

    // Offsets 2000..2600 with the 400 px buffer: rows whose box meets 1600..3000.
    window.setViewport(2000, 600);
    ASSERT_FALSE(window.rows().empty());
    EXPECT_EQ(window.rows().front().key, QStringLiteral("14"));  // 14 * 108 = 1512, ends 1612
    EXPECT_EQ(window.rows().back().key, QStringLiteral("27"));   // 27 * 108 = 2916
    EXPECT_EQ(model.indexAtOffset(2000), 18);

    // Scrolling keeps the rows still in view (no reset) and adds the new ones.
    window.setViewport(2200, 600);
    EXPECT_EQ(window.rows().front().key, QStringLiteral("16"));
    EXPECT_EQ(window.rows().back().key, QStringLiteral("29"));

    EXPECT_EQ(window.rowCount(), 14);

    // A wider timeline re-measures and the window follows the new tops.
    model.setWidth(100);
    EXPECT_EQ(window.rows().front().key, QStringLiteral("15"));  // 15 * 113 = 1695, ends 1800
}

namespace {

// What the model announced: each change as rows and roles, and whether the
// rows were reset.
struct Announcements {
    struct Change {
        int first;
        int last;
        QList<int> roles;
        bool operator==(const Change&) const = default;
    };
    std::vector<Change> changes;
    int inserted = 0;
    int removed = 0;
    int moved = 0;
    int resets = 0;

    explicit Announcements(QAbstractItemModel& model)
    {
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
                         [this](const QModelIndex& a, const QModelIndex& b, const QList<int>& roles) {
                             changes.push_back({a.row(), b.row(), roles});
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model, [this] { ++inserted; });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &model, [this] { ++removed; });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, &model, [this] { ++moved; });
        QObject::connect(&model, &QAbstractItemModel::modelReset, &model, [this] { ++resets; });
    }
};

std::vector<DialogTimelineEntry> fiveEntries()
{
    std::vector<DialogTimelineEntry> entries;
    for (int i = 0; i < 5; ++i) {
        entries.push_back(dialogEntry(QStringLiteral("p%1").arg(i), QString(i + 1, u'x')));
    }
    return entries;
}

}  // namespace

namespace {

// The keys of the window's rows that say they meet the viewport.
QStringList keysInView(const DialogTimelineWindowModel& window)
{
    QStringList keys;
    for (int i = 0; i < window.rowCount(); ++i) {
        const QModelIndex index = window.index(i);
        if (index.data(DialogTimelineModel::InViewRole).toBool()) {
            keys << index.data(DialogTimelineModel::KeyRole).toString();
        }
    }
    return keys;
}

}  // namespace

// The rows built in the buffer around the viewport know they are not in it,
// and a scroll step announces only the rows that cross its edges.
TEST(DialogTimelineModel, TheWindowTellsWhichRowsMeetTheViewport)
{
    int calls = 0;
    DialogTimelineModel model(CountingExtents{&calls});
    DialogTimelineWindowModel window(model);
    QAbstractItemModelTester tester(&window, QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::vector<DialogTimelineEntry> entries = hundredShortEntries();
    model.setWidth(500);
    model.setEntries(entries);

    struct Case {
        double offset;
        QStringList inView;
    };
    const Case cases[] = {
        {2000, {"18", "19", "20", "21", "22", "23", "24"}},  // 18 spans 1944..2044, 24 starts at 2592
        {2044, {"18", "19", "20", "21", "22", "23", "24"}},  // a row whose end touches the top still shows
        {2045, {"19", "20", "21", "22", "23", "24"}},
        {2100, {"19", "20", "21", "22", "23", "24", "25"}},  // 25 starts at 2700, the viewport's bottom edge
        {0, {"0", "1", "2", "3", "4", "5"}},
    };
    for (const Case& c : cases) {
        window.setViewport(c.offset, 600);
        EXPECT_EQ(keysInView(window), c.inView) << "offset " << c.offset;
    }
    EXPECT_FALSE(model.index(0).data(DialogTimelineModel::InViewRole).toBool()) << "only the window's rows say so";

    window.setViewport(2000, 600);
    Announcements heard(window);
    window.setViewport(2200, 600);  // 20..25 in view; 16..29 built
    using Change = Announcements::Change;
    const std::vector<Change> expected{{2, 3, {DialogTimelineModel::InViewRole}},
                                       {9, 9, {DialogTimelineModel::InViewRole}}};
    EXPECT_EQ(heard.changes, expected);
    EXPECT_EQ(keysInView(window), QStringList({"20", "21", "22", "23", "24", "25"}));
}

// A rebuild announces only what changed: a row's own roles, the tops after a
// taller card as one range, structure as inserts, removals and moves, never
// a reset; rows that keep their inputs keep their extents unmeasured.
TEST(DialogTimelineModel, ARebuildAnnouncesOnlyTheRolesThatChanged)
{
    using Change = Announcements::Change;
    using R = DialogTimelineModel::Role;
    struct Case {
        const char* name;
        std::function<void(std::vector<DialogTimelineEntry>&)> edit;
        std::vector<Change> changes;
        int measured;
        int inserted = 0, removed = 0, moved = 0;
    };
    const QList<TextMatchHighlight> oneMatch{TextMatchHighlight{.range = {0, 1}, .isActive = true}};
    const std::vector<Case> cases{
        {"a prompt edited to the same length",
         [](auto& e) { e[2].item->dialog.draftText = QStringLiteral("yyy"); }, {{2, 2, {R::ItemRole}}}, 1},
        {"a prompt edited longer: its extent, then the tops after it in one range",
         [](auto& e) { e[1].item->dialog.draftText = QStringLiteral("xxxxxxxxxx"); },
         {{1, 1, {R::ItemRole, R::ExtentRole}}, {2, 4, {R::TopRole}}}, 1},
        {"a highlight", [&](auto& e) { e[3].highlights = oneMatch; }, {{3, 3, {R::HighlightsRole}}}, 0},
        {"a selection", [](auto& e) { e[0].selected = true; }, {{0, 0, {R::SelectedRole}}}, 0},
        {"a prompt inserted", [](auto& e) { e.insert(e.begin() + 1, dialogEntry("new", "xx")); },
         {{2, 5, {R::TopRole}}}, 1, 1},
        {"the last prompt removed", [](auto& e) { e.pop_back(); }, {}, 0, 0, 1},
        {"the first prompt moved to the end",
         [](auto& e) { std::rotate(e.begin(), e.begin() + 1, e.end()); },
         {{0, 4, {R::TopRole}}}, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        DialogTimelineModel model(CountingExtents{&calls});
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.setWidth(400);
        model.setEntries(fiveEntries());
        calls = 0;
        Announcements heard(model);
        std::vector<DialogTimelineEntry> next = fiveEntries();
        c.edit(next);
        model.setEntries(next);
        EXPECT_EQ(heard.changes, c.changes);
        EXPECT_EQ(calls, c.measured);
        EXPECT_EQ(heard.inserted, c.inserted);
        EXPECT_EQ(heard.removed, c.removed);
        EXPECT_EQ(heard.moved, c.moved);
        EXPECT_EQ(heard.resets, 0);
        // The tops are the running totals of the new order.
        double top = 0;
        for (const DialogTimelineEntry& row : model.entries()) {
            EXPECT_EQ(row.top, top) << qPrintable(row.key);
            top += row.extent + DialogTimelineModel::kGap;
        }
        EXPECT_EQ(model.totalExtent(), top - DialogTimelineModel::kGap);
    }
}

TEST(DialogTimelineModel, AWidthChangeMeasuresEveryRowAndTheDropTargetMovesAlone)
{
    int calls = 0;
    DialogTimelineModel model(CountingExtents{&calls});
    DialogTimelineWindowModel window(model);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester windowTester(&window, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setWidth(400);
    model.setEntries(fiveEntries());
    window.setViewport(0, 1000);
    ASSERT_EQ(window.rowCount(), 5);

    // Even an unchanged set of rows is measured again at a new width.
    calls = 0;
    model.setWidth(250);
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(model.entries()[1].extent, 25);

    using Change = Announcements::Change;
    using R = DialogTimelineModel::Role;
    Announcements heard(model);
    Announcements heardInWindow(window);
    model.setDropTarget(QStringLiteral("p3"));
    model.setDropTarget(QStringLiteral("p1"));
    model.setDropTarget(QString());
    const std::vector<Change> expected{{3, 3, {R::DropTargetRole}}, {1, 1, {R::DropTargetRole}},
                                       {3, 3, {R::DropTargetRole}}, {1, 1, {R::DropTargetRole}}};
    EXPECT_EQ(heard.changes, expected);
    EXPECT_EQ(heardInWindow.changes, expected) << "the built cards hear the same";
    EXPECT_EQ(calls, 5);
    for (const DialogTimelineEntry& row : model.entries()) {
        EXPECT_FALSE(row.dropTarget);
    }
}

// A card that a search opens and closes again, key after key, is measured
// once in each form; a new text, a new width or a row gone forgets that.
TEST(DialogTimelineModel, ACardSwitchedBackToItsFormerLayoutKeepsThatExtent)
{
    int calls = 0;
    DialogTimelineModel model([&calls](const DialogTimelineEntry& e, double width) {
        ++calls;
        return (e.effectivelyExpanded ? 10.0 : 5.0) * double(e.item->dialog.draftText.size()) + (width < 300 ? 1 : 0);
    });
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setWidth(400);
    model.setEntries({dialogEntry("a", "xxxx"), dialogEntry("b", "xx")});
    auto withA = [&](const QString& text, bool expanded) {
        auto rows = model.entries();
        rows[0].item->dialog.draftText = text;
        rows[0].effectivelyExpanded = expanded;
        model.setEntries(rows);
        return model.entries()[0].extent;
    };
    struct Step {
        const char* what;
        QString text;
        bool expanded;
        double extent;
        int measured;
    };
    calls = 0;
    const std::vector<Step> steps{
        {"opened", "xxxx", true, 40, 1},
        {"closed: its former form", "xxxx", false, 20, 1},
        {"opened again", "xxxx", true, 40, 1},
        {"edited while open", "xxxxxx", true, 60, 2},
        {"closed with the new text", "xxxxxx", false, 30, 3},
        {"opened with the new text", "xxxxxx", true, 60, 3},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(withA(step.text, step.expanded), step.extent);
        EXPECT_EQ(calls, step.measured);
        EXPECT_EQ(model.totalExtent(), step.extent + 10 + 8);
    }

    model.setWidth(200);
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(withA("xxxxxx", false), 31);
    EXPECT_EQ(calls, 6);

    // A row that leaves and comes back is measured afresh.
    model.setEntries({dialogEntry("b", "xx")});
    auto back = dialogEntry("a", "xxxxxx");
    back.effectivelyExpanded = true;
    model.setEntries({back, dialogEntry("b", "xx")});
    EXPECT_EQ(calls, 7);
    EXPECT_EQ(withA("xxxxxx", false), 31);
    EXPECT_EQ(calls, 8);
}

// A window that goes back to a width it had (a sidebar shown and hidden)
// measures only the rows that changed meanwhile; new styles forget every width.
TEST(DialogTimelineModel, AWidthSeenBeforeMeasuresOnlyTheRowsChangedSince)
{
    int calls = 0;
    DialogTimelineModel model(CountingExtents{&calls});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setWidth(400);
    model.setEntries(fiveEntries());
    model.setWidth(250);
    ASSERT_EQ(model.entries()[1].extent, 25);

    struct Step {
        const char* what;
        std::function<void()> act;
        int measured;
        double total;  // of the five rows' extents
    };
    const Step steps[] = {
        {"back to 400", [&] { model.setWidth(400); }, 0, 150},
        {"back to 250", [&] { model.setWidth(250); }, 0, 175},
        {"p2 edited at 250", [&] {
             auto rows = model.entries();
             rows[2].item->dialog.draftText = QStringLiteral("xxxxxxx");
             model.setEntries(rows);
         }, 1, 215},
        {"400 again: only p2 measured", [&] { model.setWidth(400); }, 1, 190},
        {"a width never seen", [&] { model.setWidth(500); }, 5, 190},
        {"new styles at 500", [&] { model.remeasure(); }, 5, 190},
        {"400 after new styles", [&] { model.setWidth(400); }, 5, 190},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        calls = 0;
        step.act();
        EXPECT_EQ(calls, step.measured);
        EXPECT_EQ(model.totalExtent(), step.total + 4 * 8);
        double top = 0;
        for (const DialogTimelineEntry& row : model.entries()) {
            EXPECT_EQ(row.top, top) << qPrintable(row.key);
            top += row.extent + 8;
        }
    }
}
