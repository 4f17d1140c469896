// The reduced list-order watch keeps its list on the worker and, after a
// commit, re-reads only the tasks whose rows changed: after every kind of
// write its list must be the one a whole read gives.
#include "application/services/local_delete_purge_service.h"
#include "infrastructure/repositories/conversation_repository.h"
#include "infrastructure/repositories/project_repository.h"
#include "repository_test_fixture.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>

#include <sqlite3.h>

#include <functional>

using namespace corvane;
using corvane::testing::await;
using corvane::testing::idsOf;

namespace {

using Records = std::vector<ConversationListOrderRecord>;

// What a list keeps of each record, like the sidebar's: no notes, no counts.
Records dropNotes(Records records)
{
    // The records were taken by value, so blanking them here never reaches the caller's list.
    for (ConversationListOrderRecord& record : records) {
        record.taskNotes = QString();
        record.dialogCount = 0;
    }
    return records;
}

// Holds a watch that has already delivered its first list, next to a whole read that serves as the
// expected result. The watch and the whole read both pass through dropNotes, otherwise their
// records could not compare equal.
class ConversationListOrderWatchTest : public corvane::testing::RepositoryTest {
protected:
    void SetUp() override
    {
        RepositoryTest::SetUp();
        repository = std::make_unique<ConversationRepository>(*db, ids, clock);
        exec(QStringLiteral("INSERT INTO projects (id, name, normalized_name, created_at, updated_at) VALUES "
                            "('p1', 'Work', 'work', 1, 1), ('p2', 'Home', 'home', 1, 1), "
                            "('p3', 'Side', 'side', 1, 1)"));
        // Thirty tasks over three projects with ties in every ordering field,
        // and a pack: t05 with two conflict copies.
        for (int i = 1; i <= 30; ++i) {
            // The remainders spread the tasks evenly: i % 3 + 1 gives ten to each project, so t01
            // goes to p2, t02 to p3 and t03 to p1. Only t11 and t22 start pinned.
            addTask(QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("p%1").arg(i % 3 + 1),
                    i % 5 + 1, 100 + i % 7, i % 11 == 0);
        }
        for (const char* copy : {"t05-copy-a", "t05-copy-b"}) {
            exec(QStringLiteral("INSERT INTO conversations (id, project_id, title, priority, created_at, updated_at, "
                                "last_activity_at, conflict_group_id, conflict_origin_conversation_id, "
                                "conflict_created_at) VALUES (?, 'p1', ?, 2, 5, 5, 90, 't05', 't05', ?)"),
                 {QString::fromLatin1(copy), QString::fromLatin1(copy), copy[8] == 'a' ? 7 : 6},
                 {QStringLiteral("conversations")});
        }
        // The watch starts after the rows are in, so its first delivery is a whole read and the
        // writes of a test are the first changes it has to follow.
        watch = repository->watchConversationListOrder(&dropNotes);
        settle();
    }

    // Inserts the row by plain SQL, past the repository, so project, priority and activity can be
    // set freely. The notes are filled in so that dropNotes has something to remove.
    void addTask(const QString& id, const QString& project, qint64 priority, qint64 activity, bool pinned = false)
    {
        exec(QStringLiteral("INSERT INTO conversations (id, project_id, title, task_notes, priority, pinned, "
                            "created_at, updated_at, last_activity_at) VALUES (?, ?, ?, 'notes', ?, ?, 1, 2, ?)"),
             {id, project, QStringLiteral("Task ") + id, priority, pinned ? 1 : 0, activity},
             {QStringLiteral("conversations")});
    }

    // Builds the expected list from the database alone, with nothing kept from earlier reads. A
    // row the watch failed to re-read therefore shows up as a difference.
    Records wholeRead()
    {
        return await(db->execute([](SqlConnection& c) {
            return dropNotes(ConversationRepository::sortConversationListRecords(
                ConversationRepository::conversationListOrder(c)));
        }));
    }

    // Members are destroyed in reverse order, so the watch goes before the repository that made
    // it.
    std::unique_ptr<ConversationRepository> repository;
    std::unique_ptr<WatchedQuery<ConversationListOrderDelivery>> watch;
};

TEST_F(ConversationListOrderWatchTest, EveryKindOfWriteLeavesTheListAWholeReadGives)
{
    ASSERT_TRUE(watch->hasValue());
    // Thirty tasks and the two copies of t05.
    ASSERT_EQ(watch->value().records->size(), 32u);
    EXPECT_EQ(watch->value().tasksRead, 32);

    // Any: the write may change nothing the list shows (no delivery then).
    constexpr qsizetype any = -1;
    // Stands for the size of the list at that moment, which changes as the writes add up. Both
    // markers are negative, so they cannot be mistaken for a real count.
    constexpr qsizetype all = -2;
    // One step of the sequence: the name labels failures, and apply runs only when the loop
    // reaches the step.
    struct Write {
        const char* name;
        std::function<void()> apply;
        qsizetype tasksRead;  // of the delivery that follows
    };
    // The statement must come with the tables it writes; steps that change sync rows name
    // entity_sync_meta instead of the default.
    const auto sql = [this](const char* statement, const TableSet& tables = {QStringLiteral("conversations")}) {
        // The table set is captured by value because the step runs long after this call has
        // returned.
        return [this, statement, tables] { exec(QString::fromLatin1(statement), {}, tables); };
    };
    // For writes that need the connection itself, or several statements in a single commit.
    const auto inTransaction = [this](std::function<void(SqlConnection&, const WriteContext&)> fn) {
        return [this, fn] {
            // The write context is made when the step runs, before the job is posted, so it is not
            // shared between steps.
            await(db->transaction([fn, context = context()](SqlConnection& c) { fn(c, context); }));
        };
    };
    // The steps build on each other, so their order matters and a new one can shift later counts.
    // The expected count covers tasks that were read back into the list, not rows that changed: a
    // deleted or hidden task counts 0.
    const Write writes[] = {
        {"a task created",
         [this] {
             await(repository->createConversation(4, QStringLiteral("p2"), MutationDependency::none()));
         },
         1},
        {"a rename", [this] { await(repository->renameConversation(QStringLiteral("t07"), QStringLiteral("Zed"))); },
         1},
        {"a status change", sql("UPDATE conversations SET status = 'DONE', completed_at = 500 WHERE id = 't12'"), 1},
        {"a pin", [this] { await(repository->togglePinnedForConversation(QStringLiteral("t29"))); }, 1},
        {"a priority", [this] { await(repository->setPriority(QStringLiteral("t01"), 5)); }, 1},
        {"a copy's activity moves its pack",
         [this] {
             // Only the touched copy is read again, though its whole pack may move in the list.
             clock.setMs(2'000'000);
             await(repository->touchConversation(QStringLiteral("t05-copy-b"), {.at = 2'000'000}));
         },
         1},
        {"a pack's original deleted", sql("DELETE FROM conversations WHERE id = 't05'"), 0},
        {"a task deleted", sql("DELETE FROM conversations WHERE id = 't20'"), 0},
        {"a task waiting for a delete",
         sql("INSERT INTO entity_sync_meta (entity_type, entity_id, pending_delete, updated_at) "
             "VALUES ('conversation', 't08', 1, 1)",
             {QStringLiteral("entity_sync_meta")}),
         0},
        {"a sync row that hides nothing",
         sql("INSERT INTO entity_sync_meta (entity_type, entity_id, last_known_server_row_version, updated_at) "
             "VALUES ('conversation', 't09', 3, 1)",
             {QStringLiteral("entity_sync_meta")}),
         any},
        {"the delete undone", sql("DELETE FROM entity_sync_meta WHERE entity_id = 't08'", {QStringLiteral("entity_sync_meta")}), 1},
        {"a project deleted by the user",
         inTransaction([](SqlConnection& c, const WriteContext& context) {
             ProjectRepository::markProjectPendingDeleteInCurrentTransaction(c, context, QStringLiteral("p2"), 7);
         }),
         0},
        {"a move into the hidden project",
         [this] {
             // t03 changes its row but lands in a project that is hidden by now, so no task is
             // read. It still counts once the delete is undone: p2's ten first tasks, the created
             // one and t03 make the 12 of the next step.
             await(repository->moveToProject(QStringLiteral("t03"), QStringLiteral("p2"), MutationDependency::none()));
         },
         0},
        {"the project's delete undone",
         sql("UPDATE entity_sync_meta SET pending_delete = 0 WHERE entity_id = 'p2'", {QStringLiteral("entity_sync_meta")}),
         12},
        {"a project purged with its tasks",
         inTransaction([](SqlConnection& c, const WriteContext&) {
             LocalDeletePurgeService::purgeConfirmedProjectSubtreeInCurrentTransaction(c, QStringLiteral("p3"));
         }),
         0},
        {"a row replaced under the same id",
         sql("INSERT OR REPLACE INTO conversations (id, project_id, title, priority, created_at, updated_at, "
             "last_activity_at) VALUES ('t04', 'p2', 'Replaced', 1, 1, 2, 999)"),
         1},
        {"a task archived", sql("UPDATE conversations SET archived_at = 5 WHERE id = 't10'"), 0},
        {"a write that changes nothing shown", sql("UPDATE conversations SET task_notes = 'other' WHERE id = 't11'"),
         any},
        {"several writes in one commit",
         inTransaction([](SqlConnection& c, const WriteContext&) {
             // Three rows change in this commit but two are read: t13 and its new copy are in the
             // list afterwards, while t16 is gone.
             c.execute(QStringLiteral("UPDATE conversations SET title = 'Moved up', last_activity_at = 5000 "
                                      "WHERE id = 't13'"),
                       {}, {QStringLiteral("conversations")});
             c.execute(QStringLiteral("DELETE FROM conversations WHERE id = 't16'"), {},
                       {QStringLiteral("conversations")});
             c.execute(QStringLiteral("INSERT INTO conversations (id, project_id, created_at, updated_at, "
                                      "last_activity_at, conflict_group_id, conflict_origin_conversation_id) "
                                      "VALUES ('t13-copy', 'p1', 3, 3, 1, 't13', 't13')"),
                       {}, {QStringLiteral("conversations")});
         }),
         2},
        {"three hundred tasks in one commit",
         sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
             "INSERT INTO conversations (id, project_id, title, priority, created_at, updated_at, last_activity_at) "
             "SELECT printf('bulk%03d', i), 'p1', 'Bulk', i % 5 + 1, 1, 2, i % 40 FROM n"),
         all},
        {"every task touched", sql("UPDATE conversations SET last_activity_at = last_activity_at + 1"), all},
        {"a few of many tasks changed",
         sql("UPDATE conversations SET pinned = 1 - pinned WHERE id IN ('bulk007', 'bulk150', 't13-copy')"), 3},
    };
    // Every step is checked before the next one runs, and the fatal asserts stop at the first
    // wrong list, since later steps would only repeat its error.
    for (const Write& write : writes) {
        write.apply();
        settle();
        const Records expected = wholeRead();
        // The ids are compared first as one line of text, which makes a wrong order easy to read
        // in the failure. The full records follow.
        ASSERT_EQ(idsOf(*watch->value().records).join(QLatin1Char(' ')).toStdString(),
                  idsOf(expected).join(QLatin1Char(' ')).toStdString())
            << write.name;
        ASSERT_EQ(*watch->value().records, expected) << write.name;
        // After the bulk insert this count is above three hundred, because the older tasks were
        // read again too.
        if (write.tasksRead == all) {
            EXPECT_EQ(watch->value().tasksRead, qsizetype(expected.size())) << write.name;
        } else if (write.tasksRead != any) {
            EXPECT_EQ(watch->value().tasksRead, write.tasksRead) << write.name;
        }
    }
}

// Another connection's commit never reaches the writer's change log: the
// watch reads the whole list again rather than miss it.
TEST_F(ConversationListOrderWatchTest, ACommitOfAnotherConnectionMakesItReadEverything)
{
    sqlite3* other = nullptr;
    // Without the create flag a wrong path fails here instead of making an empty database.
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(db->path()).constData(), &other, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    // Waits up to five seconds for a lock instead of failing at once with a busy error.
    sqlite3_busy_timeout(other, 5000);
    ASSERT_EQ(sqlite3_exec(other, "UPDATE conversations SET pinned = 1 WHERE id = 't02'", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close_v2(other);

    // This write goes through the watched database and sets off the refresh. Re-reading t21 alone
    // would miss the new pin on t02.
    await(repository->renameConversation(QStringLiteral("t21"), QStringLiteral("Renamed")));
    settle();
    const Records expected = wholeRead();
    // t02 now leads the pinned tasks: its priority is 3 against 2 for t11, and at equal priority
    // its activity of 102 beats the 101 of t22.
    EXPECT_EQ(expected.front().id, QStringLiteral("t02"));
    EXPECT_EQ(*watch->value().records, expected);
    EXPECT_EQ(watch->value().tasksRead, qsizetype(expected.size()));
}

}  // namespace
