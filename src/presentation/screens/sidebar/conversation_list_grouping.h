// The sidebar's task list as pure functions of the watched records: the
// slimmed projection the list watches, conflict packs and the two orderings,
// and the groupings (flat, priority runs, status groups, done days, pinned
// tasks apart) that turn ordered records into the list's entries.
#pragma once

#include "domain/models/conversation_summary.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace corvane {

struct ConversationListEntry {
    enum class Kind { task, statusSeparator, prioritySeparator, doneDaySeparator };

    Kind kind = Kind::task;
    QString conversationId;              // task
    std::optional<QString> scopeStatus;  // task: the status group it stands in
    QString status;                      // status separator
    qint64 priority = 0;                 // priority separator
    QString dayKey;                      // done-day separator, YYYY-MM-DD
    QString label;                       // done-day separator, e.g. Mar 7, 2026
    int count = 0;                       // status and done-day separators
    bool collapsed = false;              // status and done-day separators

    bool isSeparator() const { return kind != Kind::task; }
    // Unique in one list: "task:<id>", "status:<s>", "day:<key>", "priority:<index>".
    QString key(int index) const;
    bool operator==(const ConversationListEntry&) const = default;

    static ConversationListEntry task(const QString& id, std::optional<QString> scopeStatus = std::nullopt);
    static ConversationListEntry statusSeparator(const QString& status, int count, bool collapsed);
    static ConversationListEntry prioritySeparator(qint64 priority);
    static ConversationListEntry doneDaySeparator(const QString& dayKey, const QString& label, int count,
                                                  bool collapsed);
};

using ConversationRecords = std::vector<ConversationListOrderRecord>;
using ConversationEntries = std::vector<ConversationListEntry>;

// --- the watched list ---------------------------------------------------------
// Notes and prompt counts emptied, the preview reduced to "preview" or "".
ConversationRecords projectSidebarConversationListOrderRecords(const ConversationRecords& records);
bool conversationListOrderRecordListsEqual(const ConversationRecords& a, const ConversationRecords& b);

// --- derived values -----------------------------------------------------------
qint64 effectiveActivityTime(const ConversationListOrderRecord& record);
// completedAt, else the effective activity time.
qint64 doneTime(const ConversationListOrderRecord& record);
// Local calendar day and its label with English month names ("Mar 7, 2026").
QString doneDayLabel(qint64 ms);

// --- ordering -----------------------------------------------------------------
struct ConversationPackOrder {
    QString packKey;
    int firstIndex = 0;
    ConversationRecords members;
    bool anyPinned = false;
    qint64 latestActivity = 0;
    QString lowestTitle;
};
using ConversationPackComparator = std::function<bool(const ConversationPackOrder&, const ConversationPackOrder&)>;

ConversationRecords orderConversationPacks(const ConversationRecords& records,
                                           const ConversationPackComparator& lessThan);
bool sortConversationPackMembers(const ConversationListOrderRecord& a, const ConversationListOrderRecord& b);
// Pinned packs first, latest activity, lowest title, pack key.
ConversationRecords orderConversationsClassic(const ConversationRecords& records);
// Packs in the order they arrive (the repository's), members re-sorted.
ConversationRecords orderConversationsByRepository(const ConversationRecords& records);

// --- grouping -----------------------------------------------------------------
using ConversationGrouping = std::function<ConversationEntries(const ConversationRecords&)>;

ConversationEntries buildFlatEntries(const ConversationRecords& records);
ConversationEntries buildPriorityEntries(const ConversationRecords& records, bool showSeparators);
struct StatusGroupingOptions {
    ConversationGrouping inner{};
    ConversationGrouping done{};  // none: the inner grouping for DONE too
    QStringList collapsedStatuses{};
    bool showSeparators = true;
};
ConversationEntries buildStatusEntries(const ConversationRecords& records, const StatusGroupingOptions& options);
ConversationEntries buildDoneDayEntries(const ConversationRecords& records, const ConversationGrouping& inner,
                                        const QStringList& collapsedDayKeys);
bool compareByDoneTimestamp(const ConversationListOrderRecord& a, const ConversationListOrderRecord& b);
ConversationEntries buildPinnedEntries(const ConversationRecords& records, const ConversationGrouping& pinned,
                                       const StatusGroupingOptions& status);
// Each task entry takes the group's status; separators pass unchanged.
ConversationEntries scopeEntriesToStatus(ConversationEntries entries, const QString& status);

// --- the list's build ---------------------------------------------------------
struct ConversationListMode {
    bool statusGrouping = false;
    bool priorityGrouping = false;
    QStringList collapsedStatuses{};
    QStringList collapsedDoneDayKeys{};
    bool showStatusSeparators = true;
    bool showPrioritySeparators = true;
};
// The ordering the mode uses (repository order with priority grouping).
ConversationRecords orderConversations(const ConversationRecords& records, const ConversationListMode& mode);
// The grouping the mode uses, over records already ordered.
ConversationEntries buildConversationListEntries(const ConversationRecords& ordered, const ConversationListMode& mode);
// The days of every unpinned DONE record (collapsed or not), for the bulk menu;
// empty unless status grouping is on and priority grouping off.
QStringList doneDayKeysForBulkMenu(const ConversationRecords& ordered, const ConversationListMode& mode);

}  // namespace corvane
