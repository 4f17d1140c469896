// Ordering and grouping of the sidebar's task list as pure functions: a table
// of record lists, each with the entries every mode must give.
#include "presentation/screens/sidebar/conversation_list_grouping.h"

#include "core/utils/time_utils.h"

#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtCore/QSet>
#include <QtCore/QTimeZone>

#include <map>
#include <random>

using namespace corvane;

namespace {

// Checks the task list's order and its rows by comparing them with lists of ids or short words, so
// a failure prints something readable. A case names only the fields it cares about in an R,
// record() and records() turn these into list records, and build() orders them for a mode, groups
// them with that same mode and passes the entries through words(). The classic order is checked
// twice, against small cases and against a plain second implementation over generated records.
// Later tests cover row keys, day keys and labels, and the projection that leaves out what must
// not count as a change. The tests share no state, so they can run in any order.
struct R {
    const char* id;
    const char* status = "OPEN";
    // Left at 0 it counts as no activity, and the order falls back to updatedAt.
    qint64 activity = 0;
    bool pinned = false;
    qint64 priority = 3;
    const char* title = nullptr;
    std::optional<qint64> completedAt{};
    // The id of the task this record is a conflict copy of. Records with the same group, and the
    // task with that id, form one pack that is placed as a whole. Null leaves the record in a pack
    // of its own.
    const char* group = nullptr;
    std::optional<qint64> copyAt{};
    qint64 updatedAt = 0;
    qint64 createdAt = 0;
};

ConversationListOrderRecord record(const R& r)
{
    ConversationListOrderRecord x;
    x.id = QString::fromLatin1(r.id);
    x.projectId = QStringLiteral("p");
    x.status = QString::fromLatin1(r.status);
    // Without a title the id stands in, so cases that give no titles still have a predictable
    // order among equal activity times.
    x.derivedTitle = r.title ? QString::fromLatin1(r.title) : QString::fromLatin1(r.id);
    x.lastActivityAt = r.activity;
    x.updatedAt = r.updatedAt;
    x.createdAt = r.createdAt;
    x.pinned = r.pinned;
    x.priority = r.priority;
    x.completedAt = r.completedAt;
    // The group stays unset rather than becoming an empty string, because an empty string would be
    // a group key shared by unrelated records.
    if (r.group) {
        x.conflictGroupId = QString::fromLatin1(r.group);
    }
    x.conflictCreatedAt = r.copyAt;
    return x;
}

// Keeps the records in the order written, which is itself part of the input wherever the arrival
// order counts.
ConversationRecords records(std::initializer_list<R> list)
{
    ConversationRecords out;
    for (const R& r : list) out.push_back(record(r));
    return out;
}

QStringList ids(const ConversationRecords& list)
{
    QStringList out;
    for (const auto& r : list) out.append(r.id);
    return out;
}

// Entries as short words: "t:id", "t:id@STATUS", "s:STATUS(n)", "s:STATUS(n)+" (collapsed), "p:5", "d:label(n)".
QStringList words(const ConversationEntries& entries)
{
    QStringList out;
    for (const ConversationListEntry& e : entries) {
        switch (e.kind) {
        case ConversationListEntry::Kind::task:
            // The suffix appears only on rows that sit inside a status group. That is how the
            // expected lists tell a pinned DONE task, "t:pd", from a grouped one such as
            // "t:d1@DONE".
            out.append(QStringLiteral("t:") + e.conversationId + (e.scopeStatus ? QStringLiteral("@") + *e.scopeStatus : QString()));
            break;
        case ConversationListEntry::Kind::statusSeparator:
            out.append(QStringLiteral("s:%1(%2)%3").arg(e.status).arg(e.count).arg(e.collapsed ? QStringLiteral("+") : QString()));
            break;
        case ConversationListEntry::Kind::prioritySeparator:
            out.append(QStringLiteral("p:") + QString::number(e.priority));
            break;
        case ConversationListEntry::Kind::doneDaySeparator:
            out.append(QStringLiteral("d:%1(%2)%3").arg(e.label).arg(e.count).arg(e.collapsed ? QStringLiteral("+") : QString()));
            break;
        }
    }
    return out;
}

// Local noon and near-midnight of a day, whatever the machine's zone.
qint64 local(int y, int m, int d, int h = 12, int min = 0)
{
    // Without a zone argument QDateTime reads the date and time as local, so a label such as "Mar
    // 7, 2026" can be written out in the expected lists for any machine.
    return QDateTime(QDate(y, m, d), QTime(h, min)).toMSecsSinceEpoch();
}

QStringList build(const ConversationRecords& list, ConversationListMode mode)
{
    // The mode goes to both steps, because the grouping takes its input in the order that the same
    // mode asks for.
    return words(buildConversationListEntries(orderConversations(list, mode), mode));
}

}  // namespace

TEST(ConversationListOrdering, ClassicOrderPacksMembersPinsActivityTitleAndKey)
{
    struct Case {
        const char* name;
        ConversationRecords input;
        QStringList expected;
    };
    // In the third case d leads with activity 9; the rest tie at 5, so "alpha" puts c next, and a
    // and b, both "same" in lower case, fall to the key. In the fourth, x has no activity and
    // counts as 50, ahead of y at 40. In the fifth, the orig pack takes its latest member's 9 and
    // passes other at 5 as a whole, though its copies have only 1. In the last, all copy times are
    // 5, so creation puts k0 first and the id puts k1 before k2.
    const std::vector<Case> cases = {
        {"empty", {}, {}},
        {"pinned pack first even when older",
         records({{.id = "new", .activity = 900}, {.id = "pin", .activity = 100, .pinned = true}}),
         {"pin", "new"}},
        {"latest activity, then lower-cased title, then pack key",
         records({{.id = "b", .activity = 5, .title = "Same"},
                  {.id = "a", .activity = 5, .title = "same"},
                  {.id = "c", .activity = 5, .title = "Alpha"},
                  {.id = "d", .activity = 9}}),
         {"d", "c", "a", "b"}},
        {"activity below 1 falls back to the update time",
         records({{.id = "x", .activity = 0, .updatedAt = 50}, {.id = "y", .activity = 40}}),
         {"x", "y"}},
        {"a conflict copy follows its primary, copies by copy time",
         records({{.id = "copy2", .activity = 1, .group = "orig", .copyAt = 20},
                  {.id = "other", .activity = 5},
                  {.id = "orig", .activity = 9},
                  {.id = "copy1", .activity = 1, .group = "orig", .copyAt = 10}}),
         {"orig", "copy1", "copy2", "other"}},
        {"a pack of copies only orders by copy time, creation, id",
         records({{.id = "k2", .group = "gone", .copyAt = 5, .createdAt = 2},
                  {.id = "k1", .group = "gone", .copyAt = 5, .createdAt = 2},
                  {.id = "k0", .group = "gone", .copyAt = 5, .createdAt = 1}}),
         {"k0", "k1", "k2"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ids(orderConversationsClassic(c.input)), c.expected) << c.name;
    }
}

// The classic order written plainly (packs in a map, a stable sort with the
// whole comparison) against the list's own, over a generated library full of
// ties: equal activity, titles that differ only in case, copies ahead of their
// task or without it, ids that share their last characters with group ids.
TEST(ConversationListOrdering, ClassicOrderMatchesAPlainPackSortOverAGeneratedLibrary)
{
    // The seed is fixed and the engine's sequence is set by the C++ standard, so a failing order
    // can be reproduced.
    std::mt19937 random(11);
    // Gives 0 to n - 1, so n must be above zero. A plain remainder is used because the standard
    // distributions may give different numbers in different libraries.
    auto pick = [&random](int n) { return int(random() % unsigned(n)); };
    ConversationRecords input;
    for (int i = 0; i < 3000; ++i) {
        ConversationListOrderRecord r;
        // About three ids in four begin with "task" and the rest with "x". A group named "task-12"
        // therefore may or may not have a task of its own, depending on what record 12 drew.
        r.id = QStringLiteral("%1-%2").arg(pick(4) ? QStringLiteral("task") : QStringLiteral("x")).arg(i);
        // Forty numbers with two spellings of the same word leave only forty different titles once
        // lower-cased, so ties reach the pack key.
        r.derivedTitle = (pick(2) ? QStringLiteral("Fix ") : QStringLiteral("fix ")) + QString::number(pick(40));
        // One record in five gets 0, -1 or -2, all below 1, which sends it to the update time. The
        // others share sixty values, so equal activity is common.
        r.lastActivityAt = pick(5) ? 1000 + pick(60) : -pick(3);
        r.updatedAt = pick(50);
        r.createdAt = pick(4);
        r.pinned = pick(25) == 0;
        if (i > 0 && pick(8) == 0) {
            // Another task's id (seen or still to come) or a task that is gone.
            const int of = pick(3000);
            // Five in six point at a number anywhere in the library, so a copy can come before its
            // task. The others share fifty "gone" groups, which form packs made of copies alone.
            r.conflictGroupId = pick(6) ? QStringLiteral("task-%1").arg(of) : QStringLiteral("gone-%1").arg(of % 50);
            // Half of the copies keep no copy time, so the member order is also tried with that
            // value missing.
            if (pick(2)) r.conflictCreatedAt = pick(4);
        }
        input.push_back(std::move(r));
    }

    // The values a pack is sorted by are gathered from all its members: pinned if one of them is,
    // the latest activity and the lowest lower-cased title.
    struct Pack {
        int first = 0;
        std::vector<const ConversationListOrderRecord*> members;
        bool pinned = false;
        qint64 latest = 0;
        QString lowestTitle;
        QString key;
    };
    std::vector<Pack> packs;
    // Holds places in the vector rather than pointers to packs, since the vector moves its
    // elements as it grows.
    std::map<QString, size_t> byKey;
    for (size_t i = 0; i < input.size(); ++i) {
        const ConversationListOrderRecord& r = input[i];
        // A copy and its task meet under the same key whichever comes first. A copy of "task-7"
        // opens the pack under that key, and the record whose id is "task-7" joins it later.
        const QString key = r.conflictGroupId.value_or(r.id);
        // packs.size() is the place the new pack will take if the key was not yet known. For a
        // known key nothing is inserted, and the existing place is used.
        auto [at, added] = byKey.try_emplace(key, packs.size());
        if (added) {
            Pack pack;
            pack.first = int(i);
            pack.key = key;
            packs.push_back(std::move(pack));
        }
        // The pointers stay valid because input is complete by now and is not changed again.
        packs[at->second].members.push_back(&r);
    }
    for (Pack& pack : packs) {
        for (const ConversationListOrderRecord* r : pack.members) {
            pack.pinned = pack.pinned || r->pinned;
            pack.latest = std::max(pack.latest, effectiveActivityTime(*r));
            const QString lowered = r->derivedTitle.toLower();
            // A null title marks a pack that has taken none yet, so its first member's title is
            // accepted without a comparison.
            if (pack.lowestTitle.isNull() || lowered < pack.lowestTitle) pack.lowestTitle = lowered;
        }
    }
    // Pinned packs come first, then the latest activity, then the lowest title, then the key. Keys
    // differ between packs, so no two compare equal and the result is fully determined.
    std::stable_sort(packs.begin(), packs.end(), [](const Pack& a, const Pack& b) {
        if (a.pinned != b.pinned) return a.pinned;
        if (a.latest != b.latest) return a.latest > b.latest;
        if (a.lowestTitle != b.lowestTitle) return a.lowestTitle < b.lowestTitle;
        return a.key < b.key;
    });
    QStringList expected;
    for (Pack& pack : packs) {
        // The member rule is the list's own function, so this comparison tests how packs are
        // formed and placed. The rule itself is pinned down by the small cases above.
        std::stable_sort(pack.members.begin(), pack.members.end(),
                         [](const auto* a, const auto* b) { return sortConversationPackMembers(*a, *b); });
        for (const ConversationListOrderRecord* r : pack.members) expected.append(r->id);
    }
    // Makes sure the generated library still has many packs to order. Without this, a change to
    // the generator could leave a comparison that proves little.
    ASSERT_GT(packs.size(), 2000u);
    EXPECT_EQ(ids(orderConversationsClassic(input)), expected);
}

TEST(ConversationListOrdering, RepositoryOrderKeepsPacksAsTheyArriveAndResortsMembers)
{
    // low stays first despite its low priority, because it arrived first. The pack of high takes
    // the place where its copy arrived, ahead of mid, and inside it the task moves in front of the
    // copy.
    const ConversationRecords input = records({{.id = "low", .activity = 900, .priority = 1},
                                               {.id = "copy", .group = "high", .copyAt = 1},
                                               {.id = "high", .priority = 5},
                                               {.id = "mid", .priority = 3}});
    EXPECT_EQ(ids(orderConversationsByRepository(input)), (QStringList{"low", "high", "copy", "mid"}));
}

TEST(ConversationListGrouping, EachModeGivesItsEntries)
{
    // The statuses arrive as OPEN, DONE, WAITING, EXECUTING, unlike the order expected of the
    // groups, so that order cannot come from the input by chance.
    const ConversationRecords sixth = records({{.id = "o1", .status = "OPEN", .activity = 50},
                                               {.id = "d1", .status = "DONE", .activity = 40, .completedAt = local(2026, 3, 7)},
                                               {.id = "w1", .status = "WAITING", .activity = 30},
                                               {.id = "e1", .status = "EXECUTING", .activity = 20}});
    const ConversationRecords priorities = records(
        {{.id = "a", .activity = 30, .priority = 5}, {.id = "b", .activity = 20, .priority = 5}, {.id = "c", .activity = 10, .priority = 3}});
    // d1 and d2 were completed at 9:00 and 23:59 of one local day, so they share a separator. d2
    // is listed first there although d1 has the later activity. d3 has no completion time, and its
    // expected label is computed because an instant so near the epoch falls on a different date
    // depending on the zone.
    const ConversationRecords pinnedDone = records({{.id = "pd", .status = "DONE", .activity = 90, .pinned = true, .completedAt = local(2026, 3, 8)},
                                                    {.id = "d1", .status = "DONE", .activity = 40, .completedAt = local(2026, 3, 7, 9)},
                                                    {.id = "d2", .status = "DONE", .activity = 30, .completedAt = local(2026, 3, 7, 23, 59)},
                                                    {.id = "d3", .status = "DONE", .activity = 20, .updatedAt = 5}});
    // The extra DONE task shows that with both groupings on, a done group gets no day separators.
    ConversationRecords withDone = priorities;
    withDone.push_back(record({.id = "x", .status = "DONE", .activity = 1, .priority = 1}));
    struct Case {
        const char* name;
        ConversationRecords input;
        ConversationListMode mode;
        QStringList expected;
    };
    const ConversationListMode flat{};
    const ConversationListMode byPriority{.priorityGrouping = true};
    const ConversationListMode byStatus{.statusGrouping = true};
    // Collapsing leaves the separator with its full count and drops only the rows: "s:OPEN(1)+"
    // still counts the hidden o1. With status separators off, the collapsed OPEN is ignored and o1
    // is listed. A pinned DONE task is outside the count, so four DONE records give "s:DONE(3)"
    // with pd above it.
    const std::vector<Case> cases = {
        {"empty, flat", {}, flat, {}},
        {"empty, by status", {}, byStatus, {}},
        {"flat", priorities, flat, {"t:a", "t:b", "t:c"}},
        {"priority runs", priorities, byPriority, {"p:5", "t:a", "t:b", "p:3", "t:c"}},
        {"priority runs without separators", priorities,
         {.priorityGrouping = true, .showPrioritySeparators = false}, {"t:a", "t:b", "t:c"}},
        {"status groups in their order, others as met", sixth, byStatus,
         {"s:EXECUTING(1)", "t:e1@EXECUTING", "s:OPEN(1)", "t:o1@OPEN", "s:DONE(1)", "d:Mar 7, 2026(1)", "t:d1@DONE",
          "s:WAITING(1)", "t:w1@WAITING"}},
        {"a collapsed status keeps its count and hides its rows", sixth,
         {.statusGrouping = true, .collapsedStatuses = {"OPEN", "DONE"}},
         {"s:EXECUTING(1)", "t:e1@EXECUTING", "s:OPEN(1)+", "s:DONE(1)+", "s:WAITING(1)", "t:w1@WAITING"}},
        {"hidden status separators hide no group", sixth,
         {.statusGrouping = true, .collapsedStatuses = {"OPEN"}, .showStatusSeparators = false},
         {"t:e1@EXECUTING", "t:o1@OPEN", "d:Mar 7, 2026(1)", "t:d1@DONE", "t:w1@WAITING"}},
        {"pinned DONE stands apart; days by local day; no completion falls back", pinnedDone, byStatus,
         {"t:pd", "s:DONE(3)", "d:Mar 7, 2026(2)", "t:d2@DONE", "t:d1@DONE",
          QStringLiteral("d:%1(1)").arg(doneDayLabel(20)), "t:d3@DONE"}},
        {"a collapsed day keeps its separator", pinnedDone,
         {.statusGrouping = true, .collapsedDoneDayKeys = {calendarDayKey(local(2026, 3, 7))}},
         {"t:pd", "s:DONE(3)", "d:Mar 7, 2026(2)+", QStringLiteral("d:%1(1)").arg(doneDayLabel(20)), "t:d3@DONE"}},
        {"status and priority: no separators inside, no done days", withDone,
         {.statusGrouping = true, .priorityGrouping = true},
         {"s:OPEN(3)", "t:a@OPEN", "t:b@OPEN", "t:c@OPEN", "s:DONE(1)", "t:x@DONE"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(build(c.input, c.mode), c.expected) << c.name;
    }
}

TEST(ConversationListGrouping, KeysStayUniqueWhateverTheTaskIds)
{
    // A task's key is its id when that has no colon; ids shaped like other
    // rows' keys (synced or imported ids are any text) must not collide.
    const ConversationEntries entries = {
        ConversationListEntry::task(QStringLiteral("a")),
        ConversationListEntry::task(QStringLiteral("status:OPEN")),
        ConversationListEntry::task(QStringLiteral("task:a")),
        ConversationListEntry::task(QStringLiteral("task:status:OPEN")),
        ConversationListEntry::task(QStringLiteral("day:2026-03-07")),
        ConversationListEntry::task(QStringLiteral("priority:6")),
        ConversationListEntry::statusSeparator(QStringLiteral("OPEN"), 1, false),
        ConversationListEntry::doneDaySeparator(QStringLiteral("2026-03-07"), QStringLiteral("Mar 7, 2026"), 1, false),
        ConversationListEntry::prioritySeparator(5),
    };
    QSet<QString> keys;
    for (size_t i = 0; i < entries.size(); ++i) {
        // key() is given the row's place, while taskKey() knows only the id. Requiring the two to
        // agree for tasks means a task keeps its key when it moves in the list.
        const QString key = entries[i].key(int(i));
        EXPECT_FALSE(keys.contains(key)) << qPrintable(key);
        keys.insert(key);
        if (entries[i].kind == ConversationListEntry::Kind::task) {
            EXPECT_EQ(key, ConversationListEntry::taskKey(entries[i].conversationId));
        }
    }
    EXPECT_EQ(ConversationListEntry::taskKey(QStringLiteral("a")), QStringLiteral("a"));
}

TEST(ConversationListGrouping, DoneDayKeysForTheBulkMenuSkipPinnedAndNeedStatusGroupingAlone)
{
    // Only d1 can supply a day: pd is done but pinned, and o is still open, so its activity on
    // March 9 must not count as a done day.
    const ConversationRecords input = records({{.id = "pd", .status = "DONE", .pinned = true, .completedAt = local(2026, 1, 2)},
                                               {.id = "d1", .status = "DONE", .completedAt = local(2026, 3, 7)},
                                               {.id = "o", .status = "OPEN", .activity = local(2026, 3, 9)}});
    // The one day is collapsed here and must still be returned, so a menu built on these keys can
    // reach collapsed days too.
    const ConversationListMode mode{.statusGrouping = true, .collapsedDoneDayKeys = {QStringLiteral("2026-03-07")}};
    EXPECT_EQ(doneDayKeysForBulkMenu(input, mode), QStringList{QStringLiteral("2026-03-07")});
    // With priority grouping on as well, or with no status grouping, the list has no day
    // separators, so there are no keys to give.
    EXPECT_TRUE(doneDayKeysForBulkMenu(input, {.statusGrouping = true, .priorityGrouping = true}).isEmpty());
    EXPECT_TRUE(doneDayKeysForBulkMenu(input, {}).isEmpty());
}

TEST(ConversationListGrouping, DayLabelsUseEnglishMonthsAndTheLocalDay)
{
    EXPECT_EQ(doneDayLabel(local(2026, 3, 7)), QStringLiteral("Mar 7, 2026"));
    // This and the next instant lie two minutes apart on either side of a local midnight. A label
    // taken from the UTC date would be wrong for one of them in most zones.
    EXPECT_EQ(doneDayLabel(local(2025, 12, 31, 23, 59)), QStringLiteral("Dec 31, 2025"));
    EXPECT_EQ(doneDayLabel(local(2026, 1, 1, 0, 1)), QStringLiteral("Jan 1, 2026"));
}

TEST(ConversationListProjection, OnlyWhatTheListShowsMakesADifference)
{
    ConversationListOrderRecord base = record({.id = "a", .activity = 5});
    base.taskNotes = QStringLiteral("notes");
    base.previewText = QStringLiteral("first words");
    base.dialogCount = 4;
    base.openDialogCount = 2;
    const ConversationRecords before = projectSidebarConversationListOrderRecords({base});
    // Any non-empty preview becomes the same fixed word, so only whether there is a preview can
    // make a difference, not what it says.
    EXPECT_EQ(before.front().previewText, QStringLiteral("preview"));
    EXPECT_TRUE(before.front().taskNotes.isEmpty());
    EXPECT_EQ(before.front().dialogCount, 0);

    struct Change {
        const char* name;
        std::function<void(ConversationListOrderRecord&)> apply;
        bool differs;
    };
    // Changes to the notes, the wording of the preview and the prompt counts must compare as
    // equal. Emptying the preview must not, since the fixed word then goes away.
    const std::vector<Change> changes = {
        {"notes", [](auto& r) { r.taskNotes = QStringLiteral("other"); }, false},
        {"preview wording", [](auto& r) { r.previewText = QStringLiteral("other words"); }, false},
        {"prompt counts", [](auto& r) { r.dialogCount = 9; r.openDialogCount = 0; }, false},
        {"preview emptied", [](auto& r) { r.previewText.clear(); }, true},
        {"title", [](auto& r) { r.derivedTitle = QStringLiteral("New"); }, true},
        {"status", [](auto& r) { r.status = QStringLiteral("DONE"); }, true},
        {"priority", [](auto& r) { r.priority = 5; }, true},
        {"pin", [](auto& r) { r.pinned = true; }, true},
        {"activity", [](auto& r) { r.lastActivityAt = 6; }, true},
        {"completion", [](auto& r) { r.completedAt = 7; }, true},
    };
    for (const Change& change : changes) {
        // Each change starts from a fresh copy of base, so one change cannot hide or cause the
        // difference expected of the next.
        ConversationListOrderRecord changed = base;
        change.apply(changed);
        const ConversationRecords after = projectSidebarConversationListOrderRecords({changed});
        // The comparison says whether the lists are equal while the table says whether they
        // differ, hence the negation.
        EXPECT_EQ(!conversationListOrderRecordListsEqual(before, after), change.differs) << change.name;
    }
}
