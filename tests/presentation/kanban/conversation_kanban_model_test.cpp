// The board's model: which tasks are in scope and match, and how they are
// laid into columns, sections and day groups, in one total order.
#include "core/utils/text_normalizer.h"
#include "presentation/kanban/conversation_kanban_filtering.h"
#include "presentation/kanban/conversation_kanban_organizer.h"

#include <gtest/gtest.h>

#include <QtCore/QDateTime>

#include <algorithm>
#include <ctime>
#include <functional>

using namespace corvane;

namespace {

// Builds a task with settled defaults that the tests then change field by field. The times rise
// from creation (1000) over update (2000) to last activity (3000), so a test can tell which one a
// rule reads. The explicit title equals the id, so two tasks with different ids also differ in
// title; a test that wants the id alone to decide must set the titles equal.
ConversationSummary task(const QString& id, const QString& status = QStringLiteral("OPEN"), qint64 priority = 3)
{
    ConversationSummary s;
    s.id = id;
    s.projectId = QStringLiteral("p1");
    s.projectName = QStringLiteral("Web");
    s.status = status;
    s.priority = priority;
    s.explicitTitle = id;
    s.derivedTitle = QStringLiteral("derived ") + id;
    s.createdAt = 1000;
    s.updatedAt = 2000;
    s.lastActivityAt = 3000;
    return s;
}

QStringList ids(const std::vector<ConversationSummary>& list)
{
    QStringList out;
    for (const auto& s : list) {
        out.append(s.id);
    }
    return out;
}

// Flattens a section to text so that its order and grouping can be compared in one go. A plain
// card gives just its id; a day group gives key, label and members, such as "2026-03-05=Mar 5,
// 2026:late,nocomp". A bare id in the result therefore proves the task was not grouped.
QStringList entryIds(const ConversationKanbanSectionData& section)
{
    QStringList out;
    for (const auto& entry : section.entries) {
        if (const auto* s = std::get_if<ConversationSummary>(&entry)) {
            out.append(s->id);
        } else {
            // std::get throws if the entry holds another alternative, so a new kind of entry makes
            // the tests fail here instead of being left out of the list.
            const auto& group = std::get<ConversationKanbanDateGroupEntryData>(entry);
            out.append(group.dayKey + QLatin1Char('=') + group.dayLabel + QLatin1Char(':') + ids(group.conversations).join(','));
        }
    }
    return out;
}

// One "id/title/count" text for each column, in board order, for example "OPEN/Open/0".
QStringList columnIds(const ConversationKanbanBoardData& board)
{
    QStringList out;
    for (const auto& column : board.columns) {
        out.append(QStringLiteral("%1/%2/%3").arg(column.id, column.title).arg(column.count));
    }
    return out;
}

// Day groups follow the local calendar: a zone whose midnight is not UTC's.
class KanbanLocalDays : public ::testing::Test {
protected:
    // The old zone is saved before it is replaced. Whether TZ was set is kept apart from its
    // value, because qgetenv gives an empty array both for an unset and for an empty variable.
    void SetUp() override
    {
        hadTz_ = qEnvironmentVariableIsSet("TZ");
        oldTz_ = qgetenv("TZ");
        qputenv("TZ", "America/New_York");
        // Changing the environment does not by itself make the C library take up the new zone;
        // tzset reads TZ again.
        tzset();
    }
    // Puts back the state from before SetUp, whatever the test set TZ to in between. A variable
    // that was not set is removed again, since an empty TZ is not the same as none.
    void TearDown() override
    {
        hadTz_ ? qputenv("TZ", oldTz_) : qunsetenv("TZ");
        tzset();
    }
    // Milliseconds since the epoch for a wall-clock time in 2026, read in the zone in force at the
    // moment of the call. It has to be called after SetUp, and before a test switches the zone if
    // New York times are wanted. For example, March 5, 23:30 in New York is 04:30 UTC on March 6.
    static qint64 local(int month, int day, int hour, int minute = 0)
    {
        return QDateTime(QDate(2026, month, day), QTime(hour, minute), Qt::LocalTime).toMSecsSinceEpoch();
    }

private:
    bool hadTz_ = false;
    QByteArray oldTz_;
};

}  // namespace

TEST(KanbanFilterEngine, ScopesByProjectAndStatusThenMatchesTheQueryInInputOrder)
{
    // Task d carries a status that is not a known one and is later titled "login". It would match
    // the login queries by its text, so its absence from the results shows that scope is decided
    // apart from the query.
    std::vector<ConversationSummary> all{task("a"), task("b", "DONE"), task("c"), task("d", "ARCHIVED_OLD")};
    all[2].projectId = QStringLiteral("p2");
    all[2].projectName = QStringLiteral("Mobile");
    all[0].explicitTitle = QStringLiteral("fix login form");
    all[1].taskNotes = QStringLiteral("Login  notes");
    all[3].explicitTitle = QStringLiteral("login");

    // The scoped list depends on status and project alone, while matched narrows it by the query.
    // That is why the cases that differ only in their query all expect a, b and c as scoped.
    struct Case {
        const char* name;
        ConversationStatusFilter statuses;
        std::optional<QString> project;
        QString query;
        QStringList scoped;
        QStringList matched;
    };
    const auto only = [](QStringList s) { return ConversationStatusFilter::selected(s); };
    // The query "  Fix   LOGIN " becomes "fix login" and is found in a's "fix login form". The
    // notes "Login  notes" lose their double space in the same way, so "login notes" finds b.
    // "form derived" would need the end of a's title and the start of its derived title, which are
    // separate texts, so it finds nothing.
    const std::vector<Case> cases{
        {"everything, an unknown status never in scope", ConversationStatusFilter::all(), {}, {}, {"a", "b", "c"}, {"a", "b", "c"}},
        {"project", ConversationStatusFilter::all(), QStringLiteral("p2"), {}, {"c"}, {"c"}},
        {"statuses", only({"DONE"}), {}, {}, {"b"}, {"b"}},
        {"spaces only is no query", ConversationStatusFilter::all(), {}, QStringLiteral("   "), {"a", "b", "c"}, {"a", "b", "c"}},
        {"query normalised and case-insensitive", ConversationStatusFilter::all(), {}, QStringLiteral("  Fix   LOGIN "), {"a", "b", "c"}, {"a"}},
        {"notes match", ConversationStatusFilter::all(), {}, QStringLiteral("login notes"), {"a", "b", "c"}, {"b"}},
        {"project name", ConversationStatusFilter::all(), {}, QStringLiteral("mobile"), {"a", "b", "c"}, {"c"}},
        {"derived title", ConversationStatusFilter::all(), {}, QStringLiteral("DERIVED b"), {"a", "b", "c"}, {"b"}},
        {"no match across two texts", ConversationStatusFilter::all(), {}, QStringLiteral("form derived"), {"a", "b", "c"}, {}},
    };
    for (const Case& c : cases) {
        const auto result = ConversationKanbanFilterEngine::apply(all, {c.statuses, c.project, c.query});
        // The total counts the whole input, including d, which is in neither of the two lists.
        EXPECT_EQ(result.totalCount, 4) << c.name;
        EXPECT_EQ(ids(result.scoped), c.scoped) << c.name;
        EXPECT_EQ(ids(result.matched), c.matched) << c.name;
        // Texts prepared once for the list give the same answer.
        ConversationKanbanTaskIndex prepared(all);
        prepared.prepareSearchTexts();
        EXPECT_EQ(ids(ConversationKanbanFilterEngine::apply(all, {c.statuses, c.project, c.query}, &prepared).matched),
                  c.matched)
            << c.name;
    }
}

// The search finds a query wherever it stands in a text: at either end,
// after false starts on its first character, as the whole text; and never
// past a text's end. Checked against a plain substring search.
TEST(KanbanFilterEngine, TheQueryIsFoundAtEveryPlaceOfATextAndNowhereElse)
{
    std::vector<ConversationSummary> all;
    for (const char* title : {"aaab", "fix login form", "form", "ab", "caf\u00e9 cr\u00e8me", "rr rel", "xyz"}) {
        all.push_back(task(QString::fromUtf8(title)));
        // The title begins the searched text, the project ends it.
        all.back().derivedTitle = QString();
        all.back().projectName = QStringLiteral("Omega");
    }
    ConversationKanbanTaskIndex index(all);
    index.prepareSearchTexts();
    // Each query aims at one way a search can go wrong. "aab" occurs in "aaab" only from the
    // second character, after a false start at the first; "aaaab" is longer than the run of
    // letters there. "gao" begins with the last two letters of "omega" and would have to read past
    // the end of the text.
    for (const char* query : {"aab", "aaab", "aaaab", "b", "fix", "form", "forma", "in fo", "\u00e9 cr", "\u00e8me", "rel",
                              "rr r", "rrr", "z", "xyz ", "omega", "ga", "gao"}) {
        const QString q = QString::fromUtf8(query);
        const auto found = ConversationKanbanFilterEngine::match(index, {ConversationStatusFilter::all(), std::nullopt, q});
        QStringList expected;
        QStringList got;
        for (size_t i = 0; i < all.size(); ++i) {
            // The reference trims the query because match normalises it too: "xyz " has to find
            // "xyz". The queries are already in lower case, so a plain contains on the folded text
            // is enough.
            if (ConversationKanbanTaskIndex::searchTextOf(all[i]).contains(q.trimmed())) {
                expected.append(all[i].id);
            }
            // The matched flags stand at the positions of the tasks in the list the index was made
            // from, so the same i serves both.
            if (found.matched[i]) {
                got.append(all[i].id);
            }
        }
        EXPECT_EQ(got, expected) << query;
    }
}

// Typing searches only what matched the key before; every other change of
// the filters (a key taken back, another word, a status or project) does
// not. Each step answers as a fresh match does.
TEST(KanbanFilterEngine, AMatchFromTheOneBeforeEqualsAFreshMatch)
{
    std::vector<ConversationSummary> all{task("a"), task("b", "DONE"), task("c"), task("d"), task("e", "DONE"), task("f")};
    all[0].explicitTitle = QStringLiteral("fix login form");
    // The shorter queries first found where the longer ones do not go on.
    all[5].explicitTitle = QStringLiteral("l lo log logi login");
    all[1].taskNotes = QStringLiteral("Login  notes");
    all[2].projectId = QStringLiteral("p2");
    all[2].projectName = QStringLiteral("Mobile login");
    all[3].explicitTitle = QStringLiteral("logout");
    all[4].explicitTitle = QStringLiteral("login");
    ConversationKanbanTaskIndex index(all);
    index.prepareSearchTexts();
    const auto all5 = ConversationStatusFilter::all();
    const auto done = ConversationStatusFilter::selected({QStringLiteral("DONE")});
    // The order of the steps matters, since each one is matched from the result before it. "l" to
    // "login" narrows step by step, and "login " is the same query after trimming. Going back from
    // "login  n" to "login" must regain tasks that were dropped. "out" is part of "logout" but
    // does not continue it. "outl" continues "out" while the status changes, and "login mo"
    // continues "login m" while the project is lifted.
    const std::vector<ConversationKanbanFilters> steps{
        {all5, {}, QString()},
        {all5, {}, QStringLiteral("l")},
        {all5, {}, QStringLiteral("lo")},
        {all5, {}, QStringLiteral("LOGI")},
        {all5, {}, QStringLiteral("login ")},
        {all5, {}, QStringLiteral("login  n")},
        {all5, {}, QStringLiteral("login")},
        {all5, {}, QStringLiteral("logout")},
        {all5, {}, QStringLiteral("out")},
        {done, {}, QStringLiteral("outl")},
        {done, {}, QStringLiteral("login")},
        {all5, {}, QStringLiteral("login")},
        {all5, QStringLiteral("p2"), QStringLiteral("login m")},
        {all5, {}, QStringLiteral("login mo")},
        {all5, {}, QString()},
    };
    // Starts from the first step's own filters, so the first round also covers a match made from
    // an identical one.
    ConversationKanbanFilterMatch before = ConversationKanbanFilterEngine::match(index, steps.front());
    for (const ConversationKanbanFilters& filters : steps) {
        SCOPED_TRACE(qPrintable(filters.query()));
        const auto fresh = ConversationKanbanFilterEngine::match(index, filters);
        // Both matches read the same index; the third argument is the only difference, so a
        // deviation can come only from starting at the earlier result.
        const auto next = ConversationKanbanFilterEngine::match(index, filters, before);
        EXPECT_EQ(next.scoped, fresh.scoped);
        EXPECT_EQ(next.matched, fresh.matched);
        // The places found must agree too, not just the flags. In the title "l lo log logi login"
        // the first "l" is at 0, "lo" at 2, "logi" at 9 and "login" at 14, so a longer query
        // cannot simply take over the place of the shorter one.
        EXPECT_EQ(next.foundAt, fresh.foundAt);
        EXPECT_EQ(next.scopedCount, fresh.scopedCount);
        EXPECT_EQ(next.matchedCount, fresh.matchedCount);
        EXPECT_EQ(next.filters, filters);
        // The derived result is carried on, not the fresh one, so the steps form a chain and a
        // wrong entry would also show in later steps.
        before = next;
    }
}

TEST(KanbanFilterEngine, AnUntitledTaskMatchesItsFallbackTitleAndFlagsDescribeTheFilters)
{
    ConversationSummary untitled = task("u");
    // A title of spaces counts as no title. The search then reads the fallback title, which holds
    // "untitled", although that word is in none of the task's own fields.
    untitled.explicitTitle = QStringLiteral("   ");
    const auto result = ConversationKanbanFilterEngine::apply({untitled, task("x")}, {ConversationStatusFilter::all(), {}, QStringLiteral("untitled")});
    EXPECT_EQ(ids(result.matched), QStringList{"u"});

    // Default filters set no limits: no query, and a status filter that does not count as one.
    const ConversationKanbanFilters none;
    EXPECT_FALSE(none.hasQuery());
    EXPECT_FALSE(none.hasStatusFilter());
    const ConversationKanbanFilters narrowed(ConversationStatusFilter::selected({"DONE"}), {}, QStringLiteral(" a "));
    EXPECT_TRUE(narrowed.hasQuery());
    EXPECT_TRUE(narrowed.hasStatusFilter());
    EXPECT_EQ(narrowed.normalizedQuery(), QStringLiteral("a"));

    const auto empty = ConversationKanbanFilterEngine::apply({}, none);
    EXPECT_EQ(empty.totalCount, 0);
    EXPECT_TRUE(empty.scoped.empty());
    EXPECT_TRUE(empty.matched.empty());
}

TEST(KanbanOrganizer, DisplayOrderIsTotalAndFollowsEachRuleInTurn)
{
    // Each pair differs first in the rule named; the first task must lead.
    struct Case {
        const char* rule;
        std::function<void(ConversationSummary&, ConversationSummary&)> make;
    };
    // In most cases the second task is given an advantage under a later rule, so the named rule
    // has to outrank it. With "later activity", 5000 beats 3000 although b has the higher
    // priority. With "lower-cased title", "b" comes before "c", while by raw character codes "C"
    // would come before "b". Raw priority means that 9 beats 3 here, even though 9 has no column
    // of its own.
    const std::vector<Case> cases{
        {"pinned first", [](auto& a, auto& b) { a.pinned = true; b.lastActivityAt = 9000; }},
        {"later activity", [](auto& a, auto& b) { a.lastActivityAt = 5000; b.priority = 5; }},
        {"activity 0 uses update time", [](auto& a, auto& b) { a.lastActivityAt = 0; a.updatedAt = 4000; b.lastActivityAt = 3500; }},
        {"higher raw priority", [](auto& a, auto& b) { a.priority = 9; b.updatedAt = 2500; }},
        {"later update", [](auto& a, auto& b) { a.updatedAt = 2500; b.createdAt = 1500; }},
        {"later creation", [](auto& a, auto& b) { a.createdAt = 1500; b.explicitTitle = QStringLiteral("A"); }},
        {"lower-cased title", [](auto& a, auto& b) { a.explicitTitle = QStringLiteral("b"); b.explicitTitle = QStringLiteral("C"); }},
        {"fallback title sorts", [](auto& a, auto& b) { a.explicitTitle = QStringLiteral("Apple"); b.explicitTitle = std::nullopt; }},
        {"id", [](auto& a, auto& b) { a.explicitTitle = b.explicitTitle = QStringLiteral("same"); }},
    };
    for (const Case& c : cases) {
        ConversationSummary a = task("id-1");
        ConversationSummary b = task("id-2");
        c.make(a, b);
        // Both input orders must give the same result; otherwise a sort that leaves equal tasks
        // where they were could pass by luck.
        for (const auto& input : {std::vector{a, b}, std::vector{b, a}}) {
            const auto board = ConversationKanbanOrganizer::build(input, ConversationKanbanGroupingMode::status,
                                                                  ConversationKanbanOrderMode::recentActivity);
            // Column 1 is OPEN, the default status of the helper, and recent activity gives it a
            // single section.
            EXPECT_EQ(entryIds(board.columns[1].sections[0]), (QStringList{"id-1", "id-2"})) << c.rule;
        }
    }
}

TEST(KanbanOrganizer, ColumnsAndSectionsForEachGroupingAndOrder)
{
    const std::vector<ConversationSummary> none;
    const auto emptyStatus = ConversationKanbanOrganizer::build(none, ConversationKanbanGroupingMode::status,
                                                                ConversationKanbanOrderMode::secondaryGrouping);
    // The five known statuses keep their columns without any tasks, in this fixed order.
    EXPECT_EQ(columnIds(emptyStatus), (QStringList{"DRAFT/Draft/0", "OPEN/Open/0", "EXECUTING/Executing/0", "DONE/Done/0", "REJECTED/Rejected/0"}));
    // Stops the test if the count is wrong, since the lines below index up to section 4.
    ASSERT_EQ(emptyStatus.columns[0].sections.size(), 5u);
    EXPECT_EQ(emptyStatus.columns[0].sections[0].id, QStringLiteral("priority-5"));
    EXPECT_EQ(emptyStatus.columns[0].sections[4].title, QStringLiteral("Priority 1"));
    EXPECT_TRUE(emptyStatus.showsSecondaryGrouping);
    const auto emptyPriority = ConversationKanbanOrganizer::build(none, ConversationKanbanGroupingMode::priority,
                                                                  ConversationKanbanOrderMode::recentActivity);
    EXPECT_EQ(columnIds(emptyPriority), (QStringList{"priority-5/Priority 5/0", "priority-4/Priority 4/0", "priority-3/Priority 3/0", "priority-2/Priority 2/0", "priority-1/Priority 1/0"}));
    EXPECT_EQ(emptyPriority.columns[0].sections.size(), 1u);
    EXPECT_EQ(emptyPriority.columns[0].sections[0].id, QStringLiteral("recent-activity"));
    EXPECT_FALSE(emptyPriority.showsSecondaryGrouping);

    const std::vector<ConversationSummary> tasks{task("a", "ARCHIVED_OLD", 0), task("b", "OPEN", 9), task("c", "DONE", 5),
                                                 task("d", "IN_REVIEW", 1)};
    const auto byStatus = ConversationKanbanOrganizer::build(tasks, ConversationKanbanGroupingMode::status,
                                                             ConversationKanbanOrderMode::secondaryGrouping);
    // Statuses outside the known five get columns of their own behind them, with a title made from
    // the id: "ARCHIVED_OLD" becomes "Archived Old". mid(5) skips the fixed columns.
    EXPECT_EQ(columnIds(byStatus).mid(5), (QStringList{"ARCHIVED_OLD/Archived Old/1", "IN_REVIEW/In Review/1"}));
    // Priorities 0 and 9 land in priority 3.
    EXPECT_EQ(entryIds(byStatus.columns[5].sections[2]), QStringList{"a"});
    EXPECT_EQ(entryIds(byStatus.columns[1].sections[2]), QStringList{"b"});

    const auto byPriority = ConversationKanbanOrganizer::build(tasks, ConversationKanbanGroupingMode::priority,
                                                               ConversationKanbanOrderMode::secondaryGrouping);
    // The two tasks are a with priority 0 and b with priority 9; both fall back to 3, so no task
    // is lost from the board.
    EXPECT_EQ(columnIds(byPriority)[2], QStringLiteral("priority-3/Priority 3/2"));
    QStringList sectionIds;
    for (const auto& section : byPriority.columns[2].sections) {
        sectionIds.append(QStringLiteral("%1:%2").arg(section.id).arg(section.count));
    }
    // A column lists the five known statuses even at zero, then the unknown ones among its own
    // tasks. IN_REVIEW is missing because its task d has priority 1 and so lies in another column.
    EXPECT_EQ(sectionIds, (QStringList{"DRAFT:0", "OPEN:1", "EXECUTING:0", "DONE:0", "REJECTED:0", "ARCHIVED_OLD:1"}));
    EXPECT_EQ(byPriority.totalCount, 4);

    // Recent activity under priority columns keeps DONE tasks as plain cards.
    const auto priorityRecent = ConversationKanbanOrganizer::build(tasks, ConversationKanbanGroupingMode::priority,
                                                                   ConversationKanbanOrderMode::recentActivity);
    EXPECT_EQ(entryIds(priorityRecent.columns[0].sections[0]), QStringList{"c"});
}

TEST_F(KanbanLocalDays, FinishedTasksGroupByLocalDayAsRunsOfTheSortedOrder)
{
    auto done = [](const char* id, qint64 completedAt) {
        ConversationSummary s = task(QString::fromLatin1(id), QStringLiteral("DONE"));
        s.completedAt = completedAt;
        return s;
    };
    // Half past eleven at night and half past midnight are 04:30 and 05:30 UTC on the same UTC
    // day, March 6. Grouping by UTC would put both into one group; the local calendar parts them.
    ConversationSummary late = done("late", local(3, 5, 23, 30));
    ConversationSummary early = done("early", local(3, 6, 0, 30));
    ConversationSummary pinned = done("pinned", local(3, 1, 10));
    pinned.pinned = true;
    ConversationSummary first = done("first", local(3, 1, 9));
    // No completion time: the day of its effective last activity.
    ConversationSummary noCompletion = task("nocomp", QStringLiteral("DONE"));
    // With a last activity of 0 the update time stands in, which puts this task on March 5 at
    // 8:00, behind the one finished that evening.
    noCompletion.lastActivityAt = 0;
    noCompletion.updatedAt = local(3, 5, 8);
    const auto board = ConversationKanbanOrganizer::build({first, late, pinned, early, noCompletion},
                                                          ConversationKanbanGroupingMode::status,
                                                          ConversationKanbanOrderMode::recentActivity);
    // Column 3 is DONE. Grouped by status and ordered by recent activity, it is laid out in day
    // groups.
    const auto& section = board.columns[3].sections[0];
    EXPECT_EQ(section.id, QStringLiteral("recent-activity"));
    // Counts the tasks, not the four groups they form.
    EXPECT_EQ(section.count, 5);
    // A group is a run of neighbours with the same day in the sorted order, not a bucket per day.
    // The pinned task leads with its March 1 group; the other task of March 1 comes last, so the
    // same day key appears twice. Code that takes the key as unique within a section would mix up
    // the two.
    EXPECT_EQ(entryIds(section), (QStringList{"2026-03-01=Mar 1, 2026:pinned", "2026-03-06=Mar 6, 2026:early",
                                              "2026-03-05=Mar 5, 2026:late,nocomp", "2026-03-01=Mar 1, 2026:first"}));
    // Other columns keep one plain section.
    EXPECT_TRUE(board.columns[1].sections[0].entries.empty());
}

// The board keeps the local days it met from one task list to the next;
// those days belong to the zone they were met in.
TEST_F(KanbanLocalDays, DaysKeptFromTheListBeforeFollowAZoneChange)
{
    std::vector<ConversationSummary> list;
    for (int hour : {1, 13, 23}) {
        ConversationSummary s = task(QStringLiteral("h%1").arg(hour), QStringLiteral("DONE"));
        s.completedAt = local(3, 5, hour);
        list.push_back(s);
    }
    // Builds from the list and its index. The null in place of the matched flags means that no
    // filter applies and every task is shown.
    const auto days = [](const std::vector<ConversationSummary>& tasks, const ConversationKanbanTaskIndex& index) {
        const auto board = ConversationKanbanOrganizer::build(tasks, index, nullptr, ConversationKanbanGroupingMode::status,
                                                              ConversationKanbanOrderMode::recentActivity);
        return entryIds(board.columns[3].sections[0]);
    };
    ConversationKanbanTaskIndex first(list);
    // This build has to happen before the zone changes, so that the index has already met these
    // days as New York days.
    EXPECT_EQ(days(list, first), QStringList{"2026-03-05=Mar 5, 2026:h23,h13,h1"});

    qputenv("TZ", "Asia/Tokyo");  // 14 hours ahead of New York in March
    tzset();
    const std::vector<ConversationSummary> next = list;
    const ConversationKanbanTaskIndex kept(next, std::move(first));
    // Finished at 1:00, 13:00 and 23:00 in New York, the tasks fall at 15:00 on March 5 and at
    // 3:00 and 13:00 on March 6 in Tokyo. One group becomes two, so days carried over unchanged
    // would show at once.
    const QStringList expected{"2026-03-06=Mar 6, 2026:h23,h13", "2026-03-05=Mar 5, 2026:h1"};
    // A new index with nothing carried over confirms the expected days first; the next line asks
    // the same of the one made from the old index.
    EXPECT_EQ(days(next, ConversationKanbanTaskIndex(next)), expected);
    EXPECT_EQ(days(next, kept), expected);
}

TEST(KanbanOrderModeLabel, NamesTheDimensionTheSectionsFollow)
{
    using G = ConversationKanbanGroupingMode;
    using O = ConversationKanbanOrderMode;
    // Sections follow the dimension that the columns do not: status columns are divided by
    // priority and the other way round. Under recent activity the grouping makes no difference to
    // the label.
    EXPECT_EQ(conversationKanbanOrderModeLabel(O::secondaryGrouping, G::status), QStringLiteral("Priority"));
    EXPECT_EQ(conversationKanbanOrderModeLabel(O::secondaryGrouping, G::priority), QStringLiteral("Status"));
    EXPECT_EQ(conversationKanbanOrderModeLabel(O::recentActivity, G::priority), QStringLiteral("Recent activity"));
    EXPECT_EQ(conversationKanbanOrderModeLabel(O::recentActivity, G::status), QStringLiteral("Recent activity"));
}

// Returns a reference into the list, so changes act on the task in place. The id must be in the
// list, as the result of the search is dereferenced without a check, and the reference must not be
// used after the list grows or shrinks. Of a repeated id it gives the first.
ConversationSummary& byId(std::vector<ConversationSummary>& list, const char* id)
{
    return *std::find_if(list.begin(), list.end(), [&](const auto& t) { return t.id == QLatin1String(id); });
}

// The board keeps one index per task list and makes the next from it; after
// every kind of change the board it shows must be the one a fresh start gives.
TEST(KanbanTaskIndex, AnIndexMadeFromThePreviousListFiltersAndOrganisesLikeAFreshOne)
{
    using G = ConversationKanbanGroupingMode;
    using O = ConversationKanbanOrderMode;
    std::vector<ConversationSummary> list;
    for (int i = 0; i < 12; ++i) {
        const QString statuses[] = {"DRAFT", "OPEN", "EXECUTING", "DONE", "REJECTED", "IN_REVIEW"};
        ConversationSummary s = task(QStringLiteral("t%1").arg(i), statuses[i % 6], 1 + i % 5);
        s.lastActivityAt = 3000 + i * 10;
        // Every task gets a completion time, also those that are not DONE. The two tasks that
        // start as DONE, t3 and t9, both get 0, so their order is left to the later rules until a
        // step changes one of them.
        s.completedAt = 86'400'000LL * (i % 3);
        s.taskNotes = QStringLiteral("notes %1").arg(i);
        s.previewText = QStringLiteral("preview %1").arg(i);
        list.push_back(s);
    }
    // One change to the list, with a query that is sensitive to it and a limit on how much work
    // the next index may repeat.
    struct Step {
        const char* change;
        std::function<void(std::vector<ConversationSummary>&)> apply;
        QString query;  // a query the change makes or breaks a match for
        int newTexts = 2;  // at most this many search texts made anew
    };
    // The steps build on each other: each one changes the list left by the one before, so moving
    // or removing a step alters what the later ones meet. "deleted" takes out the very task whose
    // notes were set to "Comet  tail" earlier, and its query must then find nothing.
    const std::vector<Step> steps{
        {"title edited", [](auto& l) { l[1].explicitTitle = QStringLiteral("Quasar"); }, QStringLiteral("quasar")},
        {"title cleared to the fallback", [](auto& l) { l[1].explicitTitle = std::nullopt; }, QStringLiteral("untitled")},
        {"derived title", [](auto& l) { l[2].derivedTitle = QStringLiteral("Nebula plan"); }, QStringLiteral("nebula")},
        {"notes", [](auto& l) { l[3].taskNotes = QStringLiteral("Comet  tail"); }, QStringLiteral("comet tail")},
        {"preview", [](auto& l) { l[4].previewText = QStringLiteral("Pulsar"); }, QStringLiteral("pulsar")},
        {"project moved and renamed",
         [](auto& l) {
             // The task leaves p1, so the runs below that are limited to p1 must no longer show
             // it.
             l[5].projectId = QStringLiteral("p2");
             l[5].projectName = QStringLiteral("Orbit");
         },
         QStringLiteral("orbit")},
        {"status and priority", [](auto& l) { l[6].status = QStringLiteral("DONE"); l[6].priority = 5; }, QStringLiteral("t6")},
        {"pinned and touched", [](auto& l) { l[7].pinned = true; l[8].lastActivityAt = 99'000; }, QStringLiteral("t")},
        {"deleted", [](auto& l) { l.erase(l.begin() + 3); }, QStringLiteral("comet")},
        {"added in front",
         [](auto& l) {
             // Inserting in front moves each older task by one position, so what is carried over
             // cannot be tied to positions alone.
             ConversationSummary s = task(QStringLiteral("new"), QStringLiteral("OPEN"));
             s.explicitTitle = QStringLiteral("Quasar two");
             l.insert(l.begin(), s);
         },
         QStringLiteral("quasar")},
        {"reordered", [](auto& l) { std::reverse(l.begin(), l.end()); }, QStringLiteral("preview")},
        // Changes of what the display order compares: the orders before are
        // kept for the other tasks and the changed ones are put back in.
        {"finished earlier than the others", [](auto& l) { byId(l, "t9").completedAt = -86'400'000LL; }, QStringLiteral("t")},
        {"touched into a tie",
         [](auto& l) {
             // After these assignments t10 and t11 are equal in each rule before the title, so
             // "t10" leads "t11" by title. The next step renames t10 to "z last", which turns that
             // pair around.
             ConversationSummary& a = byId(l, "t10");
             const ConversationSummary& b = byId(l, "t11");
             a.pinned = b.pinned;
             a.lastActivityAt = b.lastActivityAt;
             a.updatedAt = b.updatedAt;
             a.priority = b.priority;
             a.createdAt = b.createdAt;
         },
         QStringLiteral("t")},
        {"tie decided by the title", [](auto& l) { byId(l, "t10").explicitTitle = QStringLiteral("z last"); }, QStringLiteral("last")},
        {"unpinned", [](auto& l) { byId(l, "t7").pinned = false; }, QStringLiteral("t")},
        {"reopened and moved to the front",
         [](auto& l) {
             auto at = std::find_if(l.begin(), l.end(), [](const auto& t) { return t.id == QStringLiteral("t9"); });
             // The task is copied before the erase, which makes the iterator invalid.
             ConversationSummary s = *at;
             s.status = QStringLiteral("OPEN");
             s.completedAt = std::nullopt;
             // This does not bring the task forward by itself: its last activity is not 0, so the
             // update time counts only when activity and priority are equal.
             s.updatedAt = 50'000;
             l.erase(at);
             l.insert(l.begin(), s);
         },
         QStringLiteral("t")},
        {"finished, priority and creation changed",
         [](auto& l) {
             byId(l, "t1").status = QStringLiteral("DONE");
             byId(l, "t1").completedAt = 86'400'000LL * 2 + 5;
             byId(l, "t2").priority = 1;
             byId(l, "t5").createdAt = 9'999;
         },
         QStringLiteral("t")},
        {"finished and moved from the end to the front",
         [](auto& l) {
             ConversationSummary s = l.back();
             s.status = QStringLiteral("DONE");
             s.completedAt = 86'400'000LL * 4;
             // Just above the 99'000 given to another task earlier, so the moved task has the
             // latest activity, as it has the latest completion.
             s.lastActivityAt = 99'500;
             l.pop_back();
             l.insert(l.begin(), s);
         },
         QStringLiteral("t")},
        {"every task new but one",
         [](auto& l) {
             // Starts at 1, so the first task alone keeps its id and text. The limit of 99 new
             // texts in this step lifts the reuse check, since 12 tasks less 99 is below zero.
             for (size_t i = 1; i < l.size(); ++i) {
                 l[i].id = QStringLiteral("n%1").arg(i);
                 l[i].explicitTitle = QStringLiteral("Fresh %1").arg(i);
             }
         },
         QStringLiteral("fresh"), 99},
        {"an id twice", [](auto& l) { l.push_back(l[2]); }, QStringLiteral("t")},
    };
    // Two boards: one prepares the missing texts at once (a search came
    // first), the other one at a time, as the board does between frames.
    const auto oneByOne = [](ConversationKanbanTaskIndex& index) {
        // One more than the size, so that the first call may still report every text as missing.
        size_t left = index.size() + 1;
        // Each call makes at most one text and returns how many are still missing; 0 ends the
        // loop. The count must fall every time, and if it does not, the assertion leaves the
        // lambda instead of looping for ever.
        while (size_t now = index.prepareSearchTexts(1)) {
            ASSERT_LT(now, left);
            left = now;
        }
    };
    ConversationKanbanTaskIndex inPlace(list);
    inPlace.prepareSearchTexts();
    ConversationKanbanTaskIndex sliced(list);
    oneByOne(sliced);
    for (const Step& step : steps) {
        // Each list arrives as a new one; the one before stays unchanged
        // until the next index, which reads it, is made.
        std::vector<ConversationSummary> next = list;
        step.apply(next);
        inPlace = ConversationKanbanTaskIndex(next, std::move(inPlace));
        sliced = ConversationKanbanTaskIndex(next, std::move(sliced));
        // The old list may be replaced only now, after both indexes have been made from their
        // predecessors.
        list = std::move(next);
        for (ConversationKanbanTaskIndex* kept : {&inPlace, &sliced}) {
            // Asked before the missing texts are made, so it counts what came over from the index
            // before. With 12 tasks and the usual limit of 2, at least 10 texts must have been
            // kept.
            EXPECT_GE(kept->reusedSearchTexts(), int(list.size()) - step.newTexts) << step.change;
        }
        inPlace.prepareSearchTexts();
        oneByOne(sliced);
        for (const ConversationKanbanTaskIndex* kept : {&inPlace, &sliced}) {
            ASSERT_TRUE(kept->hasSearchTexts()) << step.change;
            // As ids: a repeated id may take either of its places.
            const auto orderIds = [&](const std::vector<int>& order) {
                QStringList out;
                for (const int i : order) {
                    out.append(list[size_t(i)].id);
                }
                return out;
            };
            const ConversationKanbanTaskIndex fresh(list);
            // Both orders hold positions in the list, and they are compared directly here because
            // a wrong order might not show on a filtered board.
            EXPECT_EQ(orderIds(kept->activityOrder()), orderIds(fresh.activityOrder())) << step.change;
            EXPECT_EQ(orderIds(kept->doneOrder()), orderIds(fresh.doneOrder())) << step.change;
            // The empty query is run as well, so the board is also compared with every task in
            // scope on it and not just with the few that match.
            for (const QString& query : {step.query, QString()}) {
                for (const std::optional<QString>& project : {std::optional<QString>(), std::optional<QString>(QStringLiteral("p1"))}) {
                    const ConversationKanbanFilters filters{ConversationStatusFilter::all(), project, query};
                    // The reference takes the plain route: it copies the matching tasks out and
                    // organises that smaller list with nothing carried over. The kept index
                    // instead leaves the list whole and hands over flags by position. Both routes
                    // must end in the same columns.
                    const auto fresh = ConversationKanbanFilterEngine::apply(list, filters);
                    const auto found = ConversationKanbanFilterEngine::match(*kept, filters);
                    for (G g : {G::status, G::priority}) {
                        for (O o : {O::secondaryGrouping, O::recentActivity}) {
                            const auto expected = ConversationKanbanOrganizer::build(fresh.matched, g, o);
                            const auto board = ConversationKanbanOrganizer::build(list, *kept, &found.matched, g, o);
                            EXPECT_EQ(board.columns, expected.columns) << step.change << " / " << qPrintable(query);
                            EXPECT_EQ(board.totalCount, expected.totalCount) << step.change;
                        }
                    }
                    EXPECT_EQ(found.matchedCount, int(fresh.matched.size())) << step.change << " / " << qPrintable(query);
                    EXPECT_EQ(found.scopedCount, int(fresh.scoped.size())) << step.change;
                }
            }
        }
    }
}

// The search texts take a one-pass path for ASCII text; every text must fold
// exactly as the comparable form lower-cased does.
TEST(KanbanTaskIndex, SearchTextsFoldLikeTheComparableFormInLowerCase)
{
    // The cases sit where a fast path could go astray. The form feed and the "d" are in separate
    // literals because a hex escape would otherwise take in the "d". "Z@[`{~" holds the neighbours
    // of the letter ranges: only the Z may change, while a fold that just sets the 0x20 bit would
    // turn "@" into "`" and "[" into "{".
    const QString texts[] = {
        QString(), QStringLiteral("   "), QStringLiteral("Fix LOGIN form"), QStringLiteral("  a\t\tb \r\n c\x0b\x0c" "d  "),
        QStringLiteral("line\r\nbreak"), QStringLiteral("ÄRGER  Über"), QStringLiteral("\uFEFFBom title"),
        QStringLiteral("İstanbul"), QStringLiteral("a\u00A0\u2003b"), QStringLiteral("x\u0085y"), QStringLiteral("Z@[`{~")};
    for (const QString& text : texts) {
        ConversationSummary s;
        s.explicitTitle = text;
        s.derivedTitle = text;
        s.taskNotes = text;
        s.previewText = text;
        s.projectName = text;
        // The slow but plain definition of folding, against which the result of searchTextOf is
        // measured.
        const auto reference = [](const QString& t) { return TextNormalizer::normalizeComparableText(t).toLower(); };
        // Five parts joined by line feeds, empty ones included. The title part goes through the
        // fallback, so for an empty or blank text it differs from the other four. The separators
        // are also why "form derived", with its space, cannot match across two parts.
        const QString expected = reference(s.explicitTitleOrFallback()) + QLatin1Char('\n') + reference(text)
                                 + QLatin1Char('\n') + reference(text) + QLatin1Char('\n') + reference(text)
                                 + QLatin1Char('\n') + reference(text);
        EXPECT_EQ(ConversationKanbanTaskIndex::searchTextOf(s), expected) << qPrintable(text);
    }
}
