// Arranges the prompt hits of the workspace search the way the task list is
// arranged: filtered by status, ordered by the list's order or by activity,
// grouped by status (pinned first, done prompts by day) or by priority.
#pragma once

#include "domain/models/conversation_status_filter.h"
#include "domain/models/conversation_summary.h"
#include "domain/models/search_models.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <optional>
#include <variant>
#include <vector>

namespace corvane {

enum class WorkspaceSearchResultsOrderingMode { repository, classic };

struct WorkspaceSearchResultsOrganizerConfig {
    WorkspaceSearchResultsOrderingMode orderingMode = WorkspaceSearchResultsOrderingMode::classic;
    ConversationStatusFilter statusFilter = ConversationStatusFilter::all();
    bool statusGrouping = false;
    bool priorityGrouping = false;
    bool showStatusSeparators = false;
    bool showPrioritySeparators = false;
    QSet<QString> collapsedStatuses;
    QSet<QString> collapsedDoneDayKeys;
    // Keeps hits whose task has no summary (before the summaries arrive).
    bool includeUnresolved = false;
};

// One resolved hit.
struct WorkspaceSearchDialogTileData {
    DialogSearchResult result;
    qsizetype resultPosition = 0;
    std::optional<qsizetype> repositoryPosition;
    QString title;
    QString status;
    QString projectName;
    QString preview;
    // The task's summary or none. It points into the summaries the tile was
    // resolved from (`build`'s summaryById) and is valid while they are:
    // copying a summary for every hit costs a thousand hits most of their
    // organising.
    const ConversationSummary* summary = nullptr;

    // Throws std::logic_error "Cannot resolve a stale search result when
    // excluded." without a summary when unresolved hits are excluded.
    static WorkspaceSearchDialogTileData resolve(const ConversationSummary* summary,
                                                 std::optional<qsizetype> repositoryPosition, bool includeUnresolved,
                                                 qsizetype resultPosition, const DialogSearchResult& result);

    qint64 priority() const;
    bool pinned() const;
    qint64 effectiveLastActivityAt() const;
    qint64 effectiveCompletedAt() const;
    QString titleSortKey() const;

    // By value, the summaries too.
    bool operator==(const WorkspaceSearchDialogTileData& other) const;
};

struct WorkspaceSearchResultsDialogEntry {
    WorkspaceSearchDialogTileData tile;
    bool operator==(const WorkspaceSearchResultsDialogEntry& other) const = default;
};
struct WorkspaceSearchResultsStatusSeparatorEntry {
    QString status;
    qsizetype count = 0;
    bool collapsed = false;
    bool operator==(const WorkspaceSearchResultsStatusSeparatorEntry& other) const = default;
};
struct WorkspaceSearchResultsPrioritySeparatorEntry {
    qint64 priority = 3;
    bool operator==(const WorkspaceSearchResultsPrioritySeparatorEntry& other) const = default;
};
struct WorkspaceSearchResultsDoneDaySeparatorEntry {
    QString dayKey;
    QString label;
    qsizetype count = 0;
    bool collapsed = false;
    bool operator==(const WorkspaceSearchResultsDoneDaySeparatorEntry& other) const = default;
};

using WorkspaceSearchResultsEntry =
    std::variant<WorkspaceSearchResultsDialogEntry, WorkspaceSearchResultsStatusSeparatorEntry,
                 WorkspaceSearchResultsPrioritySeparatorEntry, WorkspaceSearchResultsDoneDaySeparatorEntry>;

struct WorkspaceSearchResultsViewData {
    std::vector<WorkspaceSearchResultsEntry> entries;
    // Tiles that passed the status filter, pinned and collapsed ones included.
    qsizetype resultCount = 0;
};

class WorkspaceSearchResultsOrganizer {
public:
    WorkspaceSearchResultsOrganizer() = delete;

    // The tiles of the view data refer to summaryById's summaries.
    static WorkspaceSearchResultsViewData build(const WorkspaceSearchResultsOrganizerConfig& config,
                                                const QHash<QString, qsizetype>& repositoryPositionById,
                                                const QHash<QString, ConversationSummary>& summaryById,
                                                const std::vector<DialogSearchResult>& results);
};

}  // namespace corvane
