#include "presentation/kanban/conversation_kanban_organizer.h"

#include "core/conversation_priority.h"
#include "core/dialog_status.h"
#include "core/utils/time_utils.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>

#include <algorithm>

namespace corvane {

namespace {

const QString& recentActivityId()
{
    static const QString id = QStringLiteral("recent-activity");
    return id;
}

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

// Buckets by status: the five known codes always, then others as first met.
std::vector<std::pair<QString, TaskRefs>> bucketByStatus(const TaskRefs& conversations)
{
    std::vector<std::pair<QString, TaskRefs>> buckets;
    QHash<QString, size_t> index;
    for (const QString& status : DialogStatus::canonicalOrder()) {
        index.insert(status, buckets.size());
        buckets.push_back({status, {}});
    }
    for (const ConversationSummary* conversation : conversations) {
        auto found = index.constFind(conversation->status);
        if (found == index.constEnd()) {
            found = index.insert(conversation->status, buckets.size());
            buckets.push_back({conversation->status, {}});
        }
        buckets[*found].second.push_back(conversation);
    }
    return buckets;
}

// The display order of a section or day group (the key is the done
// timestamp inside day groups, else the effective last activity).
void sortRefsForDisplay(TaskRefs& conversations, bool byDoneTimestamp)
{
    struct Key {
        bool pinned;
        qint64 key;
        qint64 lastActivity;
        qint64 priority;
        qint64 updatedAt;
        qint64 createdAt;
        const ConversationSummary* task;
    };
    std::vector<Key> keys;
    keys.reserve(conversations.size());
    for (const ConversationSummary* c : conversations) {
        const qint64 last = ConversationKanbanOrganizer::effectiveLastActivity(*c);
        keys.push_back({c->pinned, byDoneTimestamp ? ConversationKanbanOrganizer::doneTimestamp(*c) : last, last,
                        c->priority, c->updatedAt, c->createdAt, c});
    }
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.pinned != b.pinned) return a.pinned;
        if (a.key != b.key) return a.key > b.key;
        if (a.lastActivity != b.lastActivity) return a.lastActivity > b.lastActivity;
        if (a.priority != b.priority) return a.priority > b.priority;
        if (a.updatedAt != b.updatedAt) return a.updatedAt > b.updatedAt;
        if (a.createdAt != b.createdAt) return a.createdAt > b.createdAt;
        // Ties this deep are rare: the lower-cased titles are made only for them.
        const int t = QString::compare(a.task->explicitTitleOrFallback().toLower(),
                                       b.task->explicitTitleOrFallback().toLower(), Qt::CaseSensitive);
        if (t != 0) return t < 0;
        return QString::compare(a.task->id, b.task->id, Qt::CaseSensitive) < 0;
    });
    for (size_t i = 0; i < keys.size(); ++i) {
        conversations[i] = keys[i].task;
    }
}

std::vector<ConversationKanbanSectionEntryData> taskEntries(TaskRefs conversations)
{
    sortRefsForDisplay(conversations, false);
    std::vector<ConversationKanbanSectionEntryData> entries;
    entries.reserve(conversations.size());
    for (const ConversationSummary* conversation : conversations) {
        entries.emplace_back(*conversation);
    }
    return entries;
}

std::vector<ConversationKanbanSectionData> prioritySections(const TaskRefs& bucket)
{
    std::vector<TaskRefs> byPriority(ConversationPriority::maximum + 1);
    for (const ConversationSummary* conversation : bucket) {
        byPriority[size_t(ConversationPriority::normalize(conversation->priority))].push_back(conversation);
    }
    std::vector<ConversationKanbanSectionData> sections;
    for (int priority = ConversationPriority::maximum; priority >= ConversationPriority::minimum; --priority) {
        sections.emplace_back(priorityId(priority), priorityTitle(priority),
                              taskEntries(std::move(byPriority[size_t(priority)])));
    }
    return sections;
}

std::vector<ConversationKanbanSectionData> statusSections(const TaskRefs& bucket)
{
    std::vector<ConversationKanbanSectionData> sections;
    for (auto& [status, tasks] : bucketByStatus(bucket)) {
        sections.emplace_back(status, DialogStatus::displayLabel(status), taskEntries(std::move(tasks)));
    }
    return sections;
}

ConversationKanbanSectionData doneDateSection(TaskRefs tasks)
{
    sortRefsForDisplay(tasks, true);
    std::vector<ConversationKanbanSectionEntryData> entries;
    ConversationKanbanDateGroupEntryData group;
    // The open group's local day as instants [dayStart, dayEnd): a task done
    // inside it needs no conversion to local time (each one reads the zone).
    qint64 dayStart = 0;
    qint64 dayEnd = 0;
    const auto close = [&] {
        if (!group.conversations.empty()) {
            entries.emplace_back(std::move(group));
            group = {};
        }
    };
    for (const ConversationSummary* task : tasks) {
        const qint64 done = ConversationKanbanOrganizer::doneTimestamp(*task);
        if (group.conversations.empty() || done < dayStart || done >= dayEnd) {
            const QString key = calendarDayKey(done);
            if (!group.conversations.empty() && key != group.dayKey) {
                close();
            }
            if (group.conversations.empty()) {
                group.dayKey = key;
                group.dayLabel = ConversationKanbanOrganizer::dayLabel(done);
                const QDate day = QDateTime::fromMSecsSinceEpoch(done, Qt::LocalTime).date();
                dayStart = day.startOfDay().toMSecsSinceEpoch();
                dayEnd = day.addDays(1).startOfDay().toMSecsSinceEpoch();
            }
        }
        group.conversations.push_back(*task);
    }
    close();
    return {recentActivityId(), QStringLiteral("Recent activity"), std::move(entries)};
}

ConversationKanbanSectionData recentActivitySection(TaskRefs tasks)
{
    return {recentActivityId(), QStringLiteral("Recent activity"), taskEntries(std::move(tasks))};
}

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
    for (const auto& entry : entries) {
        const auto* group = std::get_if<ConversationKanbanDateGroupEntryData>(&entry);
        count += group ? int(group->conversations.size()) : 1;
    }
}

qint64 ConversationKanbanOrganizer::effectiveLastActivity(const ConversationSummary& c)
{
    return c.lastActivityAt > 0 ? c.lastActivityAt : c.updatedAt;
}

qint64 ConversationKanbanOrganizer::doneTimestamp(const ConversationSummary& c)
{
    return c.completedAt ? *c.completedAt : effectiveLastActivity(c);
}

QString ConversationKanbanOrganizer::dayLabel(qint64 ms)
{
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate date = QDateTime::fromMSecsSinceEpoch(ms).date();
    return QStringLiteral("%1 %2, %3")
        .arg(QLatin1String(months[date.month() - 1]))
        .arg(date.day())
        .arg(date.year());
}

void ConversationKanbanOrganizer::sortForDisplay(std::vector<ConversationSummary>& conversations,
                                                 bool byDoneTimestamp)
{
    TaskRefs refs;
    refs.reserve(conversations.size());
    for (const ConversationSummary& c : conversations) {
        refs.push_back(&c);
    }
    sortRefsForDisplay(refs, byDoneTimestamp);
    std::vector<ConversationSummary> sorted;
    sorted.reserve(conversations.size());
    for (const ConversationSummary* c : refs) {
        sorted.push_back(std::move(conversations[size_t(c - conversations.data())]));
    }
    conversations = std::move(sorted);
}

ConversationKanbanBoardData ConversationKanbanOrganizer::build(const std::vector<ConversationSummary>& conversations,
                                                               ConversationKanbanGroupingMode grouping,
                                                               ConversationKanbanOrderMode order)
{
    ConversationKanbanBoardData board;
    board.showsSecondaryGrouping = order == ConversationKanbanOrderMode::secondaryGrouping;
    board.totalCount = int(conversations.size());
    TaskRefs all;
    all.reserve(conversations.size());
    for (const ConversationSummary& conversation : conversations) {
        all.push_back(&conversation);
    }
    if (grouping == ConversationKanbanGroupingMode::status) {
        for (auto& [status, bucket] : bucketByStatus(all)) {
            ConversationKanbanColumnData column{status, DialogStatus::displayLabel(status), int(bucket.size()), {}};
            if (board.showsSecondaryGrouping) {
                column.sections = prioritySections(bucket);
            } else if (status == DialogStatus::done) {
                column.sections.push_back(doneDateSection(std::move(bucket)));
            } else {
                column.sections.push_back(recentActivitySection(std::move(bucket)));
            }
            board.columns.push_back(std::move(column));
        }
        return board;
    }
    std::vector<TaskRefs> buckets(ConversationPriority::maximum + 1);
    for (const ConversationSummary* conversation : all) {
        buckets[size_t(ConversationPriority::normalize(conversation->priority))].push_back(conversation);
    }
    for (int priority = ConversationPriority::maximum; priority >= ConversationPriority::minimum; --priority) {
        TaskRefs& bucket = buckets[size_t(priority)];
        ConversationKanbanColumnData column{priorityId(priority), priorityTitle(priority), int(bucket.size()), {}};
        if (board.showsSecondaryGrouping) {
            column.sections = statusSections(bucket);
        } else {
            column.sections.push_back(recentActivitySection(std::move(bucket)));
        }
        board.columns.push_back(std::move(column));
    }
    return board;
}

}  // namespace corvane
