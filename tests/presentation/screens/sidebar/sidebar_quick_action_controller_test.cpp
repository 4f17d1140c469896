// The sidebar's two sets of quick actions: search mode starts clean every
// time, the normal list survives it, collapsed groups never outlive status
// grouping.
#include "presentation/screens/sidebar/sidebar_quick_action_controller.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

const QString kOpen = QStringLiteral("OPEN");
const QString kDone = QStringLiteral("DONE");
const QString kDay = QStringLiteral("2026-12-14");

TEST(SidebarQuickActionControllerTest, FreshControllerGroupsTheNormalListByStatus)
{
    WorkspaceSidebarQuickActionController controller;
    EXPECT_FALSE(controller.isSearchMode());
    EXPECT_TRUE(controller.currentStatusFilter().areAllSelected());
    EXPECT_TRUE(controller.isStatusGroupingEnabled());
    EXPECT_FALSE(controller.isPriorityGroupingEnabled());
    // The setters return whether they changed anything. A fresh controller already has every
    // status selected, so all() gives false; OPEN alone gives true the first time and false when
    // it is set again.
    EXPECT_FALSE(controller.setCurrentStatusFilter(ConversationStatusFilter::all()));
    EXPECT_TRUE(controller.setCurrentStatusFilter(ConversationStatusFilter::selected({kOpen})));
    EXPECT_FALSE(controller.setCurrentStatusFilter(ConversationStatusFilter::selected({kOpen})));
}

TEST(SidebarQuickActionControllerTest, SearchModeResetsOnEveryEntryAndExitAndSparesTheNormalList)
{
    WorkspaceSidebarQuickActionController controller;
    // The normal list gets a filter and a collapsed group that differ from what a search starts
    // with, so a leak in either direction shows up below.
    controller.setCurrentStatusFilter(ConversationStatusFilter::selected({kDone}));
    controller.toggleCurrentCollapsedStatus(kOpen);

    EXPECT_TRUE(controller.enterSearchMode());
    EXPECT_TRUE(controller.currentStatusFilter().areAllSelected());
    EXPECT_FALSE(controller.isStatusGroupingEnabled());
    // The search set is now made to differ from its own starting values, so that both the repeated
    // entry and the later fresh entry have something to keep or to lose.
    controller.setCurrentStatusGroupingEnabled(true);
    EXPECT_TRUE(controller.setCurrentPriorityGroupingEnabled(true));
    controller.toggleCurrentCollapsedStatus(kDone);
    // A second entry changes nothing.
    EXPECT_FALSE(controller.enterSearchMode());
    EXPECT_TRUE(controller.isPriorityGroupingEnabled());
    EXPECT_EQ(controller.collapsedStatuses(), QStringList{kDone});

    EXPECT_TRUE(controller.exitSearchMode());
    EXPECT_FALSE(controller.exitSearchMode());
    // Leaving the search brings back the DONE filter and the collapsed OPEN group from before it.
    // The DONE group collapsed during the search does not come along.
    EXPECT_EQ(controller.currentStatusFilter().selectedStatuses(), QStringList{kDone});
    EXPECT_EQ(controller.collapsedStatuses(), QStringList{kOpen});

    EXPECT_TRUE(controller.enterSearchMode());
    // The first search ended with both groupings on and DONE collapsed; none of that is left in
    // the second.
    EXPECT_FALSE(controller.isPriorityGroupingEnabled());
    EXPECT_FALSE(controller.isStatusGroupingEnabled());
    EXPECT_TRUE(controller.collapsedStatuses().isEmpty());

    // The stored grouping preferences reach the normal list only.
    EXPECT_TRUE(controller.restoreNormalPriorityGroupingEnabled(true));
    // This returns true because the normal set still had its default of grouping by status,
    // although the getters are reading the search set at this point.
    EXPECT_TRUE(controller.restoreNormalStatusGroupingEnabled(false));
    EXPECT_FALSE(controller.isPriorityGroupingEnabled());
    controller.exitSearchMode();
    EXPECT_TRUE(controller.isPriorityGroupingEnabled());
    EXPECT_FALSE(controller.isStatusGroupingEnabled());
    // OPEN was collapsed in the normal list until its status grouping was restored to off. That
    // dropped the group even though a search was showing at the time.
    EXPECT_TRUE(controller.collapsedStatuses().isEmpty());
}

TEST(SidebarQuickActionControllerTest, CollapsedGroupsToggleExpandAndDieWithStatusGrouping)
{
    WorkspaceSidebarQuickActionController controller;
    EXPECT_TRUE(controller.toggleCurrentCollapsedStatus(kOpen));
    EXPECT_TRUE(controller.toggleCurrentCollapsedStatus(kDone));
    EXPECT_TRUE(controller.toggleCurrentCollapsedDoneDay(kDay));
    // Day keys are kept in a list of their own, so collapsing a day adds nothing here.
    EXPECT_EQ(controller.collapsedStatuses(), (QStringList{kOpen, kDone}));
    EXPECT_TRUE(controller.toggleCurrentCollapsedStatus(kOpen));
    EXPECT_EQ(controller.collapsedStatuses(), QStringList{kDone});
    // Expanding can remove a group but not add one, unlike the toggle: OPEN was just toggled out,
    // so there is nothing to expand and the result is false.
    EXPECT_FALSE(controller.expandCurrentCollapsedStatus(kOpen));
    EXPECT_TRUE(controller.expandCurrentCollapsedStatus(kDone));
    EXPECT_FALSE(controller.expandCurrentCollapsedDoneDay(QStringLiteral("other")));

    // With OPEN collapsed again and the day still collapsed from above, neither list is empty when
    // the grouping goes off.
    controller.toggleCurrentCollapsedStatus(kOpen);
    EXPECT_TRUE(controller.setCurrentStatusGroupingEnabled(false));
    EXPECT_TRUE(controller.collapsedStatuses().isEmpty());
    EXPECT_TRUE(controller.collapsedDoneDayKeys().isEmpty());
    EXPECT_TRUE(controller.setCurrentStatusGroupingEnabled(true));
    // Dropped groups are not remembered: with grouping back on, the list starts fully expanded.
    EXPECT_TRUE(controller.collapsedStatuses().isEmpty());
    EXPECT_FALSE(controller.setCurrentStatusGroupingEnabled(true));
}

TEST(SidebarQuickActionControllerTest, SnapshotRoundTripsAndRestoreDropsCollapsedGroupsWithoutGrouping)
{
    WorkspaceSidebarQuickActionController controller;
    const WorkspaceSidebarViewState fresh = controller.snapshot();
    EXPECT_EQ(fresh.normalQuickActions.selectedStatuses, ConversationStatusFilter::all().selectedStatuses());
    EXPECT_TRUE(fresh.normalQuickActions.isStatusGroupingEnabled);
    EXPECT_EQ(fresh.conversationListOffset, 0.0);

    controller.setCurrentStatusFilter(ConversationStatusFilter::selected({kOpen, kDone}));
    controller.toggleCurrentCollapsedDoneDay(kDay);
    controller.toggleCurrentCollapsedStatus(kDone);
    const WorkspaceSidebarViewState taken = controller.snapshot();
    EXPECT_EQ(taken.normalQuickActions.collapsedStatuses, QStringList{kDone});
    EXPECT_EQ(taken.normalQuickActions.collapsedDoneDayKeys, QStringList{kDay});

    WorkspaceSidebarQuickActionController other;
    other.enterSearchMode();
    other.restoreSnapshot(taken);
    // A snapshot describes the normal list, so restoring one during a search neither ends the
    // search nor shows up until the search is left.
    EXPECT_TRUE(other.isSearchMode());
    other.exitSearchMode();
    // The whole state is compared, so a field that the snapshot takes but the restore forgets
    // fails here.
    EXPECT_EQ(other.snapshot(), taken);

    // This state contradicts itself: a collapsed group with status grouping off, and a selection
    // with an unknown status in it. The controller still has DONE and a day collapsed from above,
    // so the empty lists below also show that its old groups went.
    WorkspaceSidebarViewState ungrouped;
    ungrouped.normalQuickActions.isStatusGroupingEnabled = false;
    ungrouped.normalQuickActions.collapsedStatuses = {kDone};
    ungrouped.normalQuickActions.selectedStatuses = {kDone, QStringLiteral("nonsense"), kOpen};
    controller.restoreSnapshot(ungrouped);
    EXPECT_TRUE(controller.collapsedStatuses().isEmpty());
    EXPECT_TRUE(controller.collapsedDoneDayKeys().isEmpty());
    // From DONE, nonsense, OPEN the filter keeps the two statuses it knows and returns them in its
    // own order, not in the order they were stored.
    EXPECT_EQ(controller.currentStatusFilter().selectedStatuses(), (QStringList{kOpen, kDone}));
}

}  // namespace
}  // namespace corvane
