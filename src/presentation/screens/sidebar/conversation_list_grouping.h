// The sidebar's task list as pure functions of the watched records: the
// slimmed projection the list watches, conflict packs and the two orderings,
// and the groupings (flat, priority runs, status groups, done days, pinned
// tasks apart) that turn ordered records into the list's entries.
#pragma once

#include "domain/models/conversation_summary.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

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
    // Unique in one list: the task's key, "status:<s>", "day:<key>", "priority:<index>".
    QString key(int index) const;
    // A task's key: its id, or "task:<id>" when the id holds a colon.
    static QString taskKey(const QString& conversationId);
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
// The same in place, with the texts many records repeat (project ids,
// statuses) held once: what the sidebar's watch keeps, made on the worker.
ConversationRecords reduceSidebarConversationListOrderRecords(ConversationRecords records);
bool conversationListOrderRecordListsEqual(const ConversationRecords& a, const ConversationRecords& b);

// --- derived values -----------------------------------------------------------
qint64 effectiveActivityTime(const ConversationListOrderRecord& record);
// completedAt, else the effective activity time.
qint64 doneTime(const ConversationListOrderRecord& record);
// Local calendar day and its label with English month names ("Mar 7, 2026").
QString doneDayLabel(qint64 ms);

// --- ordering -----------------------------------------------------------------
// The list works on pointers into the records it holds: ordering and grouping
// 10,000 tasks copies none of them.
using ConversationRecordRefs = std::vector<const ConversationListOrderRecord*>;

bool sortConversationPackMembers(const ConversationListOrderRecord& a, const ConversationListOrderRecord& b);
// Packs (a task with its conflict copies, members adjacent, a copy after what
// it was forked from) in the classic order (pinned packs first, latest
// activity, lowest lower-cased title, pack key) or in the order they arrive
// (the repository's).
ConversationRecordRefs orderConversationsClassic(const ConversationRecordRefs& records);
ConversationRecordRefs orderConversationsByRepository(const ConversationRecordRefs& records);
ConversationRecords orderConversationsClassic(const ConversationRecords& records);
ConversationRecords orderConversationsByRepository(const ConversationRecords& records);

// --- grouping -----------------------------------------------------------------
bool compareByDoneTimestamp(const ConversationListOrderRecord& a, const ConversationListOrderRecord& b);

// Local calendar days of many instants: the local-time conversions run once
// per day met, later instants of that day are placed by its bounds.
class LocalCalendarDays {
public:
    struct Day {
        qint64 start = 0;  // the first instant of the day
        qint64 end = 0;    // the first instant of the next day
        QString key;       // YYYY-MM-DD
        QString label;     // Mar 7, 2026
    };
    const Day& dayOf(qint64 ms);

private:
    std::vector<Day> days_;  // by start
    size_t last_ = 0;
};

// --- the list's build ---------------------------------------------------------
struct ConversationListMode {
    bool statusGrouping = false;
    bool priorityGrouping = false;
    QStringList collapsedStatuses{};
    QStringList collapsedDoneDayKeys{};
    bool showStatusSeparators = true;
    bool showPrioritySeparators = true;

    bool operator==(const ConversationListMode&) const = default;
};
// The ordering the mode uses (repository order with priority grouping).
ConversationRecordRefs orderConversations(const ConversationRecordRefs& records, const ConversationListMode& mode);
ConversationRecords orderConversations(const ConversationRecords& records, const ConversationListMode& mode);
// The grouping the mode uses, over records already ordered; entryRecords,
// when given, receives each entry's record (none for a separator).
ConversationEntries buildConversationListEntries(const ConversationRecordRefs& ordered,
                                                 const ConversationListMode& mode, LocalCalendarDays& days,
                                                 ConversationRecordRefs* entryRecords = nullptr);
ConversationEntries buildConversationListEntries(const ConversationRecords& ordered, const ConversationListMode& mode);
// With status grouping the list is the pinned tasks, then one group per
// status: the known statuses in a fixed order, then any other in the order
// met. A status's place in that fixed order; -1 for another text.
int conversationStatusGroupRank(const QString& status);
// The entries of one such group (none: the pinned tasks) from its records in
// list order, appended as buildConversationListEntries makes them, so a list
// can make again only the groups a change touched.
void appendConversationListGroupEntries(const std::optional<QString>& status, const ConversationRecordRefs& members,
                                        const ConversationListMode& mode, LocalCalendarDays& days,
                                        ConversationEntries& entries, ConversationRecordRefs* entryRecords);
// The days of every unpinned DONE record (collapsed or not), for the bulk menu;
// empty unless status grouping is on and priority grouping off.
QStringList doneDayKeysForBulkMenu(const ConversationRecordRefs& ordered, const ConversationListMode& mode,
                                   LocalCalendarDays& days);
QStringList doneDayKeysForBulkMenu(const ConversationRecords& ordered, const ConversationListMode& mode);

// Pointers to each record, in order.
ConversationRecordRefs conversationRecordRefs(const ConversationRecords& records);

}  // namespace corvane
