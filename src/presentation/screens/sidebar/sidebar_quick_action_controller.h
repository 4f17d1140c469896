// The sidebar's quick actions (status filter, grouping by status and by
// priority, collapsed status and done-day groups), kept twice: once for the
// normal task list and once for search mode, which is in force while the
// sidebar's search field holds a query. Every question and change goes to
// the set of the current mode, so a search starts from its own clean
// settings and leaving it brings the list back as it was.
//
// The sidebar owns one controller for as long as the workspace screen lives,
// calls enterSearchMode()/exitSearchMode() when its query becomes non-empty
// or empty, and saves and restores it through snapshot()/restoreSnapshot().
#pragma once

#include "domain/models/conversation_status_filter.h"
#include "presentation/screens/workspace/workspace_view_state.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace corvane {

class WorkspaceSidebarQuickActionController {
public:
    WorkspaceSidebarQuickActionController();

    bool isSearchMode() const { return isSearchMode_; }

    // --- the current mode ----------------------------------------------------
    const ConversationStatusFilter& currentStatusFilter() const { return current().statusFilter; }
    bool isStatusGroupingEnabled() const { return current().isStatusGroupingEnabled; }
    bool isPriorityGroupingEnabled() const { return current().isPriorityGroupingEnabled; }
    // The live sets of the mode, in insertion order.
    const QStringList& collapsedStatuses() const { return current().collapsedStatuses; }
    const QStringList& collapsedDoneDayKeys() const { return current().collapsedDoneDayKeys; }

    // Each gives whether anything changed (the toggles always change).
    bool setCurrentStatusFilter(const ConversationStatusFilter& filter);
    // Switching status grouping off also expands every collapsed group.
    bool setCurrentStatusGroupingEnabled(bool enabled);
    bool setCurrentPriorityGroupingEnabled(bool enabled);
    bool toggleCurrentCollapsedStatus(const QString& status);
    bool toggleCurrentCollapsedDoneDay(const QString& dayKey);
    bool expandCurrentCollapsedStatus(const QString& status);
    bool expandCurrentCollapsedDoneDay(const QString& dayKey);

    // --- modes ---------------------------------------------------------------
    // Each entry into and exit from search mode resets the search settings;
    // false when already in (or out of) search mode, and then nothing resets.
    bool enterSearchMode();
    bool exitSearchMode();
    // The stored grouping preferences of the normal list, whatever the mode.
    bool restoreNormalStatusGroupingEnabled(bool enabled);
    bool restoreNormalPriorityGroupingEnabled(bool enabled);

    // --- snapshots -----------------------------------------------------------
    // List offset 0 and priority badges on: the sidebar fills in its own.
    WorkspaceSidebarViewState snapshot() const;
    // Restores both modes; the current mode stays as it is.
    void restoreSnapshot(const WorkspaceSidebarViewState& state);

private:
    struct ModeState {
        static ModeState normalDefaults();
        static ModeState searchDefaults();

        void resetToDefaults();
        bool setStatusGroupingEnabled(bool enabled);
        void restore(const WorkspaceSidebarQuickActionModeViewState& state);
        WorkspaceSidebarQuickActionModeViewState toViewState() const;

        ConversationStatusFilter defaultStatusFilter = ConversationStatusFilter::all();
        bool defaultStatusGroupingEnabled = false;
        ConversationStatusFilter statusFilter = ConversationStatusFilter::all();
        bool isStatusGroupingEnabled = false;
        bool isPriorityGroupingEnabled = false;
        QStringList collapsedStatuses;
        QStringList collapsedDoneDayKeys;
    };

    ModeState& current() { return isSearchMode_ ? search_ : normal_; }
    const ModeState& current() const { return isSearchMode_ ? search_ : normal_; }

    ModeState normal_;
    ModeState search_;
    bool isSearchMode_ = false;
};

}  // namespace corvane
