// How the user left the workspace, per project: layout flags, the full and
// the quick search with their modes, the sidebar's scroll offset and quick
// actions, the pane's selection, composer size and scroll offset. All of it
// is one JSON document kept under "workspace.viewState.default".
//
// The JSON form is fixed (keys, types, fallbacks, the scope key "__all__"),
// so reading never fails below the top level: a value of the wrong type
// falls back to its field's default, list elements that are not strings are
// dropped, map entries whose value is not an object are dropped.
//
// The types are plain values: copy one and assign a field to derive another.
#pragma once

#include "core/utils/json.h"
#include "domain/models/conversation_status_filter.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <map>
#include <optional>

namespace corvane {

// The full search of the sidebar.
struct WorkspaceSearchViewState {
    QString query;
    bool isRegexMode = false;
    bool isCaseSensitive = false;
    bool isWholeWord = false;

    OrderedJson toJson() const;
    static WorkspaceSearchViewState fromJson(const OrderedJson& json);
    bool operator==(const WorkspaceSearchViewState&) const = default;
};

struct WorkspaceQuickSearchViewState {
    bool isVisible = false;
    QString query;
    bool isRegexMode = false;
    bool isCaseSensitive = false;
    bool isWholeWord = false;
    qint64 activeMatchListIndex = 0;

    OrderedJson toJson() const;
    static WorkspaceQuickSearchViewState fromJson(const OrderedJson& json);
    bool operator==(const WorkspaceQuickSearchViewState&) const = default;
};

// The quick actions of one sidebar mode (normal list or search).
struct WorkspaceSidebarQuickActionModeViewState {
    // All five statuses unless given; read from JSON, a missing key or a
    // non-list gives the empty list, which also means all statuses.
    QStringList selectedStatuses = ConversationStatusFilter::all().selectedStatuses();
    bool isStatusGroupingEnabled = false;
    bool isPriorityGroupingEnabled = false;
    QStringList collapsedStatuses;
    QStringList collapsedDoneDayKeys;

    // The known statuses of selectedStatuses in canonical order; all
    // statuses when none is known.
    ConversationStatusFilter statusFilter() const;

    // The stored fallback of the normal mode: priority grouping on. It
    // applies when a sidebar state has no usable normal-mode object.
    static WorkspaceSidebarQuickActionModeViewState normalFallback();

    OrderedJson toJson() const;
    // A missing or non-object value gives fallback (or the plain default).
    static WorkspaceSidebarQuickActionModeViewState fromJson(
        const OrderedJson* json, const std::optional<WorkspaceSidebarQuickActionModeViewState>& fallback = std::nullopt);
    bool operator==(const WorkspaceSidebarQuickActionModeViewState&) const = default;
};

struct WorkspaceSidebarViewState {
    double conversationListOffset = 0;
    bool showConversationPriorityBadges = true;
    WorkspaceSidebarQuickActionModeViewState normalQuickActions = WorkspaceSidebarQuickActionModeViewState::normalFallback();
    WorkspaceSidebarQuickActionModeViewState searchQuickActions;

    OrderedJson toJson() const;
    static WorkspaceSidebarViewState fromJson(const OrderedJson& json);
    bool operator==(const WorkspaceSidebarViewState&) const = default;
};

// The conversation pane.
struct WorkspacePaneViewState {
    std::optional<QString> selectedConversationId;
    std::optional<QString> selectedDialogId;
    bool isComposerExpanded = false;
    bool isInputMinimized = false;
    std::optional<double> composerBodyHeightOverride;
    double dialogListOffset = 0;
    QStringList expandedPromptDialogIds;
    QStringList expandedAttachmentDialogIds;

    OrderedJson toJson() const;
    static WorkspacePaneViewState fromJson(const OrderedJson& json);
    bool operator==(const WorkspacePaneViewState&) const = default;
};

// The view of one project filter.
struct WorkspaceProjectViewState {
    bool mobileShowsWorkspace = false;
    bool mobileShowsWorkspaceBeforeKanban = false;
    bool showKanbanBoard = false;
    WorkspaceSearchViewState search;
    WorkspaceQuickSearchViewState quickSearch;
    WorkspaceSidebarViewState sidebar;
    WorkspacePaneViewState pane;

    OrderedJson toJson() const;
    static WorkspaceProjectViewState fromJson(const OrderedJson& json);
    bool operator==(const WorkspaceProjectViewState&) const = default;
};

// The whole document.
struct WorkspaceViewStateBundle {
    // The scope key of the filter of all projects (and of an empty id).
    static constexpr const char* allProjectsScopeKey = "__all__";
    static QString scopeKeyFor(const std::optional<QString>& projectId);

    std::optional<QString> selectedProjectId;
    std::optional<QString> previousSelectedProjectId;
    // Entries are added or replaced, never removed (not even for a deleted
    // project).
    std::map<QString, WorkspaceProjectViewState> projectStatesByScopeKey;

    std::optional<WorkspaceProjectViewState> stateForProject(const std::optional<QString>& projectId) const;
    WorkspaceViewStateBundle withProjectState(const std::optional<QString>& projectId,
                                              const WorkspaceProjectViewState& state) const;

    OrderedJson toJson() const;
    static WorkspaceViewStateBundle fromJson(const OrderedJson& json);
    bool operator==(const WorkspaceViewStateBundle&) const = default;
};

// The readers of the document, shared with the sidebar's quick actions.
namespace workspace_view_state_json {
QStringList parseStringList(const OrderedJson* value);
std::optional<QString> parseNullableString(const OrderedJson* value);
double parseDouble(const OrderedJson* value);
std::optional<double> parseNullableDouble(const OrderedJson* value);
// A non-list gives all statuses.
ConversationStatusFilter parseStatusFilter(const OrderedJson* value);
ConversationStatusFilter statusFilterOf(const QStringList& names);
}  // namespace workspace_view_state_json

}  // namespace corvane
