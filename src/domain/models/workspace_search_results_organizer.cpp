/*
 * Turns raw search hits into the flat list of tiles and separators that a view shows. build()
 * joins each hit with its task's summary and repository position, filters by status and sorts
 * once; a grouping step then moves the sorted tiles into entries and adds separators. Status
 * grouping takes precedence over priority grouping. Tiles keep pointers into the caller's summary
 * hash, so that hash must stay alive and unmodified for as long as the entries are used.
 */
#include "domain/models/workspace_search_results_organizer.h"

#include "core/utils/time_utils.h"

#include <QtCore/QDateTime>

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace corvane {

namespace {

using Tile = WorkspaceSearchDialogTileData;

// The order of the status groups in the result; a status not listed here comes after them.
const QStringList kStatusGroupOrder = {QStringLiteral("EXECUTING"), QStringLiteral("OPEN"), QStringLiteral("DRAFT"),
                                       QStringLiteral("DONE"), QStringLiteral("REJECTED")};
const QString kDone = QStringLiteral("DONE");

// -1, 0 or 1 for the two values in ascending order.
template <class T>
int compareAscending(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// A tile with what its orderings compare, worked out once per tile: a
// thousand hits are sorted with some ten thousand comparisons. The title's
// key is compared only between tiles of the same time, so it is made when
// first compared.
struct Sortable {
    Tile tile;
    // Mutable because the comparison functions see tiles by const reference yet fill in the key on
    // first use.
    mutable std::optional<QString> titleKey;
    qint64 lastActivityAt = 0;
    qint64 completedAt = 0;

    const QString& titleSortKey() const
    {
        if (!titleKey) {
            titleKey = tile.titleSortKey();
        }
        return *titleKey;
    }
};

Sortable sortable(Tile tile)
{
    Sortable s{std::move(tile), std::nullopt, 0, 0};
    // Read from s.tile, because the parameter has already been moved from.
    s.lastActivityAt = s.tile.effectiveLastActivityAt();
    s.completedAt = s.tile.effectiveCompletedAt();
    return s;
}

// Tasks with a repository position come before those without. Several hits of one task share a
// position, and resultPosition then keeps them in search order.
bool repositoryLess(const Sortable& x, const Sortable& y)
{
    const Tile& a = x.tile;
    const Tile& b = y.tile;
    if (a.repositoryPosition.has_value() != b.repositoryPosition.has_value()) {
        return a.repositoryPosition.has_value();
    }
    // Past the check above, both positions are present or both absent, so testing one is enough.
    if (a.repositoryPosition && *a.repositoryPosition != *b.repositoryPosition) {
        return *a.repositoryPosition < *b.repositoryPosition;
    }
    return a.resultPosition < b.resultPosition;
}

// Orders by pinned first, latest activity, title, conversation id and finally search position.
// Hits without a summary go last in search order, as they have no pin or activity to compare.
bool classicLess(const Sortable& x, const Sortable& y)
{
    const Tile& a = x.tile;
    const Tile& b = y.tile;
    if ((a.summary != nullptr) != (b.summary != nullptr)) {
        return a.summary != nullptr;
    }
    if (!a.summary) {
        return a.resultPosition < b.resultPosition;
    }
    if (a.pinned() != b.pinned()) {
        return a.pinned();
    }
    // The arguments are swapped to put the newest first: with x at 200 and y at 100, comparing 100
    // to 200 gives -1, so x goes before y. A result of 0 falls through to the next key.
    if (int c = compareAscending(y.lastActivityAt, x.lastActivityAt)) {
        return c < 0;
    }
    if (int c = compareAscending(x.titleSortKey(), y.titleSortKey())) {
        return c < 0;
    }
    if (int c = compareAscending(a.result.conversationId, b.result.conversationId)) {
        return c < 0;
    }
    return a.resultPosition < b.resultPosition;
}

// Newest completion first. This brings tiles of the same day next to each other, which
// appendDoneDayEntries needs to find its runs.
bool doneLess(const Sortable& x, const Sortable& y)
{
    if (int c = compareAscending(y.completedAt, x.completedAt)) {
        return c < 0;
    }
    if (int c = compareAscending(y.lastActivityAt, x.lastActivityAt)) {
        return c < 0;
    }
    if (int c = compareAscending(x.titleSortKey(), y.titleSortKey())) {
        return c < 0;
    }
    if (int c = compareAscending(x.tile.result.conversationId, y.tile.result.conversationId)) {
        return c < 0;
    }
    return x.tile.resultPosition < y.tile.resultPosition;
}

// Stable, and by index: the tiles are large, so they are moved once into
// their places instead of at every step of the merge.
void sortTiles(std::vector<Sortable>& tiles, bool (*less)(const Sortable&, const Sortable&))
{
    std::vector<size_t> order(tiles.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // The comparison reads the tiles through their indices, so none may be moved until the sort
    // has finished. Afterwards each index occurs once in the order, so each tile is moved from
    // once: order 2, 0, 1 takes tiles[2] first.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return less(tiles[a], tiles[b]); });
    std::vector<Sortable> sorted;
    sorted.reserve(tiles.size());
    for (size_t i : order) {
        sorted.push_back(std::move(tiles[i]));
    }
    tiles = std::move(sorted);
}

QString doneDayLabel(qint64 ms)
{
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The day is taken in local time. QDate counts months from 1, hence the -1 below: March is 3
    // and picks months[2], "Mar".
    const QDate date = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().date();
    return QString::fromLatin1(months[date.month() - 1]) + QLatin1Char(' ') + QString::number(date.day())
           + QStringLiteral(", ") + QString::number(date.year());
}

// Sorts the group again by completion, whichever ordering mode arranged it before, then emits one
// separator for each run of tiles with the same day key.
void appendDoneDayEntries(std::vector<WorkspaceSearchResultsEntry>& entries, std::vector<Sortable> group,
                          const WorkspaceSearchResultsOrganizerConfig& config)
{
    sortTiles(group, doneLess);
    for (size_t i = 0; i < group.size();) {
        const QString dayKey = calendarDayKey(group[i].completedAt);
        size_t end = i + 1;
        // Finds the end of the run that starts at i. For day keys A, A, B the first run is 0 to 2
        // with count 2, the second 2 to 3 with count 1.
        while (end < group.size() && calendarDayKey(group[end].completedAt) == dayKey) {
            ++end;
        }
        const bool collapsed = config.collapsedDoneDayKeys.contains(dayKey);
        // Added for a collapsed day too, so its count still covers the tiles left out below.
        entries.push_back(WorkspaceSearchResultsDoneDaySeparatorEntry{
            dayKey, doneDayLabel(group[i].completedAt), static_cast<qsizetype>(end - i), collapsed});
        if (!collapsed) {
            for (size_t j = i; j < end; ++j) {
                entries.push_back(WorkspaceSearchResultsDialogEntry{std::move(group[j].tile)});
            }
        }
        i = end;
    }
}

// Pinned tiles go first, whatever their status, and are neither under a separator nor in its
// count. The others are collected by status and keep the order they came in.
std::vector<WorkspaceSearchResultsEntry> statusGroupedEntries(std::vector<Sortable> tiles,
                                                              const WorkspaceSearchResultsOrganizerConfig& config)
{
    std::vector<WorkspaceSearchResultsEntry> entries;
    QStringList order;
    QHash<QString, std::vector<Sortable>> groups;
    for (Sortable& tile : tiles) {
        if (tile.tile.pinned()) {
            entries.push_back(WorkspaceSearchResultsDialogEntry{std::move(tile.tile)});
            continue;
        }
        // Remembers the order in which statuses first appear, because iterating a QHash gives no
        // dependable order.
        if (!groups.contains(tile.tile.status)) {
            order << tile.tile.status;
        }
        const QString status = tile.tile.status;
        groups[status].push_back(std::move(tile));
    }
    QStringList groupOrder;
    // Only statuses that have tiles are taken, so no empty group gets a separator, and
    // groups[status] below finds an existing entry.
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
        std::vector<Sortable>& group = groups[status];
        // Collapsing applies only while separators are shown; without them the tiles of a
        // collapsed status are still listed.
        if (config.showStatusSeparators) {
            const bool collapsed = config.collapsedStatuses.contains(status);
            entries.push_back(
                WorkspaceSearchResultsStatusSeparatorEntry{status, static_cast<qsizetype>(group.size()), collapsed});
            // For the done status this leaves out its day separators as well.
            if (collapsed) {
                continue;
            }
        }
        // With priority grouping also switched on, done tiles are not split by day and keep their
        // incoming order. That is the only effect the flag has under status grouping.
        if (status == kDone && !config.priorityGrouping) {
            appendDoneDayEntries(entries, std::move(group), config);
            continue;
        }
        for (Sortable& tile : group) {
            entries.push_back(WorkspaceSearchResultsDialogEntry{std::move(tile.tile)});
        }
    }
    return entries;
}

// Does no sorting of its own: a separator goes wherever the priority differs from the tile before.
// Priorities 1, 1, 3 give separators before the first and third tiles, while 1, 3, 1 would give
// three.
std::vector<WorkspaceSearchResultsEntry> priorityGroupedEntries(std::vector<Sortable> tiles,
                                                                const WorkspaceSearchResultsOrganizerConfig& config)
{
    std::vector<WorkspaceSearchResultsEntry> entries;
    entries.reserve(tiles.size());
    // Empty at the start, which differs from any number, so the first tile gets a separator.
    std::optional<qint64> previous;
    for (Sortable& tile : tiles) {
        const qint64 priority = tile.tile.priority();
        if (config.showPrioritySeparators && previous != priority) {
            entries.push_back(WorkspaceSearchResultsPrioritySeparatorEntry{priority});
        }
        previous = priority;
        entries.push_back(WorkspaceSearchResultsDialogEntry{std::move(tile.tile)});
    }
    return entries;
}

}  // namespace

// The summary's title, status and project name win over those stored in the hit; the preview comes
// from the hit in both cases.
WorkspaceSearchDialogTileData WorkspaceSearchDialogTileData::resolve(const ConversationSummary* summary,
                                                                     std::optional<qsizetype> repositoryPosition,
                                                                     bool includeUnresolved, qsizetype resultPosition,
                                                                     const DialogSearchResult& result)
{
    if (!summary && !includeUnresolved) {
        throw std::logic_error("Cannot resolve a stale search result when excluded.");
    }
    if (summary) {
        // The values are matched to the struct's fields by position, so reordering the fields
        // means reordering both lists here.
        return Tile{result,           resultPosition,       repositoryPosition, summary->derivedTitle,
                    summary->status,  summary->projectName, result.preview,     summary};
    }
    return Tile{result,        resultPosition,     repositoryPosition, result.title, result.status,
                result.projectName, result.preview, nullptr};
}

bool WorkspaceSearchDialogTileData::operator==(const WorkspaceSearchDialogTileData& other) const
{
    // The same pointer, or two nulls, settles it without comparing fields; two different pointers
    // are compared by value, and one null against a summary is unequal.
    const bool sameSummary = summary == other.summary
                             || (summary != nullptr && other.summary != nullptr && *summary == *other.summary);
    return sameSummary && result == other.result && resultPosition == other.resultPosition
           && repositoryPosition == other.repositoryPosition && title == other.title && status == other.status
           && projectName == other.projectName && preview == other.preview;
}

qint64 WorkspaceSearchDialogTileData::priority() const
{
    // Priorities outside 1 to 5 count as 3, as does a missing summary: 0 and 9 both give 3.
    return summary && summary->priority >= 1 && summary->priority <= 5 ? summary->priority : 3;
}

bool WorkspaceSearchDialogTileData::pinned() const
{
    return summary && summary->pinned;
}

// A last activity below 1 counts as absent and gives way to updatedAt. Without a summary the
// result is 0.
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
    // Lower case makes "Beta" and "beta" tie, leaving the decision to the conversation id.
    return title.toLower();
}

WorkspaceSearchResultsViewData WorkspaceSearchResultsOrganizer::build(
    const WorkspaceSearchResultsOrganizerConfig& config, const QHash<QString, qsizetype>& repositoryPositionById,
    const QHash<QString, ConversationSummary>& summaryById, const std::vector<DialogSearchResult>& results)
{
    std::vector<Sortable> tiles;
    tiles.reserve(results.size());
    for (size_t i = 0; i < results.size(); ++i) {
        const DialogSearchResult& result = results[i];
        const auto summary = summaryById.constFind(result.conversationId);
        // The same condition under which resolve() throws, so stale hits are skipped before they
        // reach it.
        if (summary == summaryById.cend() && !config.includeUnresolved) {
            continue;
        }
        const auto position = repositoryPositionById.constFind(result.conversationId);
        // Passes the address of the value inside the hash, not of a copy. The result position is
        // the index in the full result list, so skipped hits leave gaps, which is harmless since
        // positions are only compared.
        Tile tile = Tile::resolve(summary == summaryById.cend() ? nullptr : &*summary,
                                  position == repositoryPositionById.cend() ? std::nullopt : std::optional(*position),
                                  config.includeUnresolved, static_cast<qsizetype>(i), result);
        // Tests the resolved status: a hit marked OPEN whose summary says DONE is filtered as
        // DONE. A status the filter does not know is dropped even when all are selected.
        if (config.statusFilter.isSelected(tile.status)) {
            tiles.push_back(sortable(std::move(tile)));
        }
    }
    // Both orderings end with the result position, which is unique to each tile, so no two tiles
    // tie.
    sortTiles(tiles, config.orderingMode == WorkspaceSearchResultsOrderingMode::repository ? repositoryLess
                                                                                           : classicLess);
    WorkspaceSearchResultsViewData view;
    // Counted before the tiles are moved into the grouping functions, so separators and collapsed
    // groups do not affect it.
    view.resultCount = static_cast<qsizetype>(tiles.size());
    if (tiles.empty()) {
        return view;
    }
    if (config.statusGrouping) {
        view.entries = statusGroupedEntries(std::move(tiles), config);
    } else if (config.priorityGrouping) {
        view.entries = priorityGroupedEntries(std::move(tiles), config);
    } else {
        view.entries.reserve(tiles.size());
        for (Sortable& tile : tiles) {
            view.entries.push_back(WorkspaceSearchResultsDialogEntry{std::move(tile.tile)});
        }
    }
    return view;
}

}  // namespace corvane
