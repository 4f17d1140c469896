/*
 * Orders sidebar tasks and turns the ordered list into rows: tasks and the separators between
 * them. Records that share a conflict group are gathered into packs that move as one, and the
 * packs are either ranked by pin, activity and title or kept in input order. The builder then
 * splits the ordered records by pin, status, priority run or done day, and writes the entries,
 * with a matching list of records when asked, through one sink. Ordering works on pointers, and
 * the overloads that take whole records copy at the end. A cache of local calendar days is handed
 * through a build to save repeated calendar work.
 */
#include "presentation/screens/sidebar/conversation_list_grouping.h"

#include "core/utils/time_utils.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QSet>

#include <algorithm>
#include <array>
#include <bitset>
#include <utility>

namespace corvane {

namespace {

// Either field marks a copy, but packKey looks at the group alone: a record with only an origin is
// a copy that is still keyed by its own id.
bool isConflictCopy(const ConversationListOrderRecord& record)
{
    return record.conflictGroupId.has_value() || record.conflictOriginConversationId.has_value();
}

// A copy's key is its group id and any other record's key is its own id, so a task joins the
// copies whose group id names it. Task "a" and a copy "b" of group "a" both have the key "a".
QString packKey(const ConversationListOrderRecord& record)
{
    return record.conflictGroupId.value_or(record.id);
}

// The same key by reference, which spares comparators a string per call; it is valid only as long
// as the record.
const QString& packKeyRef(const ConversationListOrderRecord& record)
{
    return record.conflictGroupId ? *record.conflictGroupId : record.id;
}

// A record without a conflict time falls back to its creation time, so all members of a pack
// compare on one scale.
qint64 copyTime(const ConversationListOrderRecord& record)
{
    return record.conflictCreatedAt.value_or(record.createdAt);
}

const QString kDone = QStringLiteral("DONE");

// The month names are fixed and do not follow the locale: 5 March 2024 gives "Mar 5, 2024". The
// date must be valid, as an invalid one has month 0 and no place in the table.
QString dayLabel(const QDate& date)
{
    static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return QLatin1String(kMonths[size_t(date.month() - 1)]) + QLatin1Char(' ') + QString::number(date.day())
         + QStringLiteral(", ") + QString::number(date.year());
}

}  // namespace

QString ConversationListEntry::taskKey(const QString& conversationId)
{
    // Separators' keys hold a colon: an id without one is its own key (and
    // shares its text, no copy per row); one with a colon is prefixed, which
    // keeps keys unique as only such ids start with "task:".
    return conversationId.contains(QLatin1Char(':')) ? QStringLiteral("task:") + conversationId : conversationId;
}

QString ConversationListEntry::key(int index) const
{
    switch (kind) {
    case Kind::task:
        return taskKey(conversationId);
    case Kind::statusSeparator:
        return QStringLiteral("status:") + status;
    case Kind::doneDaySeparator:
        return QStringLiteral("day:") + dayKey;
    case Kind::prioritySeparator:
        break;
    }
    // One priority can open several runs, so its value would not be unique and the index is used
    // instead. Such a key changes when the separator moves to another index.
    return QStringLiteral("priority:") + QString::number(index);
}

// scopeStatus names the status group the row is listed under; rows outside the groups, such as
// pinned ones, carry none.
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

// Blanks the notes and counters, which ordering and grouping do not read, so lists that differ
// only there compare equal. The preview is cut down to whether there is one: any text becomes the
// same word, and none stays empty.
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

// Makes the same reduction on a list it takes over, without copying each record, and also lets
// equal project ids and statuses share their text.
ConversationRecords reduceSidebarConversationListOrderRecords(ConversationRecords records)
{
    static const QString kPreview = QStringLiteral("preview");
    QHash<QString, QString> shared;
    // QString shares its buffer on assignment, so the first text of a value becomes the one all
    // later equals point to. A thousand records with status OPEN end up holding one buffer for it.
    auto hold = [&shared](QString& text) {
        auto found = shared.constFind(text);
        if (found != shared.constEnd()) {
            text = *found;
        } else {
            shared.insert(text, text);
        }
    };
    for (ConversationListOrderRecord& record : records) {
        record.taskNotes = QString();
        record.previewText = record.previewText.isEmpty() ? QString() : kPreview;
        record.openDialogCount = 0;
        record.dialogCount = 0;
        hold(record.projectId);
        hold(record.status);
    }
    return records;
}

bool conversationListOrderRecordListsEqual(const ConversationRecords& a, const ConversationRecords& b)
{
    // Comparing addresses first settles the case of one and the same list without walking it.
    return &a == &b || a == b;
}

// A last activity below 1 counts as not recorded, and the update time stands in: 0 with an update
// at 500 gives 500.
qint64 effectiveActivityTime(const ConversationListOrderRecord& record)
{
    return record.lastActivityAt >= 1 ? record.lastActivityAt : record.updatedAt;
}

// A task without a completion time falls back to its activity time, so it still sorts and gets a
// day.
qint64 doneTime(const ConversationListOrderRecord& record)
{
    return record.completedAt.value_or(effectiveActivityTime(record));
}

// The instant is read in the local time zone, so the same value can give another day elsewhere.
QString doneDayLabel(qint64 ms)
{
    return dayLabel(QDateTime::fromMSecsSinceEpoch(ms).date());
}

// The order inside a pack: records that are not copies come first, then copies from oldest to
// newest. A copy of time 20, one of time 10 and a primary of time 99 come out as primary, 10, 20.
// The id ends the remaining ties, so the outcome does not depend on the input order unless ids
// repeat.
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

namespace {

using Record = ConversationListOrderRecord;
using Refs = ConversationRecordRefs;

// One pack of the ordering: its members are `count` record indexes from
// `begin` in the flat member list, in input order.
struct Pack {
    // Input index of the first member met; as all members share one key, it is enough to find the
    // pack's key.
    int firstIndex = 0;
    int begin = 0;
    // Also serves gatherPacks as a write cursor, and holds the size again once that has returned.
    int count = 0;
    bool anyPinned = false;
    // Starts at 0, which is therefore the lowest activity a pack can have.
    qint64 latestActivity = 0;
};

// members holds indexes into the very list given to gatherPacks, so the two must be used together
// and that list left unchanged.
struct Packs {
    std::vector<Pack> packs;
    std::vector<int> members;
};

// A few characters of a text as a slot of a small bit set: whether a task's
// id can be one of the few group ids, told without hashing the whole id.
class TextSlots {
public:
    void add(const QString& text) { bits_.set(slot(text)); }
    // May say yes for a text that was not added, but never no for one that was, so a yes still
    // needs the real lookup.
    bool mayHold(const QString& text) const { return bits_.test(slot(text)); }

private:
    // Mixes the length with up to three last characters. For "ab", h goes from 2 to 2 * 33 + 97 =
    // 163, then to 163 * 33 + 98 = 5477, which falls in slot 1381.
    static size_t slot(const QString& text)
    {
        const qsizetype n = text.size();
        size_t h = size_t(n);
        for (qsizetype k = std::max<qsizetype>(0, n - 3); k < n; ++k) {
            h = h * 33 + text[k].unicode();
        }
        return h % kSlots;
    }
    static constexpr size_t kSlots = 4096;
    std::bitset<kSlots> bits_;
};

// Packs in order of first appearance. Only conflict copies share a key with
// another record, so the others need no lookup at all, and a task only when
// its id may be a copy's group id.
Packs gatherPacks(const Refs& records)
{
    QHash<QString, int> packByGroup;
    TextSlots groupIds;
    for (const Record* record : records) {
        if (record->conflictGroupId) {
            // -1 means a group that has no pack yet. The group ids are collected in a pass of
            // their own because a task may stand before its copies in the input.
            packByGroup.insert(*record->conflictGroupId, -1);
            groupIds.add(*record->conflictGroupId);
        }
    }
    Packs out;
    out.packs.reserve(records.size());
    std::vector<int> packOf(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const Record& record = *records[i];
        int* shared = nullptr;
        if (!packByGroup.isEmpty() && (record.conflictGroupId || groupIds.mayHold(record.id))) {
            auto found = packByGroup.find(packKey(record));
            if (found != packByGroup.end()) {
                // Points into the hash, which gets no more insertions after the first pass, so the
                // pointer is still good for the write below.
                shared = &found.value();
            }
        }
        int at = shared ? *shared : -1;
        if (at < 0) {
            at = int(out.packs.size());
            out.packs.push_back(Pack{.firstIndex = int(i)});
            if (shared) {
                *shared = at;
            }
        }
        Pack& pack = out.packs[size_t(at)];
        // One pinned member pins the whole pack, and the most recent activity among the members
        // speaks for all of them.
        pack.anyPinned = pack.anyPinned || record.pinned;
        pack.latestActivity = std::max(pack.latestActivity, effectiveActivityTime(record));
        ++pack.count;
        packOf[i] = at;
    }
    // Turns the counts into start positions in the flat list: packs of 2, 1 and 3 members begin at
    // 0, 2 and 3. Each count is then reset, to be counted up again as its members are placed.
    int offset = 0;
    for (Pack& pack : out.packs) {
        pack.begin = offset;
        offset += pack.count;
        pack.count = 0;
    }
    out.members.resize(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        Pack& pack = out.packs[size_t(packOf[i])];
        out.members[size_t(pack.begin + pack.count++)] = int(i);
    }
    return out;
}

// The members of each pack in the given pack order, each pack sorted.
Refs flattenPacks(const Refs& records, const Packs& packs, const std::vector<int>& order)
{
    // order has to name every pack once, or records would be lost or doubled.
    Refs result;
    result.reserve(records.size());
    for (int p : order) {
        const Pack& pack = packs.packs[size_t(p)];
        const size_t from = result.size();
        for (int m = 0; m < pack.count; ++m) {
            result.push_back(records[size_t(packs.members[size_t(pack.begin + m)])]);
        }
        // Only the range this pack has just added is sorted, so the packs keep their given order;
        // a single member needs no sorting.
        if (pack.count > 1) {
            std::sort(result.begin() + qsizetype(from), result.end(),
                      [](const Record* a, const Record* b) { return sortConversationPackMembers(*a, *b); });
        }
    }
    return result;
}

// The copies no longer depend on the records the refs point to.
ConversationRecords copyOut(const Refs& refs)
{
    ConversationRecords out;
    out.reserve(refs.size());
    for (const Record* record : refs) {
        out.push_back(*record);
    }
    return out;
}

// The entries, and beside them (when asked) the record of each task entry.
struct Out {
    ConversationEntries& entries;
    // Kept in step with entries: the record at an index belongs to the entry at that index, and is
    // null for a separator.
    Refs* records = nullptr;

    void task(const Record* record, const std::optional<QString>& scope)
    {
        // Filled in place: 10,000 entries per build, no temporary each.
        ConversationListEntry& entry = entries.emplace_back();
        // The kind is not set here, so this relies on a fresh entry being a task by default.
        entry.conversationId = record->id;
        entry.scopeStatus = scope;
        if (records) records->push_back(record);
    }
    void separator(ConversationListEntry entry)
    {
        entries.push_back(std::move(entry));
        if (records) records->push_back(nullptr);
    }
    // Room for `more` entries: a list that outgrows its room moves every entry.
    void reserveMore(size_t more)
    {
        entries.reserve(entries.size() + more);
        if (records) records->reserve(records->size() + more);
    }
};

void appendTasks(const Refs& records, const std::optional<QString>& scope, Out& out)
{
    for (const Record* record : records) {
        out.task(record, scope);
    }
}

// Opens a run wherever the priority differs from the record before. Nothing is sorted, so
// priorities 1, 1, 2, 1 give three runs, two of them for priority 1.
void appendPriorityRuns(const Refs& records, bool showSeparators, const std::optional<QString>& scope, Out& out)
{
    std::optional<qint64> previous;
    for (const Record* record : records) {
        // previous starts empty, and an empty optional differs from every value, so the first
        // record gets a separator too.
        if (showSeparators && previous != record->priority) {
            out.separator(ConversationListEntry::prioritySeparator(record->priority));
        }
        previous = record->priority;
        out.task(record, scope);
    }
}

// Sorts the tasks from latest to earliest done time, so that those of one day stand together, then
// cuts the list where the local day changes.
void appendDoneDays(const Refs& records, const QStringList& collapsedDayKeys, const std::optional<QString>& scope,
                    LocalCalendarDays& days, Out& out)
{
    // Sorts a copy, so the caller's order stays. Packs are not held together here: each member
    // goes to the day of its own done time.
    Refs sorted = records;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Record* a, const Record* b) { return compareByDoneTimestamp(*a, *b); });
    size_t from = 0;
    while (from < sorted.size()) {
        // Copied: a day met later may move the cache's entries.
        const LocalCalendarDays::Day day = days.dayOf(doneTime(*sorted[from]));
        const QString& key = day.key;
        const QString& label = day.label;
        size_t to = from + 1;
        while (to < sorted.size()) {
            const qint64 at = doneTime(*sorted[to]);
            // Within the day's bounds no lookup is needed. Outside them the keys still decide,
            // because dayOf may have cached a day as a single instant, and tasks of the same date
            // then lie beyond its bounds.
            if (!(at >= day.start && at < day.end) && days.dayOf(at).key != key) {
                break;
            }
            ++to;
        }
        const bool collapsed = collapsedDayKeys.contains(key);
        // The count covers the tasks of a collapsed day as well, though their rows are left out.
        out.separator(ConversationListEntry::doneDaySeparator(key, label, int(to - from), collapsed));
        if (!collapsed) {
            for (size_t i = from; i < to; ++i) {
                out.task(sorted[i], scope);
            }
        }
        from = to;
    }
}

struct StatusGrouping {
    bool priorityRuns = false;  // members as priority runs without separators, else flat
    bool doneDays = false;      // DONE members by done day
    QStringList collapsedStatuses{};
    QStringList collapsedDoneDayKeys{};
    bool showSeparators = true;
};

// Also the source of conversationStatusGroupRank, so a change here moves the groups and their
// ranks together.
const QStringList& statusGroupOrder()
{
    static const QStringList kOrder = {QStringLiteral("EXECUTING"), QStringLiteral("OPEN"), QStringLiteral("DRAFT"),
                                       kDone, QStringLiteral("REJECTED")};
    return kOrder;
}

// One status group: its separator (when shown), then its members unless collapsed.
void appendStatusGroup(const QString& status, const Refs& members, const StatusGrouping& options,
                       LocalCalendarDays& days, Out& out)
{
    // A collapsed status takes effect only when separators are shown; without them the members are
    // listed regardless, as no row would stand for the hidden ones.
    if (options.showSeparators) {
        const bool collapsed = options.collapsedStatuses.contains(status);
        out.separator(ConversationListEntry::statusSeparator(status, int(members.size()), collapsed));
        if (collapsed) {
            return;
        }
    }
    const std::optional<QString> scope = status;
    if (status == kDone && options.doneDays) {
        appendDoneDays(members, options.collapsedDoneDayKeys, scope, days, out);
    } else if (options.priorityRuns) {
        appendPriorityRuns(members, false, scope, out);
    } else {
        appendTasks(members, scope, out);
    }
}

// Exactly one of priorityRuns and doneDays is set: under priority grouping, DONE tasks keep their
// priority order and are not split by day.
StatusGrouping statusGroupingOf(const ConversationListMode& mode)
{
    return StatusGrouping{.priorityRuns = mode.priorityGrouping,
                          .doneDays = !mode.priorityGrouping,
                          .collapsedStatuses = mode.collapsedStatuses,
                          .collapsedDoneDayKeys = mode.collapsedDoneDayKeys,
                          .showSeparators = mode.showStatusSeparators};
}

// The records by status, and the groups in list order.
struct StatusBuckets {
    std::vector<std::pair<QString, Refs>> buckets;
    // Points into buckets, so it is filled only after the last bucket has been added. A copy of
    // this object would still point into the original's buckets.
    std::vector<const std::pair<QString, Refs>*> groups;

    explicit StatusBuckets(const Refs& records)
    {
        const QStringList& kOrder = statusGroupOrder();
        // Few statuses: a short list beats hashing every record's status.
        for (const Record* record : records) {
            auto it = std::find_if(buckets.begin(), buckets.end(),
                                   [record](const auto& bucket) { return bucket.first == record->status; });
            if (it == buckets.end()) {
                buckets.emplace_back(record->status, Refs{});
                // Adding a bucket may move them all, so the iterator is taken anew.
                it = buckets.end() - 1;
            }
            it->second.push_back(record);
        }
        // Known statuses come in their fixed order and unknown ones follow in order of first
        // appearance, so no record is lost. Records of DRAFT, X and OPEN give the groups OPEN,
        // DRAFT, X.
        for (const QString& status : kOrder) {
            for (const auto& bucket : buckets) {
                if (bucket.first == status) groups.push_back(&bucket);
            }
        }
        for (const auto& bucket : buckets) {
            if (!kOrder.contains(bucket.first)) groups.push_back(&bucket);
        }
    }
    // Every task, a separator per group and at most one per DONE task's day.
    size_t mostEntries(const StatusGrouping& options) const
    {
        // An upper bound for reserving, not the exact number. With done days on, 3 OPEN and 2 DONE
        // tasks give 2 separators, 5 tasks and at most 2 days, so 9.
        size_t most = buckets.size();
        for (const auto& bucket : buckets) {
            most += bucket.second.size();
            if (options.doneDays && bucket.first == kDone) most += bucket.second.size();
        }
        return most;
    }
    void append(const StatusGrouping& options, LocalCalendarDays& days, Out& out) const
    {
        for (const auto* group : groups) {
            appendStatusGroup(group->first, group->second, options, days, out);
        }
    }
};

}  // namespace

// Finds the local day that holds the instant: first the day of the last answer, then a binary
// search of the cached days, and only then the calendar. The reference holds only until a later
// call, which may insert a day.
const LocalCalendarDays::Day& LocalCalendarDays::dayOf(qint64 ms)
{
    if (last_ < days_.size() && ms >= days_[last_].start && ms < days_[last_].end) {
        return days_[last_];
    }
    // Finds the first day that starts after the instant, so the day before it is the candidate,
    // and its end decides. This needs days_ sorted by start.
    auto it = std::upper_bound(days_.begin(), days_.end(), ms, [](qint64 t, const Day& d) { return t < d.start; });
    if (it != days_.begin() && ms < std::prev(it)->end) {
        last_ = size_t(std::distance(days_.begin(), it) - 1);
        return days_[last_];
    }
    const QDate date = localCalendarDate(ms);  // refuses an instant out of range
    // Both bounds are taken from the calendar and not from adding 24 hours, so a day of 23 or 25
    // hours at a clock change gets its true length.
    Day day{.start = date.startOfDay().toMSecsSinceEpoch(),
            .end = date.addDays(1).startOfDay().toMSecsSinceEpoch(),
            .key = calendarDayKey(date),
            .label = dayLabel(date)};
    // Bounds that do not hold the instant (a zone's odd day): this instant alone.
    if (!(day.start <= ms && ms < day.end)) {
        // The key and label stay those of the date, so several entries may share one key; callers
        // have to compare keys, not entries.
        day.start = ms;
        day.end = ms + 1;
    }
    // Placed by its start and not by the instant asked for, which keeps days_ sorted for the
    // searches above.
    it = std::upper_bound(days_.begin(), days_.end(), day.start,
                          [](qint64 t, const Day& d) { return t < d.start; });
    it = days_.insert(it, std::move(day));
    last_ = size_t(std::distance(days_.begin(), it));
    return days_[last_];
}

// The refs point into the given list, so they hold only while it lives and is not resized.
ConversationRecordRefs conversationRecordRefs(const ConversationRecords& records)
{
    Refs refs;
    refs.reserve(records.size());
    for (const Record& record : records) {
        refs.push_back(&record);
    }
    return refs;
}

// Ranks whole packs: pinned ones first, then the latest activity, the lowest title, the key and at
// last the order of appearance. A task active at 50 with a copy active at 90 ranks as 90, and both
// move together.
ConversationRecordRefs orderConversationsClassic(const ConversationRecordRefs& records)
{
    const Packs packs = gatherPacks(records);
    // The lowest lower-cased title only breaks ties of activity: made on demand.
    std::vector<std::optional<QString>> lowestTitles(packs.packs.size());
    // Each title is made once and kept. lowestTitles has its full size beforehand, so the
    // references from two calls stay good side by side, and a pack has at least one member, so a
    // title is always found.
    auto lowestTitle = [&](int p) -> const QString& {
        std::optional<QString>& title = lowestTitles[size_t(p)];
        if (!title) {
            const Pack& pack = packs.packs[size_t(p)];
            for (int m = 0; m < pack.count; ++m) {
                QString lowered = records[size_t(packs.members[size_t(pack.begin + m)])]->derivedTitle.toLower();
                if (!title || lowered < *title) title = std::move(lowered);
            }
        }
        return *title;
    };
    // The keys sorted side by side, not reached through each pack. The
    // pack's index ends every tie (keys differ but for duplicate ids), so
    // the order is total and needs no stable sort.
    struct Key {
        bool pinned = false;
        qint64 activity = 0;
        int pack = 0;
    };
    std::vector<Key> keys(packs.packs.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        keys[i] = Key{packs.packs[i].anyPinned, packs.packs[i].latestActivity, int(i)};
    }
    std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
        if (a.pinned != b.pinned) {
            return a.pinned;
        }
        if (a.activity != b.activity) {
            return a.activity > b.activity;
        }
        const QString& aTitle = lowestTitle(a.pack);
        const QString& bTitle = lowestTitle(b.pack);
        if (aTitle != bTitle) {
            return aTitle < bTitle;
        }
        // Any member would give the same key, so the first one is read.
        const QString& aKey = packKeyRef(*records[size_t(packs.packs[size_t(a.pack)].firstIndex)]);
        const QString& bKey = packKeyRef(*records[size_t(packs.packs[size_t(b.pack)].firstIndex)]);
        if (aKey != bKey) {
            return aKey < bKey;
        }
        return a.pack < b.pack;
    });
    std::vector<int> order(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].pack;
    return flattenPacks(records, packs, order);
}

// Leaves each pack where its first member stood and draws the other members to it. A copy of "a",
// then "b", then "a" come out as "a", its copy, "b", since the primary leads inside its pack.
ConversationRecordRefs orderConversationsByRepository(const ConversationRecordRefs& records)
{
    const Packs packs = gatherPacks(records);
    std::vector<int> order(packs.packs.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    return flattenPacks(records, packs, order);
}

ConversationRecords orderConversationsClassic(const ConversationRecords& records)
{
    return copyOut(orderConversationsClassic(conversationRecordRefs(records)));
}

ConversationRecords orderConversationsByRepository(const ConversationRecords& records)
{
    return copyOut(orderConversationsByRepository(conversationRecordRefs(records)));
}

// Latest done time first, then latest activity, lower-cased title and id. The titles are lowered
// only when both times are equal, which spares two strings in most comparisons of distinct times.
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

// With priority grouping nothing is sorted by priority here: the records must already come in that
// order, or the builder opens a separator at every change.
ConversationRecordRefs orderConversations(const ConversationRecordRefs& records, const ConversationListMode& mode)
{
    return mode.priorityGrouping ? orderConversationsByRepository(records) : orderConversationsClassic(records);
}

ConversationRecords orderConversations(const ConversationRecords& records, const ConversationListMode& mode)
{
    return copyOut(orderConversations(conversationRecordRefs(records), mode));
}

// Expects records already ordered for the same mode, as only the tasks within done days are sorted
// again here.
ConversationEntries buildConversationListEntries(const ConversationRecordRefs& ordered,
                                                 const ConversationListMode& mode, LocalCalendarDays& days,
                                                 ConversationRecordRefs* entryRecords)
{
    ConversationEntries entries;
    if (entryRecords) {
        // The sink only appends, so old records would push the list out of step with the new
        // entries.
        entryRecords->clear();
    }
    Out out{entries, entryRecords};
    const std::optional<QString> noScope;
    if (!mode.statusGrouping) {
        // Leaves room for a few priority separators; more of them only cost a regrowth.
        out.reserveMore(ordered.size() + 8);
        if (mode.priorityGrouping) {
            appendPriorityRuns(ordered, mode.showPrioritySeparators, noScope, out);
        } else {
            appendTasks(ordered, noScope, out);
        }
        return entries;
    }
    // Pinned tasks stand apart above the status groups.
    Refs pinned;
    // Pinned tasks are kept out of it, so a pinned DONE task counts neither in its status group
    // nor in a done day.
    Refs rest;
    rest.reserve(ordered.size());
    for (const Record* record : ordered) {
        (record->pinned ? pinned : rest).push_back(record);
    }
    const StatusGrouping options = statusGroupingOf(mode);
    const StatusBuckets groups(rest);
    out.reserveMore(pinned.size() + groups.mostEntries(options));
    if (mode.priorityGrouping) {
        appendPriorityRuns(pinned, false, noScope, out);
    } else {
        appendTasks(pinned, noScope, out);
    }
    groups.append(options, days, out);
    return entries;
}

// EXECUTING has rank 0 and DONE rank 3. A status outside the fixed order gives -1 although its
// group is listed last, so a plain ascending sort by rank would put it first.
int conversationStatusGroupRank(const QString& status)
{
    return int(statusGroupOrder().indexOf(status));
}

// Adds one group behind the entries already there. Nothing is cleared, so entryRecords must match
// entries in length when it is given.
void appendConversationListGroupEntries(const std::optional<QString>& status, const ConversationRecordRefs& members,
                                        const ConversationListMode& mode, LocalCalendarDays& days,
                                        ConversationEntries& entries, ConversationRecordRefs* entryRecords)
{
    // The group's tasks, its separator and a few day separators: one allocation.
    const size_t expected = entries.size() + members.size() + 16;
    entries.reserve(expected);
    if (entryRecords) entryRecords->reserve(expected);
    Out out{entries, entryRecords};
    // No status stands for tasks outside the groups: they get no separator and no scope, like the
    // pinned tasks in the full build.
    if (!status) {
        if (mode.priorityGrouping) {
            appendPriorityRuns(members, false, std::nullopt, out);
        } else {
            appendTasks(members, std::nullopt, out);
        }
        return;
    }
    appendStatusGroup(*status, members, statusGroupingOf(mode), days, out);
}

// Its day cache lasts for this one call; a caller that builds repeatedly can pass its own to keep
// the days between builds.
ConversationEntries buildConversationListEntries(const ConversationRecords& ordered, const ConversationListMode& mode)
{
    LocalCalendarDays days;
    return buildConversationListEntries(conversationRecordRefs(ordered), mode, days);
}

// Lists the done days under the same conditions as the full build: status grouping without
// priority grouping, and DONE tasks that are not pinned. Collapsed days are listed too, and the
// keys follow the given order of the records, not the dates.
QStringList doneDayKeysForBulkMenu(const ConversationRecordRefs& ordered, const ConversationListMode& mode,
                                   LocalCalendarDays& days)
{
    QStringList keys;
    if (!mode.statusGrouping || mode.priorityGrouping) {
        return keys;
    }
    QSet<QString> seen;
    const LocalCalendarDays::Day* previous = nullptr;
    for (const Record* record : ordered) {
        if (record->pinned || record->status != kDone) {
            continue;
        }
        const qint64 at = doneTime(*record);
        // Neighbours share a day more often than not (the pointer is read
        // before the next dayOf, which may move the cache's entries).
        if (previous && at >= previous->start && at < previous->end) {
            continue;
        }
        const LocalCalendarDays::Day& day = days.dayOf(at);
        // The test above catches only a repeat of the day looked up last, while the set catches
        // one that comes back later: days A, A, B, A give A, B.
        if (!seen.contains(day.key)) {
            seen.insert(day.key);
            keys.append(day.key);
        }
        previous = &day;
    }
    return keys;
}

QStringList doneDayKeysForBulkMenu(const ConversationRecords& ordered, const ConversationListMode& mode)
{
    LocalCalendarDays days;
    return doneDayKeysForBulkMenu(conversationRecordRefs(ordered), mode, days);
}

}  // namespace corvane
