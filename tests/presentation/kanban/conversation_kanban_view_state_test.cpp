// The board's remembered view: its invariants, its JSON both ways (damaged
// values each degrade to their own default), the store's older keys, and
// the controller's debounced save, restore and dispose.
#include "presentation/kanban/conversation_kanban_view_preferences_store.h"
#include "presentation/kanban/conversation_kanban_view_state.h"
#include "presentation/kanban/conversation_kanban_view_state_controller.h"

#include "infrastructure/preferences/preferences_store.h"
#include "support/fake_time.h"
#include "support/test_helpers.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <limits>

using namespace corvane;
using corvane::testing::await;

namespace {

using G = ConversationKanbanGroupingMode;
using O = ConversationKanbanOrderMode;

// The cases below pass well-formed JSON whose values are damaged; text that does not parse is
// tried through the store instead, in the test of the older keys.
ConversationKanbanViewState parsed(const char* json)
{
    return ConversationKanbanViewState::fromJson(parseJson(QByteArray(json)));
}

// States are compared as text here, so the order in which toJson() writes its keys counts: an
// expected fragment that spans two keys matches only while the two stay neighbours.
QString compact(const ConversationKanbanViewState& state)
{
    return QString::fromUtf8(dumpJson(state.toJson()));
}

// Pins the whole default text: the key order, the five statuses in board order, and a missing
// selection written as null rather than left out. A new field or another order has to be changed
// here too.
const QString defaultJson = QStringLiteral(
    R"({"groupingMode":"status","orderMode":"recentActivity","statuses":["DRAFT","OPEN","EXECUTING","DONE","REJECTED"],)"
    R"("query":"","lastSelectedConversationId":null,"horizontalScrollOffsetsByLayout":{},)"
    R"("columnScrollOffsetsByLayout":{},"collapsedGroupIdsByLayout":{}})");

}  // namespace

// Each row is read and written back, and the outcome is judged on the text. That shows both what
// was dropped and that the rest of the value survived the damage beside it.
TEST(KanbanViewStateJson, DamagedValuesEachGiveTheirOwnDefault)
{
    struct Case {
        const char* json;
        const char* expected;  // the compact JSON the value writes back; "" = the default state
    };
    // 5000 different ids, each twice and in falling order from d4999 to d0; the single arg() call
    // fills both marks. The text ends in a comma, so the caller adds one more "d0" to make the
    // list valid: 10001 entries in all.
    const QString hugeList = [] {
        QString ids;
        for (int i = 0; i < 5000; ++i) {
            ids += QStringLiteral("\"d%1\",\"d%1\",").arg(4999 - i);
        }
        return ids;
    }();
    // Names match by exact case ("Priority" and "done" are refused), and the order name "priority"
    // reads as secondaryGrouping. A status list that is complete in whatever order, or holds
    // nothing usable, gives the default. The query keeps its spaces; a blank id counts as none,
    // yet " a1 " stays as it is. Offsets survive only as numbers above 0, under layout names that
    // need not be known. A layout left without entries goes too: "x" loses DONE at -1 and
    // vanishes, while "y" keeps OPEN at 3.5.
    const std::vector<Case> cases{
        {"{}", ""},
        {R"({"groupingMode":"Priority","orderMode":7})", ""},
        {R"({"groupingMode":"priority","orderMode":"priority"})",
         R"({"groupingMode":"priority","orderMode":"secondaryGrouping")"},
        {R"({"statuses":["DONE","done",5]})", R"("statuses":["DONE"])"},
        {R"({"statuses":[]})", ""},
        {R"({"statuses":["REJECTED","DONE","OPEN","EXECUTING","DRAFT"]})", ""},
        {R"({"statuses":["nothing"]})", ""},
        {R"({"statuses":"DONE"})", ""},
        {R"({"query":42,"lastSelectedConversationId":"   "})", ""},
        {R"({"query":"  Fix ","lastSelectedConversationId":" a1 "})", R"("query":"  Fix ","lastSelectedConversationId":" a1 ")"},
        {R"({"horizontalScrollOffsetsByLayout":{"status:recentActivity":-5,"a":0,"b":"12","c":120,"e":null,"f":1e308}})",
         R"("horizontalScrollOffsetsByLayout":{"c":120.0,"f":1e+308})"},
        {R"({"horizontalScrollOffsetsByLayout":[1,2]})", ""},
        {R"({"columnScrollOffsetsByLayout":{"x":{"DONE":-1},"y":{"OPEN":3.5,"DONE":"9"},"z":4}})",
         R"("columnScrollOffsetsByLayout":{"y":{"OPEN":3.5}})"},
        {R"({"collapsedGroupIdsByLayout":{"x":{"DONE":["b","a","b",7],"OPEN":[],"N":"a"},"y":{},"z":[]}})",
         R"("collapsedGroupIdsByLayout":{"x":{"DONE":["a","b"]}})"},
    };
    const QString defaults = compact(ConversationKanbanViewState());
    // Stops the test on a mismatch, since the rows with an empty expected text are measured
    // against this value.
    ASSERT_EQ(defaults, defaultJson);
    for (const Case& c : cases) {
        const QString written = compact(parsed(c.json));
        if (QString::fromUtf8(c.expected).isEmpty()) {
            EXPECT_EQ(written, defaults) << c.json;
        } else {
            // Only the fragment is checked, so a row says nothing about the other fields of its
            // state.
            EXPECT_TRUE(written.contains(QString::fromUtf8(c.expected))) << c.json << " -> " << qPrintable(written);
        }
    }
    // A huge collapsed list reads sorted and without repeats.
    const auto big = ConversationKanbanViewState::fromJson(parseJson(
        (QStringLiteral(R"({"orderMode":"secondaryGrouping","collapsedGroupIdsByLayout":{"status:secondaryGrouping":{"DONE":[)")
         + hugeList + QStringLiteral(R"("d0"]}}})")).toUtf8()));
    // Found only because the JSON also sets orderMode: with the default grouping the current
    // layout is then "status:secondaryGrouping", the key the list is stored under.
    const QStringList ids = big.currentCollapsedGroupIds(QStringLiteral("DONE"));
    EXPECT_EQ(ids.size(), 5000);
    // Sorted as text, not by number: "d10" comes before "d2".
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
}

TEST(KanbanViewStateJson, AFullStateReadsBackEqualAndKeyOrderDoesNotMatterToEquality)
{
    // copyWith comes first because the withCurrent... calls file their value under the layout
    // current at that moment. Made before it, they would land under "status:recentActivity"
    // instead of "priority:secondaryGrouping".
    const auto state = ConversationKanbanViewState()
                           .copyWith({.groupingMode = G::priority,
                                      .orderMode = O::secondaryGrouping,
                                      .statusFilter = ConversationStatusFilter::selected({"DONE", "REJECTED"}),
                                      .query = QStringLiteral("  Läuft \"x\" "),
                                      .lastSelectedConversationId = std::optional<QString>(QStringLiteral("t1"))})
                           .withCurrentHorizontalScrollOffset(120.25)
                           .withCurrentColumnScrollOffset(QStringLiteral("priority-5"), 33.5)
                           .withCurrentColumnScrollOffset(QStringLiteral("priority-4"), 12)
                           .withCurrentCollapsedGroupIds(QStringLiteral("priority-5"), {"OPEN", "DONE", "OPEN"});
    // The trip goes through bytes, so the quotes, the umlaut, the outer spaces of the query and
    // the fractions must all survive it.
    EXPECT_EQ(ConversationKanbanViewState::fromJson(parseJson(dumpJson(state.toJson()))), state);
    EXPECT_EQ(state.currentCollapsedGroupIds(QStringLiteral("priority-5")), (QStringList{"DONE", "OPEN"}));
    // The same values with the statuses, the columns and the calls in another order; only the
    // choice of layout has to stay in front.
    const auto reordered = ConversationKanbanViewState()
                               .copyWith({.groupingMode = G::priority,
                                          .orderMode = O::secondaryGrouping,
                                          .statusFilter = ConversationStatusFilter::selected({"REJECTED", "DONE"}),
                                          .query = state.query(),
                                          .lastSelectedConversationId = state.lastSelectedConversationId()})
                               .withCurrentCollapsedGroupIds(QStringLiteral("priority-5"), {"DONE", "OPEN"})
                               .withCurrentColumnScrollOffset(QStringLiteral("priority-4"), 12)
                               .withCurrentColumnScrollOffset(QStringLiteral("priority-5"), 33.5)
                               .withCurrentHorizontalScrollOffset(120.25);
    EXPECT_EQ(reordered, state);
    // Shows that the equality above does look at the offsets: 12 against 12.5 in one column is
    // enough to differ.
    EXPECT_NE(reordered.withCurrentColumnScrollOffset(QStringLiteral("priority-4"), 12.5), state);
}

TEST(KanbanViewState, OffsetsAndGroupsPerLayoutKeepTheirInvariants)
{
    const ConversationKanbanViewState base;
    EXPECT_EQ(base.currentLayoutKey(), QStringLiteral("status:recentActivity"));
    EXPECT_EQ(ConversationKanbanViewState::layoutKeyFor(G::priority, O::secondaryGrouping),
              QStringLiteral("priority:secondaryGrouping"));

    // The with... calls return a new state and leave their source alone, so base can serve as the
    // yardstick throughout.
    const auto scrolled = base.withCurrentColumnScrollOffset(QStringLiteral("DONE"), 40);
    EXPECT_EQ(scrolled.currentColumnScrollOffset(QStringLiteral("DONE")), 40);
    // -3 counts as 0 and removes the entry; the only column's removal drops the layout.
    EXPECT_EQ(scrolled.withCurrentColumnScrollOffset(QStringLiteral("DONE"), -3), base);
    // Zero is stored as no entry at all. Were it kept as 0, a board scrolled back to the top would
    // differ from one never scrolled.
    EXPECT_TRUE(scrolled.withCurrentColumnScrollOffset(QStringLiteral("DONE"), 0).columnScrollOffsetsByLayout().empty());
    EXPECT_EQ(scrolled.withCurrentColumnScrollOffset(QStringLiteral("DONE"), std::numeric_limits<double>::infinity()), base);
    EXPECT_EQ(base.withCurrentHorizontalScrollOffset(-1), base);
    // NaN is not equal even to itself, so it must not get into a state that is compared by value.
    EXPECT_EQ(base.withCurrentHorizontalScrollOffset(std::nan("")), base);
    EXPECT_EQ(base.withCurrentHorizontalScrollOffset(10).withCurrentHorizontalScrollOffset(0), base);
    // An empty list removes the column's entry, and with it the layout that held nothing else.
    EXPECT_EQ(base.withCurrentCollapsedGroupIds(QStringLiteral("DONE"), {"a"}).withCurrentCollapsedGroupIds(QStringLiteral("DONE"), {}), base);

    // Each layout keeps its own offset: switching back finds the first one.
    const auto statusLayout = base.withCurrentHorizontalScrollOffset(300);
    const auto priorityLayout = statusLayout.copyWith({.groupingMode = G::priority});
    EXPECT_EQ(priorityLayout.currentHorizontalScrollOffset(), 0);
    // 80 goes under "priority:recentActivity", so the 300 under "status:recentActivity" is
    // untouched.
    const auto back = priorityLayout.withCurrentHorizontalScrollOffset(80).copyWith({.groupingMode = G::status});
    EXPECT_EQ(back.currentHorizontalScrollOffset(), 300);

    EXPECT_EQ(base.copyWith(), base);
    const auto selected = base.copyWith({.lastSelectedConversationId = std::optional<QString>(QStringLiteral("t"))});
    EXPECT_EQ(selected.copyWith({.query = QStringLiteral("q")}).lastSelectedConversationId(), QStringLiteral("t"));
    // A field left out of copyWith keeps its value, as the query change above shows; an empty
    // optional passed explicitly clears the selection.
    EXPECT_EQ(selected.copyWith({.lastSelectedConversationId = std::optional<QString>()}).lastSelectedConversationId(),
              std::nullopt);
}

namespace {

// Members are built in the order declared: the preferences need the directory's path, the store
// needs the preferences, and the timers need the clock. Destruction runs the other way, so the
// directory goes last.
class KanbanViewStoreTest : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(QStringLiteral("preferences.json")); }
    // Reads through a second PreferencesStore on the same path, so the result comes from the file
    // and not from what the fixture's own store holds in memory.
    ConversationKanbanViewState readFresh()
    {
        // The file as it stands once the writes already asked for have landed.
        EXPECT_TRUE(preferences.flush());
        PreferencesStore reopened(path());
        SharedPreferencesConversationKanbanViewPreferencesStore fresh(reopened);
        return await(fresh.read());
    }

    QTemporaryDir dir;
    PreferencesStore preferences{path()};
    std::shared_ptr<SharedPreferencesConversationKanbanViewPreferencesStore> store =
        std::make_shared<SharedPreferencesConversationKanbanViewPreferencesStore>(preferences);
    corvane::testing::ManualClock clock;
    corvane::testing::FakeTimerFactory timers{clock};
};

}  // namespace

TEST_F(KanbanViewStoreTest, TheOlderKeysServeOnlyWhenTheViewStateGivesNothingUsable)
{
    EXPECT_EQ(readFresh(), ConversationKanbanViewState());
    preferences.setString(QStringLiteral("workspace.kanbanGrouping"), QStringLiteral("priority"));
    preferences.setString(QStringLiteral("workspace.kanbanSort"), QStringLiteral("priority"));
    const auto older = ConversationKanbanViewState().copyWith({.groupingMode = G::priority, .orderMode = O::secondaryGrouping});
    // The null string stands for an absent key; the other three are a list, broken JSON and a bare
    // string. None is an object, so the older keys decide.
    for (const QString& stored : {QString(), QStringLiteral("[1,2]"), QStringLiteral("not json {"), QStringLiteral("\"text\"")}) {
        stored.isNull() ? preferences.remove(QStringLiteral("workspace.kanbanViewState"))
                        : preferences.setString(QStringLiteral("workspace.kanbanViewState"), stored);
        EXPECT_EQ(readFresh(), older) << qPrintable(stored);
    }
    // An empty object is usable: its missing fields take their defaults, though the older keys
    // still say priority.
    preferences.setString(QStringLiteral("workspace.kanbanViewState"), QStringLiteral("{}"));
    EXPECT_EQ(readFresh(), ConversationKanbanViewState());

    // A write leaves the older keys alone and reads back whole.
    const auto state = ConversationKanbanViewState().copyWith({.query = QStringLiteral("x")}).withCurrentHorizontalScrollOffset(12);
    await(store->write(state));
    EXPECT_EQ(readFresh(), state);
    EXPECT_EQ(preferences.getString(QStringLiteral("workspace.kanbanSort")), QStringLiteral("priority"));
    EXPECT_EQ(preferences.getString(QStringLiteral("workspace.kanbanViewState")),
              QString::fromUtf8(dumpJson(state.toJson())));
}

TEST_F(KanbanViewStoreTest, UpdatesSaveOnce180msAfterTheLastAndDisposeDropsAPendingSave)
{
    ConversationKanbanViewStateController controller(store, timers);
    // An update equal to the current state is refused and starts no timer.
    EXPECT_FALSE(controller.update(ConversationKanbanViewState()));
    EXPECT_EQ(timers.activeTimerCount(), 0);

    const auto first = ConversationKanbanViewState().copyWith({.query = QStringLiteral("a")});
    const auto second = first.copyWith({.query = QStringLiteral("ab")});
    EXPECT_TRUE(controller.update(first));
    timers.advance(100);
    EXPECT_TRUE(controller.update(second));
    // The second update came at 100 ms and restarted the wait, so the save is due at 280 ms. At
    // 279 nothing is stored, although the first update alone would have been saved at 180.
    timers.advance(179);
    EXPECT_FALSE(preferences.contains(QStringLiteral("workspace.kanbanViewState")));
    timers.advance(1);
    EXPECT_EQ(readFresh(), second);

    // A change younger than 180 ms is lost on dispose (quitting flushes first).
    EXPECT_TRUE(controller.update(second.copyWith({.query = QStringLiteral("abc")})));
    timers.advance(50);
    controller.dispose();
    timers.advance(500);
    // readFresh() flushes the preferences, not the controller, so the dropped "abc" cannot reach
    // the file this way.
    EXPECT_EQ(readFresh(), second);
}

TEST_F(KanbanViewStoreTest, RestoreAdoptsTheStoredStateOnlyBeforeTheFirstUpdateAndFlushWritesAtOnce)
{
    const auto stored = ConversationKanbanViewState().copyWith({.groupingMode = G::priority});
    await(store->write(stored));
    {
        // Has its own block so that the second half starts with a new controller that has seen no
        // update.
        ConversationKanbanViewStateController controller(store, timers);
        int restoredSignals = 0;
        QObject::connect(&controller, &ConversationKanbanViewStateController::restored, [&] { ++restoredSignals; });
        EXPECT_TRUE(await(controller.restore()));
        EXPECT_EQ(controller.state(), stored);
        EXPECT_EQ(restoredSignals, 1);
        EXPECT_FALSE(await(controller.restore()));  // equal: nothing to adopt
    }
    ConversationKanbanViewStateController controller(store, timers);
    const auto mine = ConversationKanbanViewState().copyWith({.query = QStringLiteral("typed")});
    controller.update(mine);
    // The stored state differs from the typed one, so the refusal comes from the earlier update
    // and not from the two being equal.
    EXPECT_FALSE(await(controller.restore()));
    EXPECT_EQ(controller.state(), mine);
    // Flush writes now, and the pending save has nothing left to do.
    await(controller.flush());
    EXPECT_EQ(readFresh(), mine);
    EXPECT_EQ(timers.activeTimerCount(), 0);
}
