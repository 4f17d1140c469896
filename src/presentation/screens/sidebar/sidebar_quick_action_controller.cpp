/*
 * Keeps two independent sets of sidebar list settings, one for normal use and one for search, each
 * with a status filter, grouping switches and collapsed groups. The "current" methods work on the
 * set that current() returns, while the restoreNormal methods write to the normal set whatever the
 * mode. Methods that change something return whether it changed. Entering or leaving search resets
 * only the search set, so the normal settings survive a search. snapshot() and restoreSnapshot()
 * carry both sets to and from a view state.
 */
#include "presentation/screens/sidebar/sidebar_quick_action_controller.h"

namespace corvane {

namespace {

bool toggleIn(QStringList& set, const QString& value)
{
    // Adding only when nothing was removed keeps the list free of duplicates, so removing one
    // entry is enough to expand a group.
    if (!set.removeOne(value)) {
        set << value;
    }
    // A toggle changes the list either way, so there is no false result.
    return true;
}

// Keeps the first of each value: the stored lists are sets.
void fillUnique(QStringList& set, const QStringList& values)
{
    set.clear();
    for (const QString& value : values) {
        if (!set.contains(value)) {
            set << value;
        }
    }
}

}  // namespace

WorkspaceSidebarQuickActionController::ModeState WorkspaceSidebarQuickActionController::ModeState::normalDefaults()
{
    ModeState mode;
    // The default has to be set before resetToDefaults(), which copies it into the live switch.
    mode.defaultStatusGroupingEnabled = true;
    mode.resetToDefaults();
    return mode;
}

WorkspaceSidebarQuickActionController::ModeState WorkspaceSidebarQuickActionController::ModeState::searchDefaults()
{
    ModeState mode;
    mode.defaultStatusGroupingEnabled = false;
    mode.resetToDefaults();
    return mode;
}

void WorkspaceSidebarQuickActionController::ModeState::resetToDefaults()
{
    statusFilter = defaultStatusFilter;
    isStatusGroupingEnabled = defaultStatusGroupingEnabled;
    isPriorityGroupingEnabled = false;
    // Empty lists mean that every group starts expanded.
    collapsedStatuses.clear();
    collapsedDoneDayKeys.clear();
}

bool WorkspaceSidebarQuickActionController::ModeState::setStatusGroupingEnabled(bool enabled)
{
    if (isStatusGroupingEnabled == enabled) {
        return false;
    }
    isStatusGroupingEnabled = enabled;
    if (!enabled) {
        // Collapsed groups never outlive the grouping that shows them.
        collapsedStatuses.clear();
        collapsedDoneDayKeys.clear();
    }
    return true;
}

void WorkspaceSidebarQuickActionController::ModeState::restore(const WorkspaceSidebarQuickActionModeViewState& state)
{
    statusFilter = state.statusFilter();
    isStatusGroupingEnabled = state.isStatusGroupingEnabled;
    isPriorityGroupingEnabled = state.isPriorityGroupingEnabled;
    fillUnique(collapsedStatuses, state.collapsedStatuses);
    fillUnique(collapsedDoneDayKeys, state.collapsedDoneDayKeys);
    // Stored state may pair collapsed groups with grouping switched off. Clearing them here keeps
    // the same rule as setStatusGroupingEnabled().
    if (!isStatusGroupingEnabled) {
        collapsedStatuses.clear();
        collapsedDoneDayKeys.clear();
    }
}

WorkspaceSidebarQuickActionModeViewState WorkspaceSidebarQuickActionController::ModeState::toViewState() const
{
    WorkspaceSidebarQuickActionModeViewState state;
    // The defaults are not stored, so a reset after restore() goes back to the mode's own
    // defaults, not to the restored values.
    state.selectedStatuses = statusFilter.selectedStatuses();
    state.isStatusGroupingEnabled = isStatusGroupingEnabled;
    state.isPriorityGroupingEnabled = isPriorityGroupingEnabled;
    state.collapsedStatuses = collapsedStatuses;
    state.collapsedDoneDayKeys = collapsedDoneDayKeys;
    return state;
}

WorkspaceSidebarQuickActionController::WorkspaceSidebarQuickActionController()
    : normal_(ModeState::normalDefaults()), search_(ModeState::searchDefaults())
{
}

bool WorkspaceSidebarQuickActionController::setCurrentStatusFilter(const ConversationStatusFilter& filter)
{
    if (current().statusFilter == filter) {
        return false;
    }
    current().statusFilter = filter;
    return true;
}

bool WorkspaceSidebarQuickActionController::setCurrentStatusGroupingEnabled(bool enabled)
{
    return current().setStatusGroupingEnabled(enabled);
}

bool WorkspaceSidebarQuickActionController::setCurrentPriorityGroupingEnabled(bool enabled)
{
    if (current().isPriorityGroupingEnabled == enabled) {
        return false;
    }
    // Unlike the status switch, this one leaves the collapsed groups as they are.
    current().isPriorityGroupingEnabled = enabled;
    return true;
}

bool WorkspaceSidebarQuickActionController::toggleCurrentCollapsedStatus(const QString& status)
{
    return toggleIn(current().collapsedStatuses, status);
}

bool WorkspaceSidebarQuickActionController::toggleCurrentCollapsedDoneDay(const QString& dayKey)
{
    return toggleIn(current().collapsedDoneDayKeys, dayKey);
}

bool WorkspaceSidebarQuickActionController::expandCurrentCollapsedStatus(const QString& status)
{
    // Unlike the toggle, a second call cannot collapse the group again; it returns false.
    return current().collapsedStatuses.removeOne(status);
}

bool WorkspaceSidebarQuickActionController::expandCurrentCollapsedDoneDay(const QString& dayKey)
{
    return current().collapsedDoneDayKeys.removeOne(dayKey);
}

bool WorkspaceSidebarQuickActionController::enterSearchMode()
{
    // A repeated call must not reach the reset, or it would wipe the filter and groups chosen
    // during the search.
    if (isSearchMode_) {
        return false;
    }
    isSearchMode_ = true;
    search_.resetToDefaults();
    return true;
}

bool WorkspaceSidebarQuickActionController::exitSearchMode()
{
    if (!isSearchMode_) {
        return false;
    }
    isSearchMode_ = false;
    // The search settings are dropped on leaving, so a snapshot taken afterwards holds search
    // defaults.
    search_.resetToDefaults();
    return true;
}

bool WorkspaceSidebarQuickActionController::restoreNormalStatusGroupingEnabled(bool enabled)
{
    // Switching grouping off here also clears the normal set's collapsed groups, even during a
    // search.
    return normal_.setStatusGroupingEnabled(enabled);
}

bool WorkspaceSidebarQuickActionController::restoreNormalPriorityGroupingEnabled(bool enabled)
{
    if (normal_.isPriorityGroupingEnabled == enabled) {
        return false;
    }
    normal_.isPriorityGroupingEnabled = enabled;
    return true;
}

WorkspaceSidebarViewState WorkspaceSidebarQuickActionController::snapshot() const
{
    WorkspaceSidebarViewState state;
    // The offset and the badge switch are not held by this class. They get fixed values here, and
    // restoreSnapshot() does not read them.
    state.conversationListOffset = 0;
    state.showConversationPriorityBadges = true;
    state.normalQuickActions = normal_.toViewState();
    state.searchQuickActions = search_.toViewState();
    return state;
}

void WorkspaceSidebarQuickActionController::restoreSnapshot(const WorkspaceSidebarViewState& state)
{
    // The mode itself is not part of the state and stays as it is. Search settings restored
    // outside search mode are lost at the next enterSearchMode(), which resets them.
    normal_.restore(state.normalQuickActions);
    search_.restore(state.searchQuickActions);
}

}  // namespace corvane
