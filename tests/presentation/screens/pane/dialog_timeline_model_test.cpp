// The timeline's rows: exact extents with running tops and the total, only
// changed entries measured again, and the window of rows the view builds.
#include "presentation/screens/pane/dialog_timeline_model.h"

#include <gtest/gtest.h>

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

TEST(DialogTimelineModel, TheWindowHoldsTheRowsNearTheViewportOrAllOfThemWhenEager)
{
    int calls = 0;
    DialogTimelineModel model(CountingExtents{&calls});
    DialogTimelineWindowModel window(model);
    QAbstractItemModelTester tester(&window, QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::vector<DialogTimelineEntry> entries;
    for (int i = 0; i < 100; ++i) {
        entries.push_back(dialogEntry(QString::number(i), QString(10, u'x')));  // 100 px + 8 gap each
    }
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

    window.setEager(true);
    EXPECT_EQ(window.rowCount(), 100);
    window.setEager(false);
    EXPECT_EQ(window.rowCount(), 14);

    // A wider timeline re-measures and the window follows the new tops.
    model.setWidth(100);
    EXPECT_EQ(window.rows().front().key, QStringLiteral("15"));  // 15 * 113 = 1695, ends 1800
}
