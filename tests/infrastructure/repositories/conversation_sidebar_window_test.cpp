// The sidebar's windowed read on a real library file: the order the database
// computes is the order the summaries get in C++ (conflict packs, then pinned
// tasks first), for every project filter, over random libraries with packs,
// ties, hidden rows and tasks of other projects; and the window reads only
// as far as it is asked.
#include "infrastructure/repositories/conversation_repository.h"
#include "repository_test_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace corvane;
using corvane::testing::await;
using corvane::testing::idsOf;

namespace {

// Holds the windowed read against a second route to the same list: window() has the database order
// and cut the rows, while reference() sorts the summaries in C++ and filters them afterwards.
class ConversationSidebarWindowTest : public corvane::testing::RepositoryTest {
protected:
    // The projects must exist before a conversation names them in project_id; fillRandomLibrary()
    // draws its project from these three.
    void SetUp() override
    {
        RepositoryTest::SetUp();
        for (const char* id : {"p1", "p2", "p3"}) {
            exec(QStringLiteral("INSERT INTO projects (id, name, normalized_name, created_at, updated_at) "
                                "VALUES (?, ?, ?, 1, 1)"),
                 {QString::fromLatin1(id), QString::fromLatin1(id), QString::fromLatin1(id)});
        }
    }

    ConversationSidebarWindow window(ConversationSidebarWindowRequest request)
    {
        // The request is captured by value, so the job handed to the database does not lean on
        // this function's parameter.
        return await(db->execute([request](SqlConnection& c) {
            return ConversationRepository::conversationSidebarWindow(c, request);
        }));
    }

    // The order the list had when it sorted every summary in C++.
    std::vector<ConversationSummary> reference(const std::optional<QString>& projectId)
    {
        std::vector<ConversationSummary> all = await(db->execute([](SqlConnection& c) {
            return ConversationRepository::sortConversationSummaries(
                ConversationRepository::conversationSummaries(c, std::nullopt));
        }));
        std::vector<ConversationSummary> listed;
        for (ConversationSummary& summary : all) {
            // Filtering comes after the sort, so a pack keeps the place that its members in other
            // projects helped to give it.
            if (!projectId || summary.projectId == *projectId) {
                listed.push_back(std::move(summary));
            }
        }
        // The split goes by a task's own pin, not its pack's: with a pinned copy of an unpinned
        // original, the sort gives "original, copy" and this gives the copy first. It has to be
        // the stable variant, or the pack order inside both halves would be lost.
        std::stable_partition(listed.begin(), listed.end(), [](const ConversationSummary& s) { return s.pinned; });
        return listed;
    }

    // A library where packs, pins, priorities and times collide often.
    void fillRandomLibrary(unsigned seed, int count)
    {
        std::mt19937 random(seed);
        // Yields 0 to n - 1, so n must be at least 1; that is why the draw from ids below is
        // guarded by isEmpty().
        auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
        QStringList ids;
        await(db->transaction([&](SqlConnection& c) {
            for (int i = 0; i < count; ++i) {
                // A draw of 7 for row 12 gives "t007-12": the suffix keeps ids unique, and the
                // random prefix keeps id order apart from insertion order.
                const QString id = QStringLiteral("t%1").arg(pick(1000), 3, 10, QLatin1Char('0'))
                                   + QStringLiteral("-%1").arg(i);
                SqlValue group;
                SqlValue origin;
                SqlValue conflictAt;
                if (!ids.isEmpty() && pick(4) == 0) {
                    // The list holds copies as well, so the task picked here may itself be a copy
                    // and packs can refer to one another in chains.
                    const QString original = ids[pick(int(ids.size()))];
                    // A copy in its original's pack, one without an origin, one whose pack has no
                    // original row, and a row with only an origin (a pack of its own, yet no original).
                    const int kind = pick(4);
                    const SqlValue lost(QStringLiteral("lost-group-%1").arg(pick(3)));
                    group = kind == 2 ? lost : kind == 3 ? SqlValue() : SqlValue(original);
                    origin = kind == 1 ? SqlValue() : SqlValue(original);
                    conflictAt = pick(2) == 0 ? SqlValue() : SqlValue(qint64(pick(5)));
                }
                const qint64 updated = pick(6);
                // Braces evaluate their elements from left to right, so the draws happen in a
                // fixed order and a seed that fails can be run again with the same rows.
                c.execute(QStringLiteral(
                              "INSERT INTO conversations (id, project_id, title, preview_text, status, pinned, "
                              "priority, created_at, updated_at, last_activity_at, archived_at, conflict_group_id, "
                              "conflict_origin_conversation_id, conflict_created_at) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                          {id, QStringLiteral("p%1").arg(1 + pick(3)),
                           pick(4) == 0 ? SqlValue() : SqlValue(QStringLiteral(" Task %1 ").arg(i)),
                           QStringLiteral("preview %1").arg(i),
                           QStringList{"DRAFT", "OPEN", "EXECUTING", "DONE", "REJECTED"}[pick(5)], qint64(pick(6) == 0),
                           qint64(1 + pick(5)), qint64(pick(5)), updated, pick(3) == 0 ? qint64(0) : qint64(pick(6)),
                           pick(20) == 0 ? SqlValue(qint64(7)) : SqlValue(), group, origin, conflictAt},
                          {QStringLiteral("conversations")});
                // Added after its own insert, so a copy can refer to an earlier row but not to
                // itself.
                ids << id;
            }
        }));
        // 150 tasks give 7 marks and 200 give 10; the same task may be drawn twice, so fewer may
        // end up marked.
        for (int i = 0; i < count / 20; ++i) {
            setPendingDelete(SyncEntityType::conversation, ids[pick(int(ids.size()))], true);
        }
        setPendingDelete(SyncEntityType::project, QStringLiteral("p3"), pick(2) == 0);
    }
};

TEST_F(ConversationSidebarWindowTest, ListsInTheOrderTheSortedSummariesHadForEveryFilter)
{
    for (unsigned seed = 1; seed <= 6; ++seed) {
        // The delete marks are cleared along with the rows, so one seed's hidden tasks cannot leak
        // into the next library.
        exec(QStringLiteral("DELETE FROM entity_sync_meta"));
        exec(QStringLiteral("DELETE FROM conversations"));
        fillRandomLibrary(seed, 150);
        for (const std::optional<QString>& project :
             {std::optional<QString>(), std::optional<QString>(QStringLiteral("p1")),
              std::optional<QString>(QStringLiteral("p3"))}) {
            const std::vector<ConversationSummary> expected = reference(project);
            // The limit is far above the 150 rows written, so the window covers the whole list.
            const ConversationSidebarWindow all = window({.projectId = project, .limit = 1000});
            // Has to be an ASSERT: equal id lists also mean equal lengths, which the indexing of
            // all.rows below relies on.
            ASSERT_EQ(idsOf(all.rows), idsOf(expected)) << "seed " << seed << " project "
                                                        << qPrintable(project.value_or(QStringLiteral("all")));
            EXPECT_EQ(all.total, int(expected.size()));
            for (size_t i = 0; i < expected.size(); ++i) {
                const ConversationSidebarRow& row = all.rows[i];
                EXPECT_EQ(row.explicitTitle, expected[i].explicitTitle);
                EXPECT_EQ(row.derivedTitle, expected[i].derivedTitle);
                EXPECT_EQ(row.previewText, expected[i].previewText);
                EXPECT_EQ(row.status, expected[i].status);
                EXPECT_EQ(row.priority, expected[i].priority);
                EXPECT_EQ(row.pinned, expected[i].pinned);
            }
        }
    }
}

TEST_F(ConversationSidebarWindowTest, ReadsTheFirstRowsAndDownToTheTaskItIsToldToReach)
{
    fillRandomLibrary(42, 200);
    const QStringList order = idsOf(reference(QStringLiteral("p1")));
    // The cases below take order[25] and expect 29 rows, so a shorter list would make them
    // meaningless.
    ASSERT_GT(order.size(), 30);
    const auto firstIds = [&](int n) { return order.mid(0, n); };

    struct Case {
        const char* name;
        ConversationSidebarWindowRequest request;
        int expectedRows;
    };
    const QString deep = order[25];
    const QString last = order.back();
    // The task at index 25 is the 26th row, and 3 rows after it make 29, past the limit of 10. The
    // one at index 2 would need just 6 rows, so the limit stands. After the last task there is
    // nothing left to add, so the 5 extra rows are cut off at the end of the list.
    const Case cases[] = {
        {"first page", {.projectId = QStringLiteral("p1"), .limit = 10}, 10},
        {"nothing asked still reads one row", {.projectId = QStringLiteral("p1"), .limit = 0}, 1},
        {"a task past the page and the rows after it", {QStringLiteral("p1"), 10, deep, 3}, 29},
        {"a task inside the page adds nothing", {QStringLiteral("p1"), 10, order[2], 3}, 10},
        {"the last task: no rows past the end", {QStringLiteral("p1"), 10, last, 5}, int(order.size())},
        {"a task of another project is not reached", {QStringLiteral("p1"), 10, QStringLiteral("missing"), 3}, 10},
    };
    for (const Case& c : cases) {
        const ConversationSidebarWindow read = window(c.request);
        EXPECT_EQ(idsOf(read.rows), firstIds(c.expectedRows)) << c.name;
        // The total counts the filter's whole list, however few rows were read.
        EXPECT_EQ(read.total, int(order.size())) << c.name;
    }
    // An unknown project is no error: the result equals a default-constructed window.
    EXPECT_EQ(window({.projectId = QStringLiteral("nowhere"), .limit = 10}), ConversationSidebarWindow{});
}

}  // namespace
