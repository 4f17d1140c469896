// The menu layer offscreen, driven with real mouse and key events: the
// anchored dropdown, the bulk menu and the task menu with its submenus.
#include "presentation/status_colors/status_color_visuals.h"
#include "presentation/theme/app_theme_state.h"
#include "presentation/widgets/anchored_dropdown_menu.h"
#include "presentation/widgets/conversation_context_menu.h"
#include "presentation/widgets/date_group_bulk_context_menu.h"
#include "presentation/widgets/workspace_menu_host.h"
#include "support/fake_time.h"
#include "support/test_helpers.h"
#include "support/view_test_helpers.h"

#include <gtest/gtest.h>

#include <QtQuick/QQuickWindow>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QTest>

using namespace corvane;
using namespace corvane::testing;

namespace {

// The MouseArea is declared before the menu layer and therefore lies under it. Its counters rise
// only for presses that the layer lets through or passes on, which is how the tests tell a
// blocking menu from a permeable one. The three required properties must be supplied at load time.
const QByteArray kHarness = R"(
import QtQuick
import Corvane.App
Item {
    id: root
    width: 1000
    height: 700
    required property WorkspaceMenuHost host
    required property AppThemeState theme
    required property StatusColorVisuals statusColors
    property int leftPresses: 0
    property int rightPresses: 0
    property int rightReleases: 0
    MouseArea {
        objectName: "beneath"
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onPressed: (mouse) => { if (mouse.button === Qt.RightButton) root.rightPresses++; else root.leftPresses++ }
        onReleased: (mouse) => { if (mouse.button === Qt.RightButton) root.rightReleases++ }
    }
    WorkspaceMenuLayer {
        anchors.fill: parent
        host: root.host
        theme: root.theme
        statusColors: root.statusColors
    }
}
)";

// Carries the outcome of a menu from the coroutine to the test. Both cells are shared, so the copy
// held by the coroutine and the one held by the test see the same data, whichever of them lives
// longer.
template <typename T>
struct Pending {
    std::shared_ptr<std::optional<T>> value = std::make_shared<std::optional<T>>();
    // Kept apart from the value because an empty value is a proper outcome: it means that the menu
    // closed without a choice. Read the value only once this is true.
    std::shared_ptr<bool> done = std::make_shared<bool>(false);
};

// Starts the opener and keeps its result for the test to read.
template <typename T>
Pending<T> start(QCoro::Task<std::optional<T>> task)
{
    Pending<T> pending;
    // The task and the cells are passed as parameters, not captured. Parameters are moved into the
    // coroutine frame, whereas captures would live in this lambda object, which is gone once
    // start() returns and before the menu closes.
    auto run = [](QCoro::Task<std::optional<T>> task, Pending<T> pending) -> QCoro::Task<> {
        *pending.value = co_await std::move(task);
        *pending.done = true;
    };
    // A QCoro task begins at once and runs to its first suspension, so the menu has been requested
    // when start() returns. The task object is dropped here, but the coroutine carries on and
    // fills the shared cells later.
    run(std::move(task), pending);
    return pending;
}

// The members are public because some tests keep lambdas that act on a MenuLayerView reference,
// and protected members could not be reached through the base type from a test's derived class.
class MenuLayerView : public ::testing::Test {
public:
    void SetUp() override
    {
        // The window has the same 1000x700 size as the harness root. The expected rectangles in
        // the tests are worked out from these numbers and from the fixed anchors, so changing the
        // size breaks them.
        view = LoadedView::loadInline(kHarness, {{QStringLiteral("host"), QVariant::fromValue<QObject*>(&host)},
                                                 {QStringLiteral("theme"), QVariant::fromValue<QObject*>(&theme)},
                                                 {QStringLiteral("statusColors"),
                                                  QVariant::fromValue<QObject*>(&statusColors)}},
                                      QSize(1000, 700));
        ASSERT_TRUE(view);
    }
    // The host is disposed while the view is still loaded, and the view then goes before the host,
    // theme and colours that its items point to.
    void TearDown() override
    {
        host.dispose();
        view.reset();
    }

    // Waits for an item that may not exist yet, since menus are built after the request. A width
    // above zero is required too, because an item can count as visible before it has been laid
    // out.
    QQuickItem* shown(const QString& name)
    {
        QQuickItem* found = nullptr;
        processEventsUntil([&] {
            found = view->find(name);
            return found && found->isVisible() && found->width() > 0;
        });
        // Lays the rows out (a grab polishes and renders) before a test clicks them.
        view->grab();
        return found;
    }
    // A menu that was destroyed and one that was merely hidden both count as closed, so tests do
    // not depend on which of the two happens.
    bool closed(const QString& name)
    {
        return processEventsUntil([&] {
            QQuickItem* item = view->find(name);
            return !item || !item->isVisible();
        });
    }
    QRectF sceneRect(QQuickItem* item) const
    {
        // Only the origin is mapped and the size is taken as it is, which is correct as long as
        // the item is neither scaled nor rotated.
        return QRectF(item->mapToScene(QPointF(0, 0)), QSizeF(item->width(), item->height()));
    }
    int property(const char* name) const { return view->root()->property(name).toInt(); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&view->window(), key, modifiers);
    }
    void pressAt(QPointF point, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(&view->window(), button, Qt::NoModifier, point.toPoint());
    }
    void hover(QQuickItem* item)
    {
        // Aims at the centre of the item. Scene and window coordinates coincide here, so the
        // mapped point can be used directly.
        QTest::mouseMove(&view->window(), item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }

    // Opens a dropdown with three projects of which "b" is selected, anchored to a 100x30 box at
    // (600, 100). Ctrl+P is registered as the chord that closes it again.
    Pending<QVariant> openProjects()
    {
        QList<AnchoredDropdownMenuEntry> entries;
        for (const QString& id : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
            entries.append({.value = id, .label = QStringLiteral("Project ") + id,
                            .key = QStringLiteral("workspaceProjectMenuItem-") + id});
        }
        return start(showAnchoredDropdownMenu(
            &host, QRectF(600, 100, 100, 30), QStringLiteral("Project menu"), QStringLiteral("b"), entries,
            {.dismissShortcutActivators = {QKeyCombination(Qt::ControlModifier, Qt::Key_P)},
             .menuKey = QStringLiteral("workspaceProjectMenu"),
             .menuWidth = 280}));
    }

    Pending<QVariant> openTaskMenu(ConversationViewModel model,
                                   ConversationContextMenuRequest::Options options = {})
    {
        std::vector<ConversationMenuProject> projects{{QStringLiteral("p1"), QStringLiteral("Inbox")},
                                                      {QStringLiteral("p2"), QStringLiteral("Website")}};
        // The request gets the fake timers, so the submenu delays pass only when a test advances
        // them. The menu opens at (300, 120), from which the expected rectangles are derived.
        return start(WorkspaceMenuHost::open(
            &host, std::make_unique<ConversationContextMenuRequest>(QPointF(300, 120), std::move(model), projects,
                                                                    options, timers)));
    }

    // The order of these members matters: the timers need the clock and the host needs the timers.
    // Destruction runs the other way round, so the view goes first.
    ManualClock clock;
    FakeTimerFactory timers{clock};
    WorkspaceMenuHost host{timers};
    AppThemeState theme;
    StatusColorVisuals statusColors;
    std::unique_ptr<LoadedView> view;
};

// Builds an open task in project "p2" with priority 4. The number of prompts decides whether the
// menu offers "Set all prompts to", and the pinned flag switches "Pin" to "Unpin".
ConversationViewModel task(qint64 prompts, bool pinned = false)
{
    ConversationViewModel model;
    model.id = QStringLiteral("t1");
    model.projectId = QStringLiteral("p2");
    model.status = QStringLiteral("OPEN");
    model.title = QStringLiteral("Fix the build");
    model.priority = 4;
    model.pinned = pinned;
    model.promptCount = prompts;
    return model;
}

}  // namespace

TEST_F(MenuLayerView, DropdownSitsUnderItsAnchorAndChoosesByKeyboardOrClick)
{
    Pending<QVariant> byKeys = openProjects();
    QQuickItem* card = shown(QStringLiteral("workspaceProjectMenu"));
    ASSERT_TRUE(card);
    // The right edges line up, 600 + 100 - 280 = 420, and the top is 4 px under the anchor, 100 +
    // 30 + 4 = 134. The height is 12 px of inset plus three rows of 36, which makes 120.
    EXPECT_EQ(sceneRect(card), QRectF(420, 134, 280, 120));
    // The selected entry has the focus; Down and Enter choose the next one.
    QQuickItem* selected = view->require(QStringLiteral("workspaceProjectMenuItem-b"));
    EXPECT_TRUE(processEventsUntil([&] { return selected->hasActiveFocus(); }));
    key(Qt::Key_Down);
    EXPECT_TRUE(view->require(QStringLiteral("workspaceProjectMenuItem-c"))->hasActiveFocus());
    key(Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] { return *byKeys.done; }));
    // If the menu closed without a choice, value_or() yields an empty text, so the comparison
    // fails cleanly instead of reading an empty optional.
    EXPECT_EQ(byKeys.value->value_or(QVariant()).toString(), QStringLiteral("c"));
    EXPECT_TRUE(closed(QStringLiteral("workspaceProjectMenu")));

    Pending<QVariant> byClick = openProjects();
    ASSERT_TRUE(shown(QStringLiteral("workspaceProjectMenuItem-a")));
    view->click(view->require(QStringLiteral("workspaceProjectMenuItem-a")));
    ASSERT_TRUE(processEventsUntil([&] { return *byClick.done; }));
    EXPECT_EQ(byClick.value->value_or(QVariant()).toString(), QStringLiteral("a"));
    // The click on a row must stay in the menu and not count as a press on the view beneath.
    EXPECT_EQ(property("leftPresses"), 0);
}

TEST_F(MenuLayerView, DropdownClosesWithoutAChoiceOutsideOnEscapeAndOnItsOwnChord)
{
    struct Case {
        const char* name;
        std::function<void(MenuLayerView&, QQuickItem* card)> close;
    };
    // Each way of closing is a function run on a freshly opened menu. The chord works because
    // openProjects() registers Ctrl+P as a dismissing shortcut.
    const Case cases[] = {
        {"tap outside", [](MenuLayerView& t, QQuickItem*) { t.pressAt({100, 600}); }},
        {"Escape", [](MenuLayerView& t, QQuickItem*) { t.key(Qt::Key_Escape); }},
        {"the chord that opened it", [](MenuLayerView& t, QQuickItem*) { t.key(Qt::Key_P, Qt::ControlModifier); }},
    };
    for (const Case& c : cases) {
        Pending<QVariant> pending = openProjects();
        QQuickItem* card = shown(QStringLiteral("workspaceProjectMenu"));
        ASSERT_TRUE(card) << c.name;
        // The card's own empty inset does not close it.
        pressAt(card->mapToScene(QPointF(140, 2)));
        // Gives a wrongly triggered close the chance to complete; without it the check below could
        // pass merely because nothing had been processed yet.
        QCoreApplication::processEvents();
        EXPECT_FALSE(*pending.done) << c.name;
        c.close(*this, card);
        ASSERT_TRUE(processEventsUntil([&] { return *pending.done; })) << c.name;
        // Finished but empty is how a dismissed menu differs from one where an entry was chosen.
        EXPECT_FALSE(pending.value->has_value()) << c.name;
        EXPECT_TRUE(closed(QStringLiteral("workspaceProjectMenu"))) << c.name;
    }
    // No tap went through the barrier to the view beneath.
    EXPECT_EQ(property("leftPresses"), 0);
}

TEST_F(MenuLayerView, RightPressOnTheLayerClosesItAndReachesTheViewBeneathAfterTheFrame)
{
    Pending<QVariant> pending = openProjects();
    ASSERT_TRUE(shown(QStringLiteral("workspaceProjectMenu")));
    // Press and release are sent one after the other while the menu is open, and the view beneath
    // must later receive both.
    QTest::mousePress(&view->window(), Qt::RightButton, Qt::NoModifier, QPoint(100, 600));
    QTest::mouseRelease(&view->window(), Qt::RightButton, Qt::NoModifier, QPoint(100, 600));
    ASSERT_TRUE(processEventsUntil([&] { return *pending.done; }));
    EXPECT_FALSE(pending.value->has_value());
    EXPECT_EQ(property("rightPresses"), 0);
    // The press is not forwarded at once but waits as one callback in the host's frame queue, so
    // the menu can go away first.
    EXPECT_EQ(host.frames().pendingCount(), 1);
    // Advancing by zero runs what is already due, here the queued frame, without letting any
    // delayed timer pass.
    timers.advance(0);
    EXPECT_EQ(property("rightPresses"), 1);
    EXPECT_EQ(property("rightReleases"), 1);
}

TEST_F(MenuLayerView, EmptyDropdownIsATwelvePixelCardThatEscapeCloses)
{
    // No entries and an invalid selected value. The 12 px height checked below is the inset alone,
    // the same 12 that the other menus add to their rows.
    Pending<QVariant> pending = start(showAnchoredDropdownMenu(&host, QRectF(600, 100, 100, 30),
                                                               QStringLiteral("Copy target menu"), QVariant(), {},
                                                               {.menuKey = QStringLiteral("emptyMenu")}));
    QQuickItem* card = shown(QStringLiteral("emptyMenu"));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->height(), 12);
    // Escape has to work although there is no row that could hold the focus.
    key(Qt::Key_Escape);
    ASSERT_TRUE(processEventsUntil([&] { return *pending.done; }));
    EXPECT_FALSE(pending.value->has_value());
}

// Two hundred rows of 36 px would need 12 + 7200 px, far more than the window, so the list has to
// scroll and create rows on demand. The test counts the rows that exist and checks that keyboard
// focus still reaches rows that have not been built.
TEST_F(MenuLayerView, LongDropdownBuildsOnlyTheRowsInViewAndItsKeysWalkEveryRowAndWrap)
{
    QList<AnchoredDropdownMenuEntry> entries;
    for (int i = 0; i < 200; ++i) {
        entries.append({.value = i, .label = QStringLiteral("Project %1").arg(i),
                        .key = QStringLiteral("longMenuItem-%1").arg(i)});
    }
    Pending<QVariant> pending = start(showAnchoredDropdownMenu(&host, QRectF(600, 20, 100, 30),
                                                               QStringLiteral("Project menu"), 1, entries,
                                                               {.menuKey = QStringLiteral("longMenu")}));
    QQuickItem* card = shown(QStringLiteral("longMenu"));
    ASSERT_TRUE(card);
    // The rows the list reads: every entry, only the chosen one selected.
    QAbstractItemModel* rows = host.current()->asDropdown()->entryModel();
    // Stays attached to the live model until the test ends, so it also watches while the keys move
    // through the list. In fatal mode a breach of the model contract aborts the run.
    QAbstractItemModelTester tester(rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(rows->rowCount(), 200);
    const QHash<int, QByteArray> roles = rows->roleNames();
    // The role numbers are looked up by name, as QML does, so the test does not depend on their
    // values.
    const int keyRole = roles.key("key"), labelRole = roles.key("label"), selectedRole = roles.key("selected");
    EXPECT_EQ(rows->index(7, 0).data(keyRole).toString(), QStringLiteral("longMenuItem-7"));
    EXPECT_EQ(rows->index(7, 0).data(labelRole).toString(), QStringLiteral("Project 7"));
    // The chosen row, both its neighbours and the far end are checked, which would reveal a
    // selection that is off by one.
    for (const int row : {0, 1, 2, 199}) {
        EXPECT_EQ(rows->index(row, 0).data(selectedRole).toBool(), row == 1) << row;
    }
    // Capped by the window (700 - 2 x 8), so about 18 rows show.
    EXPECT_EQ(card->height(), 684);
    const auto rowsBuilt = [&] {
        // Rows the list has dropped are deleted later through the event queue. Flushing those
        // deletions first keeps dead rows out of the count.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        int built = 0;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
            // The label inside a row carries the row's name plus "-label", so it is left out and
            // each row counts once.
            if (at->objectName().startsWith(QStringLiteral("longMenuItem-")) && !at->objectName().endsWith("-label") &&
                at->isVisible()) {
                ++built;
            }
            for (QQuickItem* child : at->childItems()) {
                walk(child);
            }
        };
        walk(card);
        return built;
    };
    const auto focusedRowInView = [&](int index) {
        QQuickItem* row = view->find(QStringLiteral("longMenuItem-%1").arg(index));
        if (!row || !row->hasActiveFocus()) {
            return false;
        }
        // Having the focus is not enough: the row's box, mapped into the card, must lie fully
        // inside it, which proves that the list scrolled to it.
        const QRectF box = card->mapRectFromItem(row, QRectF(0, 0, row->width(), row->height()));
        return box.top() >= 0 && box.bottom() <= card->height();
    };
    EXPECT_TRUE(processEventsUntil([&] { return focusedRowInView(1); }));
    // The card has room for (684 - 12) / 36 = 18.7 rows. The upper bound of 40 leaves space for
    // rows buffered beyond the edges, yet stays far below 200.
    EXPECT_GE(rowsBuilt(), 18);
    EXPECT_LE(rowsBuilt(), 40);

    // Up from the second row, then up again wraps to the last row, which
    // scrolls into view; Down wraps back to the first.
    key(Qt::Key_Up);
    EXPECT_TRUE(processEventsUntil([&] { return focusedRowInView(0); }));
    key(Qt::Key_Up);
    // The grab in the predicate forces a polish and render pass, so the list can build and place
    // the rows at its new position before the focus is checked.
    EXPECT_TRUE(processEventsUntil([&] { view->grab(); return focusedRowInView(199); }));
    EXPECT_LE(rowsBuilt(), 40);
    key(Qt::Key_Down);
    EXPECT_TRUE(processEventsUntil([&] { view->grab(); return focusedRowInView(0); }));
    // Walking down the whole list reaches every row and chooses the last.
    for (int i = 1; i < 200; ++i) {
        // 199 presses lead from row 0 to row 199. There is no wait or grab between them, so the
        // keys must keep counting even when they run ahead of the rows that are built.
        key(Qt::Key_Down);
    }
    EXPECT_TRUE(processEventsUntil([&] { view->grab(); return focusedRowInView(199); }));
    EXPECT_LE(rowsBuilt(), 40);
    key(Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] { return *pending.done; }));
    EXPECT_EQ(pending.value->value_or(QVariant()).toInt(), 199);
}

TEST_F(MenuLayerView, BulkMenuChoosesByRowAndLetsOutsidePressesThrough)
{
    // Opens 5 px from the window's corner, where the menu cannot extend to the right or downwards.
    // Its left is 1000 - 8 - 220 = 772, its height is 12 + 2 x 36 = 84, and its top of 607 puts
    // the lower edge 4 px above the pointer.
    Pending<DateGroupBulkMenuSelection::Value> collapse = start(showDateGroupBulkContextMenu(
        &host, QStringLiteral("conversation-done-day-bulk-context"),
        QStringLiteral("conversation-done-day-bulk-context-menu"), QPointF(995, 695)));
    QQuickItem* card = shown(QStringLiteral("conversation-done-day-bulk-context-menu"));
    ASSERT_TRUE(card);
    // At the bottom-right corner: 8 px in from the right, above the pointer.
    EXPECT_EQ(sceneRect(card), QRectF(772, 607, 220, 84));
    QQuickItem* expandRow = view->require(QStringLiteral("conversation-done-day-bulk-context-item-expand-all"));
    QQuickItem* collapseRow = view->require(QStringLiteral("conversation-done-day-bulk-context-item-collapse-all"));
    EXPECT_EQ(visibleTextsIn(expandRow), QStringList{QStringLiteral("Expand all dates")});
    EXPECT_EQ(visibleTextsIn(collapseRow), QStringList{QStringLiteral("Collapse all dates")});
    view->click(collapseRow);
    ASSERT_TRUE(processEventsUntil([&] { return *collapse.done; }));
    // Comparing the optional itself with the value also covers the empty case, since an empty
    // optional equals no value.
    EXPECT_EQ(*collapse.value, DateGroupBulkMenuSelection::collapseAll);

    // The same menu with its own labels. The row names are built from the first key plus
    // "-item-expand-all", while the second key names the card.
    Pending<DateGroupBulkMenuSelection::Value> outside = start(showDateGroupBulkContextMenu(
        &host, QStringLiteral("kanban-status-section-bulk-context"),
        QStringLiteral("kanban-status-section-bulk-context-menu"), QPointF(100, 100),
        {QStringLiteral("Expand all statuses"), QStringLiteral("Collapse all statuses")}));
    ASSERT_TRUE(shown(QStringLiteral("kanban-status-section-bulk-context-menu")));
    EXPECT_EQ(visibleTextsIn(view->require(QStringLiteral("kanban-status-section-bulk-context-item-expand-all"))),
              QStringList{QStringLiteral("Expand all statuses")});
    // Well outside the 220 px wide card at (100, 100). Unlike the dropdown, this menu has no
    // barrier, so one press both closes it and counts beneath.
    pressAt({600, 500});
    ASSERT_TRUE(processEventsUntil([&] { return *outside.done; }));
    EXPECT_FALSE(outside.value->has_value());
    // The same press reached the view beneath.
    EXPECT_EQ(property("leftPresses"), 1);

    Pending<DateGroupBulkMenuSelection::Value> escaped = start(showDateGroupBulkContextMenu(
        &host, QStringLiteral("p"), QStringLiteral("bulk"), QPointF(100, 100)));
    ASSERT_TRUE(shown(QStringLiteral("bulk")));
    key(Qt::Key_Escape);
    ASSERT_TRUE(processEventsUntil([&] { return *escaped.done; }));
    EXPECT_FALSE(escaped.value->has_value());
}

TEST_F(MenuLayerView, BulkMenuWithoutALayerCompletesWithNothingAtOnce)
{
    // Without a host there is nothing to show, so the task finishes by itself with an empty result
    // and the caller needs no check of its own.
    auto result = await(showDateGroupBulkContextMenu(nullptr, QStringLiteral("p"), QStringLiteral("m"), {}));
    EXPECT_FALSE(result.has_value());
}

TEST_F(MenuLayerView, TaskMenuRowsFollowTheTask)
{
    struct Case {
        const char* name;
        ConversationViewModel model;
        QStringList rows;
    };
    // The second case changes both conditions at once: the pinned flag renames the first row, and
    // zero prompts removes the second.
    const Case cases[] = {
        {"with prompts", task(2),
         {"Pin", "Set all prompts to", "Change status", "Priority", "Task notes", "Rename", "Move to project",
          "Delete"}},
        {"pinned, without prompts", task(0, true),
         {"Unpin", "Change status", "Priority", "Task notes", "Rename", "Move to project", "Delete"}},
    };
    for (const Case& c : cases) {
        Pending<QVariant> pending = openTaskMenu(c.model);
        QQuickItem* card = shown(QStringLiteral("conversationContextMenu"));
        ASSERT_TRUE(card) << c.name;
        // Compares the complete list in order, so an additional, missing or moved row fails. The
        // height checked next follows from it: eight rows give 300 px, seven give 264.
        EXPECT_EQ(visibleTextsIn(card), c.rows) << c.name;
        EXPECT_EQ(sceneRect(card), QRectF(300, 120, 220, 12 + 36 * c.rows.size())) << c.name;
        // The menu is closed by code, and its completion is awaited so that the next case starts
        // with no menu open.
        host.dismissCurrent();
        ASSERT_TRUE(processEventsUntil([&] { return *pending.done; }));
    }
}

TEST_F(MenuLayerView, TaskMenuSubmenusFollowThePointerWithAGracePeriod)
{
    Pending<QVariant> pending = openTaskMenu(task(2));
    ASSERT_TRUE(shown(QStringLiteral("conversationContextMenu")));
    hover(view->require(QStringLiteral("conversationContextMenuItem-priority")));
    // No timer is advanced before this, so a submenu opens on hover without delay; only closing
    // has a grace period.
    EXPECT_TRUE(processEventsUntil([&] { return host.current()->asConversationMenu()->openSubmenu() == ConversationSubmenu::Priority; }));
    QQuickItem* submenu = shown(QStringLiteral("conversationContextSubmenu"));
    ASSERT_TRUE(submenu);
    // The five rows make the 192 px height used below, 12 + 5 x 36. The left edge there is 300 +
    // 220 - 4 = 516.
    EXPECT_EQ(visibleTextsIn(submenu), (QStringList{"1", "2", "3", "4", "5"}));
    // Beside the "Priority" row (the fourth), overlapping the main card by 4 px.
    EXPECT_EQ(sceneRect(submenu), QRectF(516, 120 + 6 + 3 * 36, 220, 192));

    // Across "Task notes" and "Rename" onto "Move to project" within 120 ms.
    hover(view->require(QStringLiteral("conversationContextMenuItem-taskNotes")));
    // 60 ms here and 50 ms on the next row add up to 110, just under the 120 ms after which the
    // submenu would close.
    timers.advance(60);
    hover(view->require(QStringLiteral("conversationContextMenuItem-rename")));
    timers.advance(50);
    hover(view->require(QStringLiteral("conversationContextMenuItem-project")));
    ASSERT_TRUE(processEventsUntil([&] { return view->find(QStringLiteral("conversationContextSubmenuItem-p1")); }));
    // Passes the end of the earlier grace period. The submenu must still be there with the
    // projects, so reaching the new row has to cancel the pending close.
    timers.advance(200);
    EXPECT_EQ(visibleTextsIn(submenu), (QStringList{"Inbox", "Website"}));

    // Resting on a row without a submenu for 120 ms closes it.
    hover(view->require(QStringLiteral("conversationContextMenuItem-delete")));
    // Checks the limit from both sides: at 119 ms the submenu is still open, and the one further
    // millisecond closes it.
    timers.advance(119);
    EXPECT_TRUE(submenu->isVisible());
    timers.advance(1);
    EXPECT_TRUE(closed(QStringLiteral("conversationContextSubmenu")));

    // A tap on a submenu row chooses it.
    hover(view->require(QStringLiteral("conversationContextMenuItem-taskStatus")));
    QQuickItem* done = shown(QStringLiteral("conversationContextSubmenuItem-DONE"));
    ASSERT_TRUE(done);
    view->click(done);
    ASSERT_TRUE(processEventsUntil([&] { return *pending.done; }));
    // The first star goes through the shared pointer and the second through the optional, which is
    // filled because a row was chosen. fromVariant() then turns the plain value back into an
    // action with its argument.
    const auto selection = ConversationMenuSelection::fromVariant(**pending.value);
    ASSERT_TRUE(selection);
    EXPECT_EQ(selection->action, ConversationAction::ChangeStatus);
    EXPECT_EQ(selection->argument.toString(), QStringLiteral("DONE")) << qPrintable((**pending.value).toMap().keys().join(","));
}

TEST_F(MenuLayerView, PrioritySubmenuOpenedFromTheKeyboardTakesADigit)
{
    // Opens with the Priority submenu already showing and the focus on its first row, so the
    // digits can be typed without any pointer movement.
    Pending<QVariant> pending =
        openTaskMenu(task(2), {.focusFirstOption = true, .initialSubmenu = ConversationSubmenu::Priority});
    QQuickItem* first = shown(QStringLiteral("conversationContextSubmenuItem-1"));
    ASSERT_TRUE(first);
    EXPECT_TRUE(processEventsUntil([&] { return first->hasActiveFocus(); }));
    // Priorities run from 1 to 5, so 6 must be ignored and leave the menu open. Events are
    // processed before the check so that a wrong choice would have surfaced.
    key(Qt::Key_6);
    QCoreApplication::processEvents();
    EXPECT_FALSE(*pending.done);
    // The keypad modifier must not prevent a digit from counting. 4 is also the priority the task
    // already has, and choosing it still completes the menu.
    key(Qt::Key_4, Qt::KeypadModifier);
    ASSERT_TRUE(processEventsUntil([&] { return *pending.done; }));
    const auto selection = ConversationMenuSelection::fromVariant(**pending.value);
    ASSERT_TRUE(selection);
    EXPECT_EQ(selection->action, ConversationAction::Priority);
    EXPECT_EQ(selection->argument.toInt(), 4);

    // The main menu's first row takes the focus without a submenu; Escape closes.
    Pending<QVariant> escaped = openTaskMenu(task(2), {.focusFirstOption = true});
    QQuickItem* pin = shown(QStringLiteral("conversationContextMenuItem-pin"));
    ASSERT_TRUE(pin);
    EXPECT_TRUE(processEventsUntil([&] { return pin->hasActiveFocus(); }));
    key(Qt::Key_Down);
    // This task has prompts, so the second row is the one for all prompts, and Down moves there
    // from "Pin".
    EXPECT_TRUE(view->require(QStringLiteral("conversationContextMenuItem-markAllPrompts"))->hasActiveFocus());
    key(Qt::Key_Escape);
    ASSERT_TRUE(processEventsUntil([&] { return *escaped.done; }));
    EXPECT_FALSE(escaped.value->has_value());
}
