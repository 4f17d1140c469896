// An imported library file is outside input: what it carries must not run
// while it is checked and prepared, and code it brings is refused.
#include "infrastructure/database/app_database.h"
#include "infrastructure/database/imported_database.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>

#include <sqlite3.h>

namespace corvane {
namespace {

using testing::await;

// Each test starts with a library that AppDatabase itself created, then changes the closed file
// through a separate raw SQLite connection.
class ImportedDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        file = dir.filePath(QStringLiteral("data.sqlite"));
        AppDatabase db(file);
        await(db.ready());
        // Moves the write-ahead log into data.sqlite, so the main file holds the full schema
        // before the tests work on it.
        await(db.checkpoint());
        db.close();
    }

    // Uses a bare SQLite connection without the application's set-up, so a test can plant triggers
    // and views as a foreign program could. A failing ASSERT leaves only this helper, not the
    // calling test.
    void sql(const QString& statements)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
        char* error = nullptr;
        const int rc = sqlite3_exec(db, statements.toUtf8().constData(), nullptr, nullptr, &error);
        EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }

    // Reads the first column of the first row, so the query should yield a single number, such as
    // a COUNT(*).
    qint64 count(const QString& query)
    {
        sqlite3* db = nullptr;
        sqlite3_open(file.toUtf8().constData(), &db);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, query.toUtf8().constData(), -1, &statement, nullptr);
        sqlite3_step(statement);
        const qint64 value = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return value;
    }

    // Turns the outcome into text, so acceptance and the exact refusal message are compared the
    // same way. An exception of another type passes through and fails the test.
    QString rejection()
    {
        try {
            checkImportedDatabaseFile(file);
        } catch (const ImportedDatabaseRejected& error) {
            return error.message();
        }
        return QStringLiteral("accepted");
    }

    QTemporaryDir dir;
    QString file;
};

const QString kForeignCode = QStringLiteral(
    "The selected backup ZIP contains a data.sqlite file with triggers or views that Corvane does not create, "
    "so it cannot be imported safely.");

TEST_F(ImportedDatabaseTest, RefusesTriggersAndViewsOfItsOwnButAcceptsTheLegacyTriggers)
{
    // An untouched library must pass first; otherwise the refusals below would prove nothing about
    // the added view or trigger.
    EXPECT_EQ(rejection(), QStringLiteral("accepted"));

    sql(QStringLiteral("CREATE TRIGGER dialogs_sync_conversation_status_after_insert AFTER INSERT ON dialogs "
                       "BEGIN UPDATE conversations SET status = 'OPEN'; END;"));
    EXPECT_EQ(rejection(), QStringLiteral("accepted"));
    removeLegacyTriggers(file);
    // Counts every trigger in the file, not just the one added above, so zero means none is left
    // at all.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'")), 0);

    sql(QStringLiteral("CREATE VIEW everything AS SELECT * FROM projects;"));
    EXPECT_EQ(rejection(), kForeignCode);
    // The view is dropped first, so this second refusal can only come from the trigger.
    sql(QStringLiteral("DROP VIEW everything; CREATE TRIGGER wipe_on_open AFTER INSERT ON projects "
                       "BEGIN DELETE FROM dialogs; END;"));
    EXPECT_EQ(rejection(), kForeignCode);
}

TEST_F(ImportedDatabaseTest, ClearingRunsNoTriggerOfTheFile)
{
    // The trigger fires once per deleted row, so pending_mutations needs a row; with an empty
    // table the trigger could not fire and the test would pass for nothing.
    sql(QStringLiteral(
        "INSERT INTO pending_mutations (client_mutation_id, entity_type, entity_id, operation, changed_fields_json, "
        "created_at, updated_at, local_enqueue_seq) VALUES ('m1', 'project', 'p', 'create', '{}', 1, 1, 1);"
        "INSERT INTO library_sync_binding (binding_key, account_id, bound_at) "
        "VALUES ('current_library', 'acc', 1);"
        "CREATE TRIGGER hostile AFTER DELETE ON pending_mutations BEGIN DELETE FROM projects; END;"));
    clearImportedSyncTables(file);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM pending_mutations")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM library_sync_binding")), 0);
    // The one project was there when SetUp closed the library. Had the trigger fired, this count
    // would be 0.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM projects")), 1);  // the trigger did not run
}

TEST_F(ImportedDatabaseTest, CountsOnlyWhatTheLibraryShows)
{
    sql(QStringLiteral(
        "INSERT INTO projects (id, name, normalized_name, created_at, updated_at) VALUES "
        "('p1', 'A', 'a', 1, 1), ('p2', 'B', 'b', 1, 1);"
        "UPDATE projects SET archived_at = 5 WHERE id = 'p2';"
        "INSERT INTO conversations (id, project_id, created_at, updated_at, last_activity_at) VALUES "
        "('c1', 'p1', 1, 1, 1), ('c2', 'p1', 1, 1, 1);"
        "UPDATE conversations SET archived_at = 5 WHERE id = 'c2';"
        "INSERT INTO dialogs (id, conversation_id, created_at, updated_at) VALUES "
        "('d1', 'c1', 1, 1), ('d2', 'c1', 1, 1), ('d3', 'c2', 1, 1);"
        "INSERT INTO snippets (id, title, content, created_at, updated_at) VALUES ('s1', 'T', 'B', 1, 1);"));
    // The table holds three projects: the one from SetUp, p1 and the archived p2. Only one is
    // counted, so the initial project is left out too. c2 is archived, which leaves c1, and d3
    // drops out with its conversation although it is not archived itself, which leaves d1 and d2.
    const ImportedDatabaseCounts expected = {
        {QStringLiteral("projects"), 1},
        {QStringLiteral("conversations"), 1},
        {QStringLiteral("dialogs"), 2},
        {QStringLiteral("snippets"), 1},
    };
    EXPECT_EQ(readImportedDatabaseCounts(file), expected);

    // A file without a snippets table still gets a snippets entry, with 0, instead of an error.
    // back() relies on snippets being the last entry.
    sql(QStringLiteral("DROP TABLE snippet_fts; DROP TABLE snippets;"));
    EXPECT_EQ(readImportedDatabaseCounts(file).back(), std::make_pair(QStringLiteral("snippets"), qint64(0)));
}

}  // namespace
}  // namespace corvane
