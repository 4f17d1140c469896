#include "domain/models/workspace_search_results_organizer.h"

#include "core/utils/time_utils.h"

#include <QtCore/QDateTime>

#include <algorithm>
#include <stdexcept>

namespace corvane {

namespace {

using Tile = WorkspaceSearchDialogTileData;

const QStringList kStatusGroupOrder = {QStringLiteral("EXECUTING"), QStringLiteral("OPEN"), QStringLiteral("DRAFT"),
                                       QStringLiteral("DONE"), QStringLiteral("REJECTED")};
const QString kDone = QStringLiteral("DONE");

// -1, 0 or 1 for the two values in ascending order.
template <class T>
int compareAscending(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

bool repositoryLess(const Tile& a, const Tile& b)
{
    if (a.repositoryPosition.has_value() != b.repositoryPosition.has_value()) {
        return a.repositoryPosition.has_value();
    }
    if (a.repositoryPosition && *a.repositoryPosition != *b.repositoryPosition) {
        return *a.repositoryPosition < *b.repositoryPosition;
    }
    return a.resultPosition < b.resultPosition;
}

bool classicLess(const Tile& a, const Tile& b)
{
    if (a.summary.has_value() != b.summary.has_value()) {
        return a.summary.has_value();
    }
    if (!a.summary) {
        return a.resultPosition < b.resultPosition;
    }
    if (a.pinned() != b.pinned()) {
        return a.pinned();
    }
    if (int c = compareAscending(b.effectiveLastActivityAt(), a.effectiveLastActivityAt())) {
        return c < 0;
    }
    if (int c = compareAscending(a.titleSortKey(), b.titleSortKey())) {
        return c < 0;
    }
    if (int c = compareAscending(a.result.conversationId, b.result.conversationId)) {
        return c < 0;
    }
    return a.resultPosition < b.resultPosition;
}

bool doneLess(const Tile& a, const Tile& b)
{
    if (int c = compareAscending(b.effectiveCompletedAt(), a.effectiveCompletedAt())) {
        return c < 0;
    }
    if (int c = compareAscending(b.effectiveLastActivityAt(), a.effectiveLastActivityAt())) {
        return c < 0;
    }
    if (int c = compareAscending(a.titleSortKey(), b.titleSortKey())) {
        return c < 0;
    }
    if (int c = compareAscending(a.result.conversationId, b.result.conversationId)) {
        return c < 0;
    }
    return a.resultPosition < b.resultPosition;
}

QString doneDayLabel(qint64 ms)
{
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate date = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().date();
    return QString::fromLatin1(months[date.month() - 1]) + QLatin1Char(' ') + QString::number(date.day())
           + QStringLiteral(", ") + QString::number(date.year());
}

void appendDoneDayEntries(std::vector<WorkspaceSearchResultsEntry>& entries, std::vector<Tile> group,
                          const WorkspaceSearchResultsOrganizerConfig& config)
{
    std::stable_sort(group.begin(), group.end(), doneLess);
    for (size_t i = 0; i < group.size();) {
        const QString dayKey = calendarDayKey(group[i].effectiveCompletedAt());
        size_t end = i + 1;
        while (end < group.size() && calendarDayKey(group[end].effectiveCompletedAt()) == dayKey) {
            ++end;
        }
        const bool collapsed = config.collapsedDoneDayKeys.contains(dayKey);
        entries.push_back(WorkspaceSearchResultsDoneDaySeparatorEntry{
            dayKey, doneDayLabel(group[i].effectiveCompletedAt()), static_cast<qsizetype>(end - i), collapsed});
        if (!collapsed) {
            for (size_t j = i; j < end; ++j) {
                entries.push_back(WorkspaceSearchResultsDialogEntry{group[j]});
            }
        }
        i = end;
    }
}

std::vector<WorkspaceSearchResultsEntry> statusGroupedEntries(const std::vector<Tile>& tiles,
                                                              const WorkspaceSearchResultsOrganizerConfig& config)
{
    std::vector<WorkspaceSearchResultsEntry> entries;
    QStringList order;
    QHash<QString, std::vector<Tile>> groups;
    for (const Tile& tile : tiles) {
        if (tile.pinned()) {
            entries.push_back(WorkspaceSearchResultsDialogEntry{tile});
            continue;
        }
        if (!groups.contains(tile.status)) {
            order << tile.status;
        }
        groups[tile.status].push_back(tile);
    }
    QStringList groupOrder;
    for (const QString& status : kStatusGroupOrder) {
        if (groups.contains(status)) {
            groupOrder << status;
        }
    }
    for (const QString& status : order) {
        if (!kStatusGroupOrder.contains(status)) {
            groupOrder << status;
        }
    }
    for (const QString& status : groupOrder) {
        const std::vector<Tile>& group = groups[status];
        if (config.showStatusSeparators) {
            const bool collapsed = config.collapsedStatuses.contains(status);
            entries.push_back(
                WorkspaceSearchResultsStatusSeparatorEntry{status, static_cast<qsizetype>(group.size()), collapsed});
            if (collapsed) {
                continue;
            }
        }
        if (status == kDone && !config.priorityGrouping) {
            appendDoneDayEntries(entries, group, config);
            continue;
        }
        for (const Tile& tile : group) {
            entries.push_back(WorkspaceSearchResultsDialogEntry{tile});
        }
    }
    return entries;
}

std::vector<WorkspaceSearchResultsEntry> priorityGroupedEntries(const std::vector<Tile>& tiles,
                                                                const WorkspaceSearchResultsOrganizerConfig& config)
{
    std::vector<WorkspaceSearchResultsEntry> entries;
    std::optional<qint64> previous;
    for (const Tile& tile : tiles) {
        if (config.showPrioritySeparators && previous != tile.priority()) {
            entries.push_back(WorkspaceSearchResultsPrioritySeparatorEntry{tile.priority()});
        }
        previous = tile.priority();
        entries.push_back(WorkspaceSearchResultsDialogEntry{tile});
    }
    return entries;
}

}  // namespace

WorkspaceSearchDialogTileData WorkspaceSearchDialogTileData::resolve(const std::optional<ConversationSummary>& summary,
                                                                     std::optional<qsizetype> repositoryPosition,
                                                                     bool includeUnresolved, qsizetype resultPosition,
                                                                     const DialogSearchResult& result)
{
    if (!summary && !includeUnresolved) {
        throw std::logic_error("Cannot resolve a stale search result when excluded.");
    }
    if (summary) {
        return Tile{result,           resultPosition,       repositoryPosition, summary->derivedTitle,
                    summary->status,  summary->projectName, result.preview,     summary};
    }
    return Tile{result,        resultPosition,     repositoryPosition, result.title, result.status,
                result.projectName, result.preview, std::nullopt};
}

qint64 WorkspaceSearchDialogTileData::priority() const
{
    return summary && summary->priority >= 1 && summary->priority <= 5 ? summary->priority : 3;
}

bool WorkspaceSearchDialogTileData::pinned() const
{
    return summary && summary->pinned;
}

qint64 WorkspaceSearchDialogTileData::effectiveLastActivityAt() const
{
    if (!summary) {
        return 0;
    }
    return summary->lastActivityAt >= 1 ? summary->lastActivityAt : summary->updatedAt;
}

qint64 WorkspaceSearchDialogTileData::effectiveCompletedAt() const
{
    return summary && summary->completedAt ? *summary->completedAt : effectiveLastActivityAt();
}

QString WorkspaceSearchDialogTileData::titleSortKey() const
{
    return title.toLower();
}

WorkspaceSearchResultsViewData WorkspaceSearchResultsOrganizer::build(
    const WorkspaceSearchResultsOrganizerConfig& config, const QHash<QString, qsizetype>& repositoryPositionById,
    const QHash<QString, ConversationSummary>& summaryById, const std::vector<DialogSearchResult>& results)
{
    std::vector<Tile> tiles;
    tiles.reserve(results.size());
    for (size_t i = 0; i < results.size(); ++i) {
        const DialogSearchResult& result = results[i];
        const auto summary = summaryById.constFind(result.conversationId);
        if (summary == summaryById.cend() && !config.includeUnresolved) {
            continue;
        }
        const auto position = repositoryPositionById.constFind(result.conversationId);
        Tile tile = Tile::resolve(summary == summaryById.cend() ? std::nullopt : std::optional(*summary),
                                  position == repositoryPositionById.cend() ? std::nullopt : std::optional(*position),
                                  config.includeUnresolved, static_cast<qsizetype>(i), result);
        if (config.statusFilter.isSelected(tile.status)) {
            tiles.push_back(std::move(tile));
        }
    }
    std::stable_sort(tiles.begin(), tiles.end(),
                     config.orderingMode == WorkspaceSearchResultsOrderingMode::repository ? repositoryLess
                                                                                           : classicLess);
    WorkspaceSearchResultsViewData view;
    view.resultCount = static_cast<qsizetype>(tiles.size());
    if (tiles.empty()) {
        return view;
    }
    if (config.statusGrouping) {
        view.entries = statusGroupedEntries(tiles, config);
    } else if (config.priorityGrouping) {
        view.entries = priorityGroupedEntries(tiles, config);
    } else {
        for (const Tile& tile : tiles) {
            view.entries.push_back(WorkspaceSearchResultsDialogEntry{tile});
        }
    }
    return view;
}

}  // namespace corvane
