// The status filter's quick choices, tooltip and menu placement, and its
// handle: a request made while no picker exists waits for one and opens the
// menu once that picker is laid out; asked twice, nothing waits.
#include "presentation/screens/sidebar/conversation_status_filter_picker.h"
#include "presentation/theme/app_theme_data.h"
#include "presentation/widgets/menu_placement.h"
#include "presentation/widgets/workspace_menu_host.h"
#include "support/fake_time.h"
#include "support/test_helpers.h"
#include "support/view_test_helpers.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::testing;

namespace {

// Checks the picker from its pure parts up to a live one. Shortcuts, tooltip, chip layout and menu
// rectangle are tested as plain functions of their arguments, with filterOf turning status names
// into a filter. The controller is then tested alone, and last a picker loaded from inline QML
// shares one controller and one menu host with the test. There a request travels from the
// controller's pending flags through the picker into the host, where the test reads it back as the
// current menu.
ConversationStatusFilter filterOf(const QStringList& statuses)
{
    return ConversationStatusFilter::selected(statuses);
}

TEST(ConversationStatusFilterShortcut, ChoicesInOrderAndWhichIsActive)
{
    QStringList ids;
    QStringList labels;
    for (const ConversationStatusFilterShortcut& shortcut : ConversationStatusFilterShortcut::options()) {
        ids.append(shortcut.id);
        labels.append(shortcut.label);
    }
    EXPECT_EQ(ids, (QStringList{"all", "in-progress", "completed", "draft", "open", "executing", "done", "rejected"}));
    EXPECT_EQ(labels, (QStringList{"All", "In progress", "Completed", "Draft", "Open", "Executing", "Done", "Rejected"}));

    // Collects every active choice rather than stopping at the first, so a filter that lights up
    // two choices at once fails its case.
    const auto activeIds = [](const ConversationStatusFilter& filter) {
        QStringList active;
        for (const ConversationStatusFilterShortcut& shortcut : ConversationStatusFilterShortcut::options()) {
            if (shortcut.isActive(filter)) {
                active.append(shortcut.id);
            }
        }
        return active;
    };
    struct Case {
        QStringList selected;
        QStringList active;
    };
    // The third case lists the second's statuses backwards: matching goes by the set, not the
    // order. Four statuses match nothing, because REJECTED is missing for "all" and DONE is one
    // too many for "in-progress".
    const std::vector<Case> cases = {
        {{"DRAFT", "OPEN", "EXECUTING", "DONE", "REJECTED"}, {"all"}},
        {{"DRAFT", "OPEN", "EXECUTING"}, {"in-progress"}},
        {{"EXECUTING", "OPEN", "DRAFT"}, {"in-progress"}},
        {{"DRAFT", "OPEN", "EXECUTING", "DONE"}, {}},
        {{"DONE", "REJECTED"}, {"completed"}},
        {{"OPEN"}, {"open"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(activeIds(filterOf(c.selected)), c.active) << c.selected.join(',').toStdString();
    }
    // A choice gives exactly its statuses, or the same filter when it already is that.
    const ConversationStatusFilter draftOnly = filterOf({"DRAFT"});
    // Indexes follow the order pinned above: 2 is Completed, 3 is Draft. Applying Completed to a
    // DRAFT filter replaces it, so DRAFT is not kept beside DONE and REJECTED.
    EXPECT_EQ(ConversationStatusFilterShortcut::options()[2].apply(draftOnly), filterOf({"DONE", "REJECTED"}));
    EXPECT_EQ(ConversationStatusFilterShortcut::options()[3].apply(draftOnly), draftOnly);
}

TEST(ConversationStatusFilterShortcut, TooltipNamesTheStatusesOnlyWhileTheFilterNarrows)
{
    EXPECT_EQ(conversationStatusFilterTooltip(ConversationStatusFilter::all()), QStringLiteral("Filter by task status"));
    // The statuses go in as OPEN, DRAFT and come out as DRAFT, OPEN: the text does not follow the
    // caller's order.
    EXPECT_EQ(conversationStatusFilterTooltip(filterOf({"OPEN", "DRAFT"})),
              QStringLiteral("Filter by task status (DRAFT, OPEN)"));
}

TEST(ConversationStatusFilterShortcut, SectionHeightCountsTheRunsTheChipsFillAtTheMenusWidth)
{
    const StatusFilterShortcutLayout layout = layOutStatusFilterShortcuts(TextTheme::standard().labelSmall);
    ASSERT_EQ(layout.chipWidths.size(), 8);
    // Rebuild the runs from the widths: the same break rule the menu's Flow follows.
    int runs = 0;
    // Width used so far in the current run, gaps between chips included.
    double run = 0;
    for (double chip : layout.chipWidths) {
        // A run at 100 still takes a chip of 90 (100 + 6 + 90 = 196) but not one of 91. The first
        // chip starts a run whatever its width, with no gap before it.
        if (runs == 0 || run + 6 + chip > 196) {
            ++runs;
            run = chip;
        } else {
            run += 6 + chip;
        }
    }
    EXPECT_EQ(layout.runs, runs);
    // With a single run the break rule and the gap between runs would go untested.
    EXPECT_GE(layout.runs, 2);
    // There is one gap fewer than there are runs: two runs give 16 + 2 chips + 6.
    EXPECT_DOUBLE_EQ(layout.sectionHeight, 16 + runs * layout.chipHeight + (runs - 1) * 6);
    // Holds only if the chip height less 8 is a whole number; 23.4 would come back as 24 and fail.
    EXPECT_DOUBLE_EQ(layout.chipHeight, std::ceil(layout.chipHeight - 8) + 8);
}

TEST(MenuPlacement, StatusFilterMenuBelowItsPickerAboveItOrAsLowAsItMayGo)
{
    // Section 60 px: the menu is 60 + 180 + 12 = 252 tall, 220 wide.
    constexpr double section = 60;
    ASSERT_DOUBLE_EQ(statusFilterMenuHeight(section), 252);
    struct Case {
        const char* name;
        QSizeF window;
        QRectF anchor;
        QRectF expected;
    };
    // In the first case the picker's right edge is 300 + 40 = 340, so the left is 340 - 220 = 120
    // and the top 100 + 36 + 4 = 140. Near the bottom, 740 + 252 passes 800, so the menu ends 4 px
    // above the picker. In the 200 px high window the lowest place would be 200 - 252 - 8 = -60,
    // which is raised to 8. The narrow window keeps the full 220 width.
    const std::vector<Case> cases = {
        {"below, right edges meeting", {1000, 800}, {300, 100, 40, 36}, {120, 140, 220, 252}},
        {"near the bottom: above", {1000, 800}, {300, 700, 40, 36}, {120, 700 - 4 - 252, 220, 252}},
        {"neither fits: as low as it may go", {1000, 300}, {300, 100, 40, 36}, {120, 300 - 252 - 8, 220, 252}},
        {"a short window: never above 8", {1000, 200}, {300, 100, 40, 36}, {120, 8, 220, 252}},
        {"near the left edge: 8 px in", {1000, 800}, {10, 100, 40, 36}, {8, 140, 220, 252}},
        {"a narrow window: 8 px from the left", {200, 800}, {150, 100, 40, 36}, {8, 140, 220, 252}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(statusFilterMenuRect(c.window, c.anchor, section), c.expected) << c.name;
    }
}

TEST(ConversationStatusFilterPickerController, AskingTwiceWithoutAPickerLeavesNothingWaiting)
{
    ConversationStatusFilterPickerController controller;
    controller.toggleMenu();
    EXPECT_TRUE(controller.pendingOpenRequest());
    EXPECT_TRUE(controller.pendingFocusFirstOption());
    // The second toggle withdraws the first, and the focus wish must go with it, or it would
    // linger without a request.
    controller.toggleMenu();
    EXPECT_FALSE(controller.pendingOpenRequest());
    EXPECT_FALSE(controller.pendingFocusFirstOption());
}

// The Loader holds back the picker until showPicker is set, which lets a request come first. Its
// place and size (200, 40, 48 by 36) are the source of the card position expected below.
const QByteArray kPickerHarness = R"(
import QtQuick
import Corvane.App
Item {
    id: root
    width: 600
    height: 500
    required property ConversationStatusFilterPickerController controller
    required property WorkspaceMenuHost menus
    property bool showPicker: false
    Loader {
        x: 200
        y: 40
        active: root.showPicker
        sourceComponent: ConversationStatusFilterPicker {
            objectName: "picker"
            width: 48
            height: 36
            controller: root.controller
            menus: root.menus
        }
    }
}
)";

TEST(ConversationStatusFilterPickerController, AWaitingRequestOpensTheMenuOnceThePickerIsLaidOut)
{
    ManualClock clock;
    FakeTimerFactory timers{clock};
    WorkspaceMenuHost menus(timers);
    // Host and controller are declared before the view, so the view, whose QML objects point at
    // both, is destroyed first.
    ConversationStatusFilterPickerController controller;
    auto view = LoadedView::loadInline(kPickerHarness,
                                       {{QStringLiteral("controller"), QVariant::fromValue<QObject*>(&controller)},
                                        {QStringLiteral("menus"), QVariant::fromValue<QObject*>(&menus)}},
                                       QSize(600, 500));
    ASSERT_TRUE(view);
    // The keyboard asks before any picker exists.
    controller.toggleMenu();
    ASSERT_TRUE(controller.pendingOpenRequest());
    view->root()->setProperty("showPicker", true);

    // The request was made before the picker was created, so the menu can only come from the
    // picker taking up the waiting request; that needs events to run.
    ASSERT_TRUE(processEventsUntil([&] { return menus.current() != nullptr; }));
    auto* menu = qobject_cast<StatusFilterMenuRequest*>(menus.current());
    ASSERT_NE(menu, nullptr);
    // The wish to focus the first option has outlived the wait and reached the menu.
    EXPECT_TRUE(menu->focusFirstOption());
    // Opening uses the request up; left pending, it could open a menu again for a later picker.
    EXPECT_FALSE(controller.pendingOpenRequest());
    QQuickItem* picker = view->require(QStringLiteral("picker"));
    EXPECT_TRUE(picker->property("menuOpen").toBool());
    // Anchored to the picker's box: right edges meet, 4 px below it.
    const QRectF card = menu->cardRect(600, 500);
    // The Loader's x of 200 plus the picker's width of 48.
    EXPECT_DOUBLE_EQ(card.right(), 248);
    EXPECT_DOUBLE_EQ(card.top(), 40 + 36 + 4);

    // The same chord closes it; the picker knows.
    controller.toggleMenu();
    // The host dropping the menu and the picker's own flag are awaited one by one, so neither has
    // to follow the other within the same event pass.
    EXPECT_TRUE(processEventsUntil([&] { return menus.current() == nullptr; }));
    EXPECT_TRUE(processEventsUntil([&] { return !picker->property("menuOpen").toBool(); }));
}

}  // namespace
