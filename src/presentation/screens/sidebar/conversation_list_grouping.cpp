#include "presentation/screens/sidebar/conversation_list_grouping.h"

#include "core/utils/time_utils.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QSet>

#include <algorithm>
#include <utility>
#include <array>

namespace corvane {

namespace {

bool isConflictCopy(const ConversationListOrderRecord& record)
{
    return record.conflictGroupId.has_value() || record.conflictOriginConversationId.has_value();
}

QString packKey(const ConversationListOrderRecord& record)
{
    return record.conflictGroupId.value_or(record.id);
}

qint64 copyTime(const ConversationListOrderRecord& record)
{
    return record.conflictCreatedAt.value_or(record.createdAt);
}

const QString kDone = QStringLiteral("DONE");

}  // namespace

QString ConversationListEntry::key(int index) const
{
    switch (kind) {
    case Kind::task:
        return QStringLiteral("task:") + conversationId;
    case Kind::statusSeparator:
        return QStringLiteral("status:") + status;
    case Kind::doneDaySeparator:
        return QStringLiteral("day:") + dayKey;
    case Kind::prioritySeparator:
        break;
    }
    return QStringLiteral("priority:") + QString::number(index);
}

ConversationListEntry ConversationListEntry::task(const QString& id, std::optional<QString> scopeStatus)
{
    ConversationListEntry e;
    e.kind = Kind::task;
    e.conversationId = id;
    e.scopeStatus = std::move(scopeStatus);
    return e;
}

ConversationListEntry ConversationListEntry::statusSeparator(const QString& status, int count, bool collapsed)
{
    ConversationListEntry e;
    e.kind = Kind::statusSeparator;
    e.status = status;
    e.count = count;
    e.collapsed = collapsed;
    return e;
}

ConversationListEntry ConversationListEntry::prioritySeparator(qint64 priority)
{
    ConversationListEntry e;
    e.kind = Kind::prioritySeparator;
    e.priority = priority;
    return e;
}

ConversationListEntry ConversationListEntry::doneDaySeparator(const QString& dayKey, const QString& label, int count,
                                                              bool collapsed)
{
    ConversationListEntry e;
    e.kind = Kind::doneDaySeparator;
    e.dayKey = dayKey;
    e.label = label;
    e.count = count;
    e.collapsed = collapsed;
    return e;
}

ConversationRecords projectSidebarConversationListOrderRecords(const ConversationRecords& records)
{
    ConversationRecords projected;
    projected.reserve(records.size());
    for (const ConversationListOrderRecord& record : records) {
        ConversationListOrderRecord copy = record;
        copy.taskNotes.clear();
        copy.previewText = record.previewText.isEmpty() ? QString() : QStringLiteral("preview");
        copy.openDialogCount = 0;
        copy.dialogCount = 0;
        projected.push_back(std::move(copy));
    }
    return projected;
}

bool conversationListOrderRecordListsEqual(const ConversationRecords& a, const ConversationRecords& b)
{
    return &a == &b || a == b;
}

qint64 effectiveActivityTime(const ConversationListOrderRecord& record)
{
    return record.lastActivityAt >= 1 ? record.lastActivityAt : record.updatedAt;
}

qint64 doneTime(const ConversationListOrderRecord& record)
{
    return record.completedAt.value_or(effectiveActivityTime(record));
}

QString doneDayLabel(qint64 ms)
{
    static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate date = QDateTime::fromMSecsSinceEpoch(ms).date();
    return QLatin1String(kMonths[size_t(date.month() - 1)]) + QLatin1Char(' ') + QString::number(date.day())
         + QStringLiteral(", ") + QString::number(date.year());
}

bool sortConversationPackMembers(const ConversationListOrderRecord& a, const ConversationListOrderRecord& b)
{
    const bool aPrimary = !isConflictCopy(a);
    if (aPrimary != !isConflictCopy(b)) {
        return aPrimary;
    }
    if (copyTime(a) != copyTime(b)) {
        return copyTime(a) < copyTime(b);
    }
    if (a.createdAt != b.createdAt) {
        return a.createdAt < b.createdAt;
    }
    return a.id < b.id;
}

ConversationRecords orderConversationPacks(const ConversationRecords& records,
                                           const ConversationPackComparator& lessThan)
{
    std::vector<ConversationPackOrder> packs;
    QHash<QString, size_t> indexByKey;
    indexByKey.reserve(qsizetype(records.size()));
    for (size_t i = 0; i < records.size(); ++i) {
        const ConversationListOrderRecord& record = records[i];
        const QString key = packKey(record);
        auto found = indexByKey.constFind(key);
        size_t at = 0;
        if (found == indexByKey.constEnd()) {
            at = packs.size();
            indexByKey.insert(key, at);
            ConversationPackOrder pack;
            pack.packKey = key;
            pack.firstIndex = int(i);
            pack.lowestTitle = record.derivedTitle.toLower();
            packs.push_back(std::move(pack));
        } else {
            at = found.value();
        }
        ConversationPackOrder& pack = packs[at];
        pack.anyPinned = pack.anyPinned || record.pinned;
        pack.latestActivity = std::max(pack.latestActivity, effectiveActivityTime(record));
        if (!pack.members.empty()) {
            pack.lowestTitle = std::min(pack.lowestTitle, record.derivedTitle.toLower());
        }
        pack.members.push_back(record);
    }
    std::stable_sort(packs.begin(), packs.end(), lessThan);
    ConversationRecords result;
    result.reserve(records.size());
    for (ConversationPackOrder& pack : packs) {
        if (pack.members.size() > 1) {
            std::sort(pack.members.begin(), pack.members.end(), sortConversationPackMembers);
        }
        for (ConversationListOrderRecord& member : pack.members) {
            result.push_back(std::move(member));
        }
    }
    return result;
}

ConversationRecords orderConversationsClassic(const ConversationRecords& records)
{
    return orderConversationPacks(records, [](const ConversationPackOrder& a, const ConversationPackOrder& b) {
        if (a.anyPinned != b.anyPinned) {
            return a.anyPinned;
        }
        if (a.latestActivity != b.latestActivity) {
            return a.latestActivity > b.latestActivity;
        }
        if (a.lowestTitle != b.lowestTitle) {
            return a.lowestTitle < b.lowestTitle;
        }
        return a.packKey < b.packKey;
    });
}

ConversationRecords orderConversationsByRepository(const ConversationRecords& records)
{
    return orderConversationPacks(records, [](const ConversationPackOrder& a, const ConversationPackOrder& b) {
        return a.firstIndex < b.firstIndex;
    });
}

ConversationEntries buildFlatEntries(const ConversationRecords& records)
{
    ConversationEntries entries;
    entries.reserve(records.size());
    for (const ConversationListOrderRecord& record : records) {
        entries.push_back(ConversationListEntry::task(record.id));
    }
    return entries;
}

ConversationEntries buildPriorityEntries(const ConversationRecords& records, bool showSeparators)
{
    ConversationEntries entries;
    entries.reserve(records.size());
    std::optional<qint64> previous;
    for (const ConversationListOrderRecord& record : records) {
        if (showSeparators && previous != record.priority) {
            entries.push_back(ConversationListEntry::prioritySeparator(record.priority));
        }
        previous = record.priority;
        entries.push_back(ConversationListEntry::task(record.id));
    }
    return entries;
}

ConversationEntries scopeEntriesToStatus(ConversationEntries entries, const QString& status)
{
    for (ConversationListEntry& entry : entries) {
        if (entry.kind == ConversationListEntry::Kind::task) {
            entry.scopeStatus = status;
        }
    }
    return entries;
}

ConversationEntries buildStatusEntries(const ConversationRecords& records, const StatusGroupingOptions& options)
{
    static const QStringList kOrder = {QStringLiteral("EXECUTING"), QStringLiteral("OPEN"), QStringLiteral("DRAFT"),
                                       kDone, QStringLiteral("REJECTED")};
    QStringList metOrder;
    QHash<QString, ConversationRecords> buckets;
    for (const ConversationListOrderRecord& record : records) {
        auto it = buckets.find(record.status);
        if (it == buckets.end()) {
            metOrder.append(record.status);
            it = buckets.insert(record.status, {});
        }
        it->push_back(record);
    }
    QStringList groupOrder;
    for (const QString& status : kOrder) {
        if (buckets.contains(status)) {
            groupOrder.append(status);
        }
    }
    for (const QString& status : std::as_const(metOrder)) {
        if (!kOrder.contains(status)) {
            groupOrder.append(status);
        }
    }
    ConversationEntries entries;
    entries.reserve(records.size() + size_t(groupOrder.size()));
    for (const QString& status : std::as_const(groupOrder)) {
        const ConversationRecords& bucket = buckets[status];
        const ConversationGrouping& members = status == kDone && options.done ? options.done : options.inner;
        if (options.showSeparators) {
            const bool collapsed = options.collapsedStatuses.contains(status);
            entries.push_back(ConversationListEntry::statusSeparator(status, int(bucket.size()), collapsed));
            if (collapsed) {
                continue;
            }
        }
        for (ConversationListEntry& entry : scopeEntriesToStatus(members(bucket), status)) {
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

bool compareByDoneTimestamp(const ConversationListOrderRecord& a, const ConversationListOrderRecord& b)
{
    if (doneTime(a) != doneTime(b)) {
        return doneTime(a) > doneTime(b);
    }
    if (effectiveActivityTime(a) != effectiveActivityTime(b)) {
        return effectiveActivityTime(a) > effectiveActivityTime(b);
    }
    const QString aTitle = a.derivedTitle.toLower();
    const QString bTitle = b.derivedTitle.toLower();
    if (aTitle != bTitle) {
        return aTitle < bTitle;
    }
    return a.id < b.id;
}

ConversationEntries buildDoneDayEntries(const ConversationRecords& records, const ConversationGrouping& inner,
                                        const QStringList& collapsedDayKeys)
{
    ConversationRecords sorted = records;
    std::stable_sort(sorted.begin(), sorted.end(), compareByDoneTimestamp);
    ConversationEntries entries;
    ConversationRecords bucket;
    QString bucketKey;
    QString bucketLabel;
    auto flush = [&] {
        if (bucket.empty()) {
            return;
        }
        const bool collapsed = collapsedDayKeys.contains(bucketKey);
        entries.push_back(ConversationListEntry::doneDaySeparator(bucketKey, bucketLabel, int(bucket.size()), collapsed));
        if (!collapsed) {
            for (ConversationListEntry& entry : inner(bucket)) {
                entries.push_back(std::move(entry));
            }
        }
        bucket.clear();
    };
    for (const ConversationListOrderRecord& record : sorted) {
        const qint64 at = doneTime(record);
        const QString key = calendarDayKey(at);
        if (!bucket.empty() && key != bucketKey) {
            flush();
        }
        if (bucket.empty()) {
            bucketKey = key;
            bucketLabel = doneDayLabel(at);
        }
        bucket.push_back(record);
    }
    flush();
    return entries;
}

ConversationEntries buildPinnedEntries(const ConversationRecords& records, const ConversationGrouping& pinned,
                                       const StatusGroupingOptions& status)
{
    ConversationRecords pinnedRecords;
    ConversationRecords rest;
    for (const ConversationListOrderRecord& record : records) {
        (record.pinned ? pinnedRecords : rest).push_back(record);
    }
    ConversationEntries entries = pinned(pinnedRecords);
    for (ConversationListEntry& entry : buildStatusEntries(rest, status)) {
        entries.push_back(std::move(entry));
    }
    return entries;
}

ConversationRecords orderConversations(const ConversationRecords& records, const ConversationListMode& mode)
{
    return mode.priorityGrouping ? orderConversationsByRepository(records) : orderConversationsClassic(records);
}

ConversationEntries buildConversationListEntries(const ConversationRecords& ordered, const ConversationListMode& mode)
{
    if (!mode.statusGrouping) {
        return mode.priorityGrouping ? buildPriorityEntries(ordered, mode.showPrioritySeparators)
                                     : buildFlatEntries(ordered);
    }
    if (mode.priorityGrouping) {
        const ConversationGrouping unseparated = [](const ConversationRecords& r) {
            return buildPriorityEntries(r, false);
        };
        return buildPinnedEntries(ordered, unseparated,
                                  StatusGroupingOptions{.inner = unseparated,
                                                        .done = {},
                                                        .collapsedStatuses = mode.collapsedStatuses,
                                                        .showSeparators = mode.showStatusSeparators});
    }
    const QStringList collapsedDays = mode.collapsedDoneDayKeys;
    const ConversationGrouping doneDays = [collapsedDays](const ConversationRecords& r) {
        return buildDoneDayEntries(r, buildFlatEntries, collapsedDays);
    };
    return buildPinnedEntries(ordered, buildFlatEntries,
                              StatusGroupingOptions{.inner = buildFlatEntries,
                                                    .done = doneDays,
                                                    .collapsedStatuses = mode.collapsedStatuses,
                                                    .showSeparators = mode.showStatusSeparators});
}

QStringList doneDayKeysForBulkMenu(const ConversationRecords& ordered, const ConversationListMode& mode)
{
    QStringList keys;
    if (!mode.statusGrouping || mode.priorityGrouping) {
        return keys;
    }
    QSet<QString> seen;
    for (const ConversationListOrderRecord& record : ordered) {
        if (record.pinned || record.status != kDone) {
            continue;
        }
        const QString key = calendarDayKey(doneTime(record));
        if (!seen.contains(key)) {
            seen.insert(key);
            keys.append(key);
        }
    }
    return keys;
}

}  // namespace corvane
