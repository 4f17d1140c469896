/*
 * Turns a flat task list into board columns by status or priority, with sections inside them and,
 * in one mode, day groups for finished tasks. The work runs on positions in the caller's list:
 * layout() first assigns each included task a column and section, then walks the index's
 * ready-made orders to fill them, so it sorts nothing itself. build() runs layout() and passes its
 * columns through columnData(), which is where tasks are copied. The list, the index made from it
 * and a layout belong together: if the list changes in between, the positions point at the wrong
 * tasks. Local days are looked up in a cache that the index carries.
 */
#include "presentation/kanban/conversation_kanban_organizer.h"

#include "core/conversation_priority.h"
#include "core/dialog_status.h"
#include "core/utils/time_utils.h"
#include "presentation/kanban/conversation_kanban_filtering.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QTimeZone>

#include <algorithm>

namespace corvane {

namespace {

const QString& recentActivityId()
{
    static const QString id = QStringLiteral("recent-activity");
    return id;
}

// Serves columns and sections alike, so a priority has the same id wherever it appears: 2 gives
// "priority-2".
QString priorityId(int priority)
{
    return QStringLiteral("priority-") + QString::number(priority);
}

QString priorityTitle(int priority)
{
    return QStringLiteral("Priority ") + QString::number(priority);
}

// The organizer sorts and buckets pointers into the caller's list and copies
// each task once, into the entry that shows it: copying a summary costs a
// dozen shared strings, ten thousand times per rebuild.
using TaskRefs = std::vector<const ConversationSummary*>;

// What the display order compares of a task, taken once per task.
struct OrderKey {
    bool pinned;
    // Equals lastActivity unless the done timestamp was asked for; only then does the comparison
    // of lastActivity add anything.
    qint64 key;
    qint64 lastActivity;
    qint64 priority;
    qint64 updatedAt;
    qint64 createdAt;
    const ConversationSummary* task;
};

// The task pointer is kept in the key for the last tie-breaks and for writing the sorted result
// back, so the task must outlive the key.
OrderKey orderKeyOf(const ConversationSummary* c, bool byDoneTimestamp)
{
    const qint64 last = ConversationKanbanOrganizer::effectiveLastActivity(*c);
    return {c->pinned, byDoneTimestamp ? ConversationKanbanOrganizer::doneTimestamp(*c) : last, last,
            c->priority, c->updatedAt, c->createdAt, c};
}

// The display order of a section or day group (the key is the done
// timestamp inside day groups, else the effective last activity).
bool showsBefore(const OrderKey& a, const OrderKey& b)
{
    // Pinned wins over every timestamp: a pinned task from last month still comes before an
    // unpinned one from today.
    if (a.pinned != b.pinned) return a.pinned;
    // Larger values come first from here down to createdAt, so newer and higher-priority tasks
    // lead; the title and id below run ascending.
    if (a.key != b.key) return a.key > b.key;
    if (a.lastActivity != b.lastActivity) return a.lastActivity > b.lastActivity;
    if (a.priority != b.priority) return a.priority > b.priority;
    if (a.updatedAt != b.updatedAt) return a.updatedAt > b.updatedAt;
    if (a.createdAt != b.createdAt) return a.createdAt > b.createdAt;
    // Ties this deep are rare: the lower-cased titles are made only for them.
    const int t = QString::compare(a.task->explicitTitleOrFallback().toLower(),
                                   b.task->explicitTitleOrFallback().toLower(), Qt::CaseSensitive);
    if (t != 0) return t < 0;
    // The id makes the order total as long as ids are distinct. Without it, tasks equal in all
    // else could change places from one sort to the next.
    return QString::compare(a.task->id, b.task->id, Qt::CaseSensitive) < 0;
}

// Sorts in place by way of a key array, so the timestamps are worked out once per task and not at
// every comparison.
void sortRefsForDisplay(TaskRefs& conversations, bool byDoneTimestamp)
{
    std::vector<OrderKey> keys;
    keys.reserve(conversations.size());
    for (const ConversationSummary* c : conversations) {
        keys.push_back(orderKeyOf(c, byDoneTimestamp));
    }
    std::sort(keys.begin(), keys.end(), showsBefore);
    for (size_t i = 0; i < keys.size(); ++i) {
        conversations[i] = keys[i].task;
    }
}

// "Mar 5, 2026" (English, whatever the locale).
QString dayLabelOf(const QDate& date)
{
    // Indexed by month minus one, March being months[2]. The date must be valid, since QDate gives
    // month 0 for an invalid one.
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return QStringLiteral("%1 %2, %3")
        .arg(QLatin1String(months[date.month() - 1]))
        .arg(date.day())
        .arg(date.year());
}

// The finished tasks, already in the day groups' order, as runs of one local day.
std::vector<ConversationKanbanDayGroupLayout> doneDayGroups(const std::vector<ConversationSummary>& conversations,
                                                            const std::vector<int>& sorted,
                                                            ConversationKanbanLocalDays& days)
{
    std::vector<ConversationKanbanDayGroupLayout> groups;
    // The group being filled; it is the open one while it has tasks, and an empty one means none
    // is open.
    ConversationKanbanDayGroupLayout group;
    // The open group's local day as instants [dayStart, dayEnd).
    qint64 dayStart = 0;
    qint64 dayEnd = 0;
    // The reset after the move matters: a moved-from group has no promised content, while the loop
    // relies on an empty task list to see that nothing is open.
    const auto close = [&] {
        if (!group.tasks.empty()) {
            groups.push_back(std::move(group));
            group = {};
        }
    };
    for (const int i : sorted) {
        const ConversationSummary& task = conversations[size_t(i)];
        const qint64 done = ConversationKanbanOrganizer::doneTimestamp(task);
        // Most neighbours share a day, so the bounds of the open group spare them the lookup. The
        // end is exclusive: a task finished exactly at the next midnight leaves the group.
        if (group.tasks.empty() || done < dayStart || done >= dayEnd) {
            ConversationKanbanLocalDays::Day day = days.dayOf(done);
            // The key decides, not the bounds: an instant outside [dayStart, dayEnd) whose day has
            // the same key stays in the open group, as can happen when a day does not hold its own
            // instant.
            if (!group.tasks.empty() && day.key != group.dayKey) {
                close();
            }
            if (group.tasks.empty()) {
                group.dayKey = std::move(day.key);
                group.dayLabel = std::move(day.label);
                dayStart = day.start;
                dayEnd = day.end;
            }
        }
        group.tasks.push_back(i);
    }
    // The loop closes a group only when another day follows, so the last one is still open here.
    // With no tasks this adds nothing.
    close();
    return groups;
}

struct SectionSlot {
    QString id;
    QString title;
    std::vector<int> tasks;  // indexes into the list, in display order once placed
};

// A column while it is being filled; its strings are moved into the layout at the end.
struct ColumnSlot {
    QString id;
    QString title;
    // Raised when a task is assigned, before it is placed in a section.
    int count = 0;
    std::vector<SectionSlot> sections;
    // Sections of statuses outside the five, by code (priority columns).
    QHash<QString, int> unknownSections;
};

}  // namespace

QString conversationKanbanGroupingModeName(ConversationKanbanGroupingMode mode)
{
    return mode == ConversationKanbanGroupingMode::priority ? QStringLiteral("priority") : QStringLiteral("status");
}

QString conversationKanbanOrderModeName(ConversationKanbanOrderMode mode)
{
    return mode == ConversationKanbanOrderMode::secondaryGrouping ? QStringLiteral("secondaryGrouping")
                                                                  : QStringLiteral("recentActivity");
}

// Compares against the names the forward function gives, so the two directions cannot drift apart.
// The match is exact, case included: "Priority" gives nullopt. A new mode has to be added to the
// list in the loop to be found.
std::optional<ConversationKanbanGroupingMode> conversationKanbanGroupingModeNamed(const QString& name)
{
    for (auto mode : {ConversationKanbanGroupingMode::status, ConversationKanbanGroupingMode::priority}) {
        if (name == conversationKanbanGroupingModeName(mode)) {
            return mode;
        }
    }
    return std::nullopt;
}

std::optional<ConversationKanbanOrderMode> conversationKanbanOrderModeNamed(const QString& name)
{
    for (auto mode : {ConversationKanbanOrderMode::secondaryGrouping, ConversationKanbanOrderMode::recentActivity}) {
        if (name == conversationKanbanOrderModeName(mode)) {
            return mode;
        }
    }
    return std::nullopt;
}

// Secondary grouping is labelled by the dimension the columns do not use: status columns are
// divided by priority, priority columns by status.
QString conversationKanbanOrderModeLabel(ConversationKanbanOrderMode order, ConversationKanbanGroupingMode grouping)
{
    if (order == ConversationKanbanOrderMode::recentActivity) {
        return QStringLiteral("Recent activity");
    }
    return grouping == ConversationKanbanGroupingMode::status ? QStringLiteral("Priority") : QStringLiteral("Status");
}

ConversationKanbanSectionData::ConversationKanbanSectionData(QString id_, QString title_,
                                                             std::vector<ConversationKanbanSectionEntryData> entries_)
    : id(std::move(id_)), title(std::move(title_)), entries(std::move(entries_))
{
    // Reads the member, since the parameter entries_ has already been moved from.
    for (const auto& entry : entries) {
        const auto* group = std::get_if<ConversationKanbanDateGroupEntryData>(&entry);
        // A day group counts as its tasks, not as one entry: two single tasks and a group of three
        // add 5.
        count += group ? int(group->conversations.size()) : 1;
    }
}

// Cached days are stored as instants, which hold only for the zone they were computed in. Call
// this before a round of dayOf(), which does not check the zone itself.
void ConversationKanbanLocalDays::followTimeZone()
{
    const QByteArray zone = QTimeZone::systemTimeZoneId();
    if (zone != zone_) {
        days_.clear();
        zone_ = zone;
    }
}

// Keeps days_ ascending by start, which the binary search needs. Example with days [100, 200) and
// [300, 400): for 150 the search stops at the second day and the one before it ends at 200, a hit;
// for 250 that same end is too early, so the day is computed.
ConversationKanbanLocalDays::Day ConversationKanbanLocalDays::dayOf(qint64 ms)
{
    // The first day starting after ms; the one before it may hold ms.
    auto after = std::upper_bound(days_.begin(), days_.end(), ms, [](qint64 t, const Day& d) { return t < d.start; });
    if (after != days_.begin() && ms < std::prev(after)->end) {
        return *std::prev(after);
    }
    const QDate date = localCalendarDate(ms);
    // The end is the start of the next date, not the start plus 24 hours, because a day with a
    // clock change is shorter or longer.
    Day day{date.startOfDay().toMSecsSinceEpoch(), date.addDays(1).startOfDay().toMSecsSinceEpoch(),
            calendarDayKey(date), dayLabelOf(date)};
    // A day that does not hold its own instant (a zone's odd hour) is not kept.
    if (day.start <= ms && ms < day.end) {
        // The search position is the sorted place for the new day, so inserting there keeps the
        // order without another sort.
        days_.insert(after, day);
    }
    return day;
}

// Zero or a negative lastActivityAt counts as not set and gives way to updatedAt.
qint64 ConversationKanbanOrganizer::effectiveLastActivity(const ConversationSummary& c)
{
    return c.lastActivityAt > 0 ? c.lastActivityAt : c.updatedAt;
}

// A completion time that is present wins whatever its value; a finished task without one is dated
// by its last activity.
qint64 ConversationKanbanOrganizer::doneTimestamp(const ConversationSummary& c)
{
    return c.completedAt ? *c.completedAt : effectiveLastActivity(c);
}

// Works out the date in local time directly, without the cache of local days.
QString ConversationKanbanOrganizer::dayLabel(qint64 ms)
{
    return dayLabelOf(QDateTime::fromMSecsSinceEpoch(ms).date());
}

// Sorts just the given positions, each of which must lie within the list, and returns them in the
// vector that came in.
std::vector<int> ConversationKanbanOrganizer::displayOrder(const std::vector<ConversationSummary>& conversations,
                                                           std::vector<int> indexes, bool byDoneTimestamp)
{
    TaskRefs refs;
    refs.reserve(indexes.size());
    for (const int i : indexes) {
        refs.push_back(&conversations[size_t(i)]);
    }
    sortRefsForDisplay(refs, byDoneTimestamp);
    for (size_t i = 0; i < refs.size(); ++i) {
        // The pointers all lead into the list's one array, so the distance from its start is the
        // position again.
        indexes[i] = int(refs[i] - conversations.data());
    }
    return indexes;
}

// Needs ordered to be sorted already under the same byDoneTimestamp, while others may come in any
// order. No position should be in both, or it appears twice. Keys 9, 5, 1 merged with 3, 7 first
// sort the latter to 7, 3 and then give 9, 7, 5, 3, 1.
std::vector<int> ConversationKanbanOrganizer::mergeDisplayOrder(const std::vector<ConversationSummary>& conversations,
                                                                std::vector<int> ordered, std::vector<int> others,
                                                                bool byDoneTimestamp)
{
    others = displayOrder(conversations, std::move(others), byDoneTimestamp);
    // Keys are made afresh for each comparison here, so no key array is built for the long,
    // already sorted side.
    const auto keyOf = [&](int i) { return orderKeyOf(&conversations[size_t(i)], byDoneTimestamp); };
    std::vector<int> merged;
    merged.reserve(ordered.size() + others.size());
    size_t a = 0;
    size_t b = 0;
    while (a < ordered.size() && b < others.size()) {
        if (showsBefore(keyOf(others[b]), keyOf(ordered[a]))) {
            merged.push_back(others[b++]);
        } else {
            merged.push_back(ordered[a++]);
        }
    }
    // At most one of these two tails has anything left, and it all belongs after what was merged.
    merged.insert(merged.end(), ordered.begin() + qsizetype(a), ordered.end());
    merged.insert(merged.end(), others.begin() + qsizetype(b), others.end());
    return merged;
}

ConversationKanbanBoardData ConversationKanbanOrganizer::build(const std::vector<ConversationSummary>& conversations,
                                                               ConversationKanbanGroupingMode grouping,
                                                               ConversationKanbanOrderMode order)
{
    // The temporary index lives until the inner call returns, which is enough, as the board holds
    // copies of the tasks. The null pointer means no task is left out.
    return build(conversations, ConversationKanbanTaskIndex(conversations), nullptr, grouping, order);
}

ConversationKanbanBoardData ConversationKanbanOrganizer::build(const std::vector<ConversationSummary>& conversations,
                                                               const ConversationKanbanTaskIndex& index,
                                                               const std::vector<char>* included,
                                                               ConversationKanbanGroupingMode grouping,
                                                               ConversationKanbanOrderMode order)
{
    const ConversationKanbanBoardLayout places = layout(conversations, index, included, grouping, order);
    ConversationKanbanBoardData board;
    board.showsSecondaryGrouping = places.showsSecondaryGrouping;
    board.totalCount = places.totalCount;
    board.columns.reserve(places.columns.size());
    for (const auto& column : places.columns) {
        board.columns.push_back(columnData(conversations, column));
    }
    return board;
}

// Makes one column at a time from its positions, so the list must be the one the layout was made
// from. Single tasks go ahead of day groups; a section from layout() has only one of the two
// kinds.
ConversationKanbanColumnData ConversationKanbanOrganizer::columnData(const std::vector<ConversationSummary>& conversations,
                                                                     const ConversationKanbanColumnLayout& column)
{
    ConversationKanbanColumnData data{column.id, column.title, column.count, {}};
    data.sections.reserve(column.sections.size());
    for (const auto& section : column.sections) {
        std::vector<ConversationKanbanSectionEntryData> entries;
        entries.reserve(section.tasks.size() + section.dayGroups.size());
        for (const int i : section.tasks) {
            entries.emplace_back(conversations[size_t(i)]);
        }
        for (const auto& group : section.dayGroups) {
            ConversationKanbanDateGroupEntryData entry{group.dayKey, group.dayLabel, {}};
            entry.conversations.reserve(group.tasks.size());
            for (const int i : group.tasks) {
                entry.conversations.push_back(conversations[size_t(i)]);
            }
            entries.emplace_back(std::move(entry));
        }
        // The section's constructor does the counting, so the entries must be complete before they
        // are handed over.
        data.sections.emplace_back(section.id, section.title, std::move(entries));
    }
    return data;
}

ConversationKanbanBoardLayout ConversationKanbanOrganizer::layout(const std::vector<ConversationSummary>& conversations,
                                                                  ConversationKanbanGroupingMode grouping,
                                                                  ConversationKanbanOrderMode order)
{
    return layout(conversations, ConversationKanbanTaskIndex(conversations), nullptr, grouping, order);
}

// The index must be made from this very list, and included, when not null, needs one flag per
// task. Known columns and sections appear even when empty; those for other statuses appear only
// when an included task needs them.
ConversationKanbanBoardLayout ConversationKanbanOrganizer::layout(const std::vector<ConversationSummary>& conversations,
                                                                  const ConversationKanbanTaskIndex& index,
                                                                  const std::vector<char>* included,
                                                                  ConversationKanbanGroupingMode grouping,
                                                                  ConversationKanbanOrderMode order)
{
    using P = ConversationPriority;
    ConversationKanbanBoardLayout board;
    const bool secondary = order == ConversationKanbanOrderMode::secondaryGrouping;
    const bool byStatus = grouping == ConversationKanbanGroupingMode::status;
    // Only the DONE column of status columns in recent-activity order groups by day.
    const bool doneDays = byStatus && !secondary;
    // Usable as a column number because status columns are created in this same canonical order.
    const int doneColumn = DialogStatus::canonicalOrder().indexOf(DialogStatus::done.toString());
    board.showsSecondaryGrouping = secondary;

    // Builds a new set for each column. The positions matter: the assignment below computes a
    // section's number from the priority or status slot without searching.
    const auto fixedSections = [&] {
        std::vector<SectionSlot> sections;
        if (!secondary) {
            sections.push_back({recentActivityId(), QStringLiteral("Recent activity"), {}});
        } else if (byStatus) {
            for (int priority = P::maximum; priority >= P::minimum; --priority) {
                sections.push_back({priorityId(priority), priorityTitle(priority), {}});
            }
        } else {
            for (const QString& status : DialogStatus::canonicalOrder()) {
                sections.push_back({status, DialogStatus::displayLabel(status), {}});
            }
        }
        return sections;
    };
    std::vector<ColumnSlot> columns;
    if (byStatus) {
        for (const QString& status : DialogStatus::canonicalOrder()) {
            columns.push_back({status, DialogStatus::displayLabel(status), 0, fixedSections(), {}});
        }
    } else {
        for (int priority = P::maximum; priority >= P::minimum; --priority) {
            columns.push_back({priorityId(priority), priorityTitle(priority), 0, fixedSections(), {}});
        }
    }

    // Columns and sections in input order, so that codes outside the five
    // come in the order they are first met.
    const size_t n = conversations.size();
    // -1 stays for tasks that are filtered out, which is how the later walks know to pass over
    // them.
    std::vector<int> columnOf(n, -1);
    std::vector<int> sectionOf(n, 0);
    QHash<QString, int> unknownColumns;
    for (size_t i = 0; i < n; ++i) {
        if (included && !(*included)[i]) {
            continue;
        }
        const ConversationSummary& c = conversations[i];
        const int slot = index.statusSlot(i);
        // Mirrors the descending loops above: the maximum priority gives 0, the next lower one 1.
        // It serves as column or section number depending on the grouping.
        const int byPriority = P::maximum - P::normalize(c.priority);
        int column = byPriority;
        if (byStatus) {
            column = slot;
            if (slot < 0) {
                auto found = unknownColumns.constFind(c.status);
                if (found == unknownColumns.constEnd()) {
                    // The size before the push is the number the new column will have, so the
                    // insert must come first.
                    found = unknownColumns.insert(c.status, int(columns.size()));
                    columns.push_back({c.status, DialogStatus::displayLabel(c.status), 0, fixedSections(), {}});
                }
                column = *found;
            }
        }
        // Taken only now because adding a column can move the whole vector and leave an earlier
        // reference dangling.
        ColumnSlot& target = columns[size_t(column)];
        int section = 0;
        if (secondary && byStatus) {
            section = byPriority;
        } else if (secondary) {
            section = slot;
            if (slot < 0) {
                // Looked up per column, so the same status code may have different section numbers
                // in two priority columns.
                auto found = target.unknownSections.constFind(c.status);
                if (found == target.unknownSections.constEnd()) {
                    found = target.unknownSections.insert(c.status, int(target.sections.size()));
                    target.sections.push_back({c.status, DialogStatus::displayLabel(c.status), {}});
                }
                section = *found;
            }
        }
        columnOf[i] = column;
        sectionOf[i] = section;
        ++target.count;
        ++board.totalCount;
    }
    // Walking the prepared orders leaves every section sorted.
    for (const int i : index.activityOrder()) {
        const int column = columnOf[size_t(i)];
        // The done column is left out when it groups by day, since it needs the done-timestamp
        // order; filling it here too would list its tasks twice.
        if (column >= 0 && !(doneDays && column == doneColumn)) {
            columns[size_t(column)].sections[size_t(sectionOf[size_t(i)])].tasks.push_back(i);
        }
    }
    if (doneDays) {
        for (const int i : index.doneOrder()) {
            if (columnOf[size_t(i)] == doneColumn) {
                // Day grouping happens only in recent-activity order, where a column has a single
                // section, number 0.
                columns[size_t(doneColumn)].sections[0].tasks.push_back(i);
            }
        }
    }

    board.columns.reserve(columns.size());
    for (size_t c = 0; c < columns.size(); ++c) {
        ColumnSlot& slot = columns[c];
        ConversationKanbanColumnLayout column{std::move(slot.id), std::move(slot.title), slot.count, {}};
        column.sections.reserve(slot.sections.size());
        for (SectionSlot& section : slot.sections) {
            // The count is read from the task list before that list may be moved away below, and
            // it covers tasks that end up in day groups.
            ConversationKanbanSectionLayout placed{std::move(section.id), std::move(section.title),
                                                   int(section.tasks.size()), {}, {}};
            if (doneDays && int(c) == doneColumn) {
                ConversationKanbanLocalDays& days = index.localDays();
                // Must precede the grouping, or days cached under an earlier zone would split the
                // tasks at the wrong midnights. The cache changes although the index is const, and
                // indexes made from one another share it, so such layouts must not run at the same
                // time.
                days.followTimeZone();
                placed.dayGroups = doneDayGroups(conversations, section.tasks, days);
            } else {
                // A section without day groups takes over the sorted positions as they are; one
                // with them leaves tasks empty.
                placed.tasks = std::move(section.tasks);
            }
            column.sections.push_back(std::move(placed));
        }
        board.columns.push_back(std::move(column));
    }
    return board;
}

}  // namespace corvane
