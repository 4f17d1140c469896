// Old library files, written here with plain SQL as each schema version laid
// them out, opened through AppDatabase and checked after the upgrade.
#include "infrastructure/database/app_database.h"
#include "infrastructure/database/table_schema.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QtCore/QTemporaryDir>

#include <atomic>
#include <map>
#include <tuple>

using namespace corvane;
using corvane::testing::await;

namespace {

// A direct handle on a fixture file, outside the application's database layer.
class RawFile {
public:
    // sqlite3_open creates a missing file, so the same class writes a fixture and later reads the
    // upgraded result. SQLite expects the file name as UTF-8.
    explicit RawFile(const QString& path)
    {
        if (sqlite3_open(path.toUtf8().constData(), &db_) != SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(db_));
        }
    }
    // The tests rely on the close at the end of a scope: a fixture is written in an inner block,
    // so this handle is gone before AppDatabase opens the file.
    ~RawFile() { sqlite3_close(db_); }

    // Runs several statements separated by semicolons and stops at the first that fails. The
    // failure becomes a std::runtime_error, which the tests of CHECK constraints wait for.
    void exec(const QString& sql)
    {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            // Copied before sqlite3_free, because the message lives in the buffer that call
            // releases.
            const std::string message = error ? error : "unknown error";
            sqlite3_free(error);
            throw std::runtime_error(message + " in: " + sql.toStdString());
        }
    }

    // Every row of a select, each column as text ("NULL" for NULL).
    std::vector<QStringList> rows(const QString& sql)
    {
        // Takes a single statement: sqlite3_prepare_v2 compiles just the first one in the text and
        // leaves the rest unread.
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(db_));
        }
        std::vector<QStringList> result;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QStringList row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                // SQLite converts numbers here, so an integer 3 comes back as "3". A null pointer
                // stands for SQL NULL, which keeps NULL apart from an empty string. The text
                // belongs to the statement and is valid until the next step, so it is copied into
                // the row at once.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
                row << (text ? QString::fromUtf8(text) : QStringLiteral("NULL"));
            }
            result.push_back(row);
        }
        // An open statement would make the sqlite3_close in the destructor refuse with SQLITE_BUSY
        // and leave the file open.
        sqlite3_finalize(statement);
        return result;
    }
    // Gives the first column of the first row. The marker for an empty result keeps a missing row
    // from passing for an empty string or for NULL.
    QString value(const QString& sql)
    {
        const auto all = rows(sql);
        return all.empty() ? QStringLiteral("<no row>") : all.front().value(0);
    }
    int userVersion() { return value(QStringLiteral("PRAGMA user_version")).toInt(); }
    // COUNT(*) yields one row even without a match, so the answer is "0" or "1". A virtual table,
    // as full-text search uses, is also listed with type 'table' and is found here too.
    bool hasTable(const QString& name)
    {
        return value(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = '%1'")
                         .arg(name))
               == QLatin1String("1");
    }
    bool hasIndex(const QString& name)
    {
        return value(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = '%1'")
                         .arg(name))
               == QLatin1String("1");
    }
    QStringList columns(const QString& table)
    {
        QStringList names;
        for (const QStringList& row : rows(QStringLiteral("PRAGMA table_info(%1)").arg(table))) {
            names << row.at(1);
        }
        return names;
    }
    // name -> (type, not null, default) of every column.
    std::map<QString, std::tuple<QString, QString, QString>> declaration(const QString& table)
    {
        // Keyed by name, so the order of the columns does not count: ALTER TABLE puts an added
        // column last, while a new table may declare it elsewhere. CHECK, UNIQUE and foreign key
        // clauses are not part of table_info, so a comparison of these maps does not notice them.
        std::map<QString, std::tuple<QString, QString, QString>> result;
        for (const QStringList& row : rows(QStringLiteral("PRAGMA table_info(%1)").arg(table))) {
            result[row.at(1)] = {row.at(2), row.at(3), row.at(4)};
        }
        return result;
    }

private:
    sqlite3* db_ = nullptr;
};

// Gives the present create statement of a table, not that of an old version. An unknown name
// throws, so a misspelt table stops the test instead of leaving a gap in the fixture.
QString createStatementOf(const QString& table)
{
    for (const TableSchema* schema : allTableSchemas()) {
        if (schema->name == table) {
            return schema->createStatement();
        }
    }
    throw std::logic_error("no table " + table.toStdString());
}

// Tables as they stood at schema version 1; the later columns come from the
// upgrade steps.
const char* kVersion1Tables = R"(
CREATE TABLE "projects" ("id" TEXT NOT NULL, "name" TEXT NOT NULL, "normalized_name" TEXT NOT NULL UNIQUE,
  "is_default_no_project" INTEGER NOT NULL DEFAULT 0 CHECK ("is_default_no_project" IN (0, 1)),
  "created_at" INTEGER NOT NULL, "updated_at" INTEGER NOT NULL, "archived_at" INTEGER NULL, PRIMARY KEY ("id"));
CREATE TABLE "conversations" ("id" TEXT NOT NULL, "project_id" TEXT NOT NULL REFERENCES projects (id),
  "title" TEXT NULL, "pinned" INTEGER NOT NULL DEFAULT 0 CHECK ("pinned" IN (0, 1)),
  "created_at" INTEGER NOT NULL, "updated_at" INTEGER NOT NULL, "last_activity_at" INTEGER NOT NULL,
  "archived_at" INTEGER NULL, PRIMARY KEY ("id"));
CREATE TABLE "dialogs" ("id" TEXT NOT NULL, "conversation_id" TEXT NOT NULL REFERENCES conversations (id),
  "status" TEXT NOT NULL DEFAULT 'OPEN', "current_version_number" INTEGER NOT NULL DEFAULT 0,
  "draft_text" TEXT NOT NULL DEFAULT '', "plain_text_search_body" TEXT NOT NULL DEFAULT '',
  "sort_order" INTEGER NOT NULL DEFAULT 0, "created_at" INTEGER NOT NULL, "updated_at" INTEGER NOT NULL,
  "completed_at" INTEGER NULL, "reopened_at" INTEGER NULL, PRIMARY KEY ("id"));
CREATE TABLE "snippets" ("id" TEXT NOT NULL, "title" TEXT NOT NULL, "content" TEXT NOT NULL,
  "usage_count" INTEGER NOT NULL DEFAULT 0, "created_at" INTEGER NOT NULL, "updated_at" INTEGER NOT NULL,
  "last_used_at" INTEGER NULL, "archived_at" INTEGER NULL, PRIMARY KEY ("id"));
CREATE TABLE "attachments" ("id" TEXT NOT NULL,
  "dialog_id" TEXT NOT NULL REFERENCES dialogs (id) ON DELETE CASCADE, "original_filename" TEXT NOT NULL,
  "mime_type" TEXT NULL, "file_size_bytes" INTEGER NOT NULL, "storage_path" TEXT NOT NULL,
  "checksum" TEXT NULL, "created_at" INTEGER NOT NULL, "updated_at" INTEGER NOT NULL, PRIMARY KEY ("id"));
)";

// Conversations of versions 4 to 6 (status, notes and priority added).
const char* kVersion4Conversations = R"(
CREATE TABLE "conversations" ("id" TEXT NOT NULL, "project_id" TEXT NOT NULL REFERENCES projects (id),
  "title" TEXT NULL, "pinned" INTEGER NOT NULL DEFAULT 0 CHECK ("pinned" IN (0, 1)),
  "created_at" INTEGER NOT NULL, "updated_at" INTEGER NOT NULL, "last_activity_at" INTEGER NOT NULL,
  "archived_at" INTEGER NULL, "status" TEXT NOT NULL DEFAULT 'OPEN', "task_notes" TEXT NULL,
  "priority" INTEGER NOT NULL DEFAULT 3 CHECK("priority" BETWEEN 1 AND 5), PRIMARY KEY ("id"));
)";

// Conversations of versions 8 to 11 (summary columns and completion time).
const char* kVersion8Conversations = R"(
CREATE TABLE "conversations" ("id" TEXT NOT NULL, "project_id" TEXT NOT NULL REFERENCES projects (id),
  "title" TEXT NULL, "pinned" INTEGER NOT NULL DEFAULT 0 CHECK ("pinned" IN (0, 1)),
  "created_at" INTEGER NOT NULL, "updated_at" INTEGER NOT NULL, "last_activity_at" INTEGER NOT NULL,
  "archived_at" INTEGER NULL, "status" TEXT NOT NULL DEFAULT 'OPEN', "task_notes" TEXT NULL,
  "priority" INTEGER NOT NULL DEFAULT 3 CHECK("priority" BETWEEN 1 AND 5),
  "derived_title" TEXT NOT NULL DEFAULT 'Untitled conversation', "preview_text" TEXT NOT NULL DEFAULT '',
  "dialog_count" INTEGER NOT NULL DEFAULT 0, "open_dialog_count" INTEGER NOT NULL DEFAULT 0,
  "completed_at" INTEGER NULL, PRIMARY KEY ("id"));
)";

// The sync_state table before sync_generation_id was added. The version 9 and the version 12
// fixtures both use it.
const char* kVersion9SyncState = R"(
CREATE TABLE "sync_state" ("account_id" TEXT NOT NULL, "last_applied_commit_id" INTEGER NULL,
  "current_pull_watermark_commit_id" INTEGER NULL, "last_successful_push_at" INTEGER NULL,
  "last_successful_pull_at" INTEGER NULL, "bootstrap_state" TEXT NOT NULL DEFAULT 'notStarted',
  "backoff_until" INTEGER NULL, "created_at" INTEGER NOT NULL, "updated_at" INTEGER NOT NULL,
  PRIMARY KEY ("account_id"));
)";

// Tables the older fixtures leave out; no upgrade step creates them.
const QStringList kTablesMissingFromOldFixtures = {QStringLiteral("dialog_versions"), QStringLiteral("tags"),
                                                   QStringLiteral("dialog_tags")};

// Gives each test its own temporary directory, which QTemporaryDir deletes with the fixture
// object. A test writes path() through a RawFile in an inner block, has the application upgrade
// it, then reads the same file through a second RawFile. The parameterised classes below add a
// parameter to this and change nothing else.
class SchemaUpgradeTest : public ::testing::Test {
protected:
    QString path() const { return dir_.filePath(QStringLiteral("data.sqlite")); }

    // Runs the upgrade and closes the library before returning, so the checks read the file when
    // the application is done with it. A failed upgrade comes out of await as an exception and
    // ends the test here.
    void openThroughAppDatabase()
    {
        AppDatabase db(path());
        await(db.ready());
        db.close();
    }

    // The columns of every table of a freshly created library.
    std::map<QString, std::map<QString, std::tuple<QString, QString, QString>>> freshDeclarations()
    {
        // A second file name in the same directory keeps this library apart from the data.sqlite
        // under test.
        const QString freshPath = dir_.filePath(QStringLiteral("fresh.sqlite"));
        {
            AppDatabase db(freshPath);
            await(db.ready());
            db.close();
        }
        RawFile fresh(freshPath);
        std::map<QString, std::map<QString, std::tuple<QString, QString, QString>>> result;
        for (const TableSchema* schema : allTableSchemas()) {
            result[schema->name] = fresh.declaration(schema->name);
        }
        return result;
    }

    // Compares an upgraded file with a newly created one, table by table. The expected columns
    // come from the application, so they follow the schema without a list kept here. Whole maps
    // are compared, so a column left over in the old file fails just as a missing one does.
    void expectCurrentColumns(RawFile& file, const QStringList& missingTables = {})
    {
        for (const auto& [table, columns] : freshDeclarations()) {
            if (missingTables.contains(table)) {
                // A table named as missing must really be absent. An upgrade step that starts to
                // create it fails here, and the list of exceptions has to be brought up to date.
                EXPECT_FALSE(file.hasTable(table)) << table.toStdString();
                continue;
            }
            EXPECT_EQ(file.declaration(table), columns) << table.toStdString();
        }
    }

    QTemporaryDir dir_;
};

TEST_F(SchemaUpgradeTest, Version1GoesThroughEveryStepAndBackfillsTheDerivedColumns)
{
    {
        RawFile file(path());
        file.exec(QLatin1String(kVersion1Tables));
        // The inserts into projects, conversations, attachments and snippets name no columns, so
        // their values go by position and fit only the version 1 layout. The dialogs inserts name
        // theirs and leave plain_text_search_body and others to their defaults.
        file.exec(QStringLiteral(R"(
INSERT INTO projects VALUES ('p1', 'Work', 'work', 0, 1, 1, NULL);
INSERT INTO conversations VALUES ('c1', 'p1', 'Plan', 1, 10, 20, 30, NULL);
INSERT INTO conversations VALUES ('c2', 'p1', NULL, 0, 11, 21, 31, NULL);
INSERT INTO conversations VALUES ('c3', 'p1', '', 0, 12, 22, 32, NULL);
INSERT INTO conversations VALUES ('c4', 'p1', 'Odd', 0, 13, 23, 33, NULL);
-- c1: an executing prompt outranks a newer done one; the preview falls back to
-- the file names of the newest prompt, whose draft is only spaces.
INSERT INTO dialogs (id, conversation_id, status, draft_text, created_at, updated_at, completed_at)
  VALUES ('d1', 'c1', 'DONE', '   ', 1, 100, 90), ('d2', 'c1', 'EXECUTING', '  hello  ', 1, 50, NULL);
INSERT INTO attachments VALUES ('a1', 'd1', 'a.png', NULL, 1, 'x/a', NULL, 1, 1),
                               ('a2', 'd1', 'b.pdf', NULL, 1, 'x/b', NULL, 1, 1);
-- c2: all prompts done; completion is the latest completion (else update) time;
-- a line feed survives SQLite's trim, which removes spaces only.
INSERT INTO dialogs (id, conversation_id, status, draft_text, created_at, updated_at, completed_at)
  VALUES ('d3', 'c2', 'DONE', 'old', 1, 310, 300), ('d4', 'c2', 'DONE', char(10), 1, 400, NULL);
-- c4: an unknown status ranks like OPEN, and the newer prompt wins the tie.
INSERT INTO dialogs (id, conversation_id, status, draft_text, created_at, updated_at)
  VALUES ('d5', 'c4', 'OPEN', 'first', 1, 600), ('d6', 'c4', 'WEIRD', 'second', 1, 700);
INSERT INTO snippets VALUES ('s1', 'Greeting', 'Hello', 2, 1, 1, NULL, NULL);
PRAGMA user_version = 1;
)"));
    }

    openThroughAppDatabase();

    RawFile file(path());
    // The version the upgrade ends at. A further schema version changes this number here and in
    // the other tests that check it after a successful upgrade.
    EXPECT_EQ(file.userVersion(), 13);
    expectCurrentColumns(file, kTablesMissingFromOldFixtures);

    // In c1 neither prompt is OPEN, so open_dialog_count is 0 although one is executing. In c2 the
    // completion time is the larger of 300 (d3, completed) and 400 (d4, updated, as it has no
    // completion). c3 has no prompts and keeps its empty title, while derived_title takes the
    // fallback, as it does for the NULL title of c2. In c4 prompt d6 (700) beats d5 (600), yet
    // only d5 counts as open because WEIRD is not OPEN.
    const std::vector<QStringList> expected = {
        {"c1", "Plan", "1", "EXECUTING", "Plan", "a.png, b.pdf", "2", "0", "NULL", "3", "NULL"},
        {"c2", "NULL", "0", "DONE", "Untitled conversation", "\n", "2", "0", "400", "3", "NULL"},
        {"c3", "", "0", "OPEN", "Untitled conversation", "", "0", "0", "NULL", "3", "NULL"},
        {"c4", "Odd", "0", "WEIRD", "Odd", "second", "2", "1", "NULL", "3", "NULL"},
    };
    EXPECT_EQ(file.rows(QStringLiteral("SELECT id, title, pinned, status, derived_title, preview_text, dialog_count, "
                                       "open_dialog_count, completed_at, priority, conflict_group_id "
                                       "FROM conversations ORDER BY id")),
              expected);
    // The row existed before the two include columns, so it shows what they give old snippets: 0
    // and NULL. The usage count of 2 comes through unchanged.
    EXPECT_EQ(file.rows(QStringLiteral("SELECT id, title, include_in_new_prompts, include_order, usage_count "
                                       "FROM snippets")),
              (std::vector<QStringList>{{"s1", "Greeting", "0", "NULL", "2"}}));
    EXPECT_EQ(file.value(QStringLiteral("SELECT source_type FROM attachments WHERE id = 'a1'")), "NULL");

    // The version 1 fixture has none of these tables, so finding them shows that upgrade steps
    // made them.
    for (const char* table : {"pending_mutations", "sync_state", "entity_sync_meta", "library_sync_binding",
                              "attachment_local_cache", "attachment_transfer_jobs", "conflict_staging",
                              "sync_local_counters", "conflict_fork_jobs"}) {
        EXPECT_TRUE(file.hasTable(QLatin1String(table))) << table;
    }
    // The outbox is created empty by the same upgrade, so the counter starts at 0, but its row
    // must already exist. The version 9 test covers an outbox with entries.
    EXPECT_EQ(file.rows(QStringLiteral("SELECT counter_name, last_issued_value FROM sync_local_counters")),
              (std::vector<QStringList>{{"pending_mutations_local_enqueue_seq", "0"}}));
    for (const char* index : {"pending_mutations_status_retry_seq_idx", "pending_mutations_entity_seq_idx",
                              "attachment_transfer_jobs_status_retry_idx",
                              "attachment_transfer_jobs_attachment_status_idx",
                              "conflict_staging_resolved_detected_idx", "entity_sync_meta_dirty_updated_idx",
                              "conversations_conflict_pack_idx", "conflict_fork_jobs_original_idx"}) {
        EXPECT_TRUE(file.hasIndex(QLatin1String(index))) << index;
    }
    // The base indexes and the full-text tables belong to the creation of a new file only.
    EXPECT_FALSE(file.hasIndex(QStringLiteral("conversations_project_id_last_activity_idx")));
    EXPECT_FALSE(file.hasTable(QStringLiteral("dialog_fts")));

    // Added columns carry their checks.
    EXPECT_THROW(file.exec(QStringLiteral("UPDATE conversations SET priority = 9 WHERE id = 'c1'")),
                 std::runtime_error);
    EXPECT_THROW(file.exec(QStringLiteral("UPDATE snippets SET include_in_new_prompts = 2")), std::runtime_error);
}

// The parameter tells whether the fixture keeps its dialogs table.
class SchemaUpgradeVersion6Test : public SchemaUpgradeTest, public ::testing::WithParamInterface<bool> {};

// The summary and completion backfills of a file without attachments, or
// without dialogs as well; no upgrade step creates either table.
TEST_P(SchemaUpgradeVersion6Test, BackfillsWithoutTheMissingTables)
{
    const bool withDialogs = GetParam();
    {
        RawFile file(path());
        file.exec(QLatin1String(kVersion1Tables));
        // The version 1 script is reused and cut down. conversations goes because the version 4
        // layout replaces it under the same name. The tables are still empty, so dropping one that
        // others refer to leaves no dangling rows.
        file.exec(QStringLiteral("DROP TABLE attachments; DROP TABLE snippets; DROP TABLE conversations;"));
        if (!withDialogs) {
            file.exec(QStringLiteral("DROP TABLE dialogs;"));
        }
        file.exec(QLatin1String(kVersion4Conversations));
        file.exec(QStringLiteral(R"(
INSERT INTO projects VALUES ('p1', 'Work', 'work', 0, 1, 1, NULL);
INSERT INTO conversations VALUES ('done', 'p1', NULL, 0, 10, 20, 30, NULL, 'DONE', NULL, 3);
INSERT INTO conversations VALUES ('open', 'p1', 'T', 0, 11, 21, 31, NULL, 'OPEN', NULL, 3);
PRAGMA user_version = 6;
)"));
        if (withDialogs) {
            file.exec(QStringLiteral(
                "INSERT INTO dialogs (id, conversation_id, status, draft_text, created_at, updated_at, completed_at) "
                "VALUES ('d1', 'done', 'DONE', '  hi  ', 1, 50, 45), ('d2', 'open', 'OPEN', '   ', 1, 60, NULL);"));
        }
    }

    openThroughAppDatabase();

    RawFile file(path());
    EXPECT_EQ(file.userVersion(), 13);
    EXPECT_FALSE(file.hasTable(QStringLiteral("attachments")));
    // Checks both directions: an existing dialogs table survives the upgrade, and an absent one is
    // not created.
    EXPECT_EQ(file.hasTable(QStringLiteral("dialogs")), withDialogs);
    // With dialogs, 'done' takes 45, the completion time of d1, and not its update time 50, and
    // the draft '  hi  ' is trimmed to "hi". The draft of d2 is only spaces and there is no
    // attachments table to supply file names, so its preview is empty. Without dialogs the counts
    // are 0 and 'done' falls back to its last activity time 30. 'open' gets no completion time in
    // either case.
    const std::vector<QStringList> expected =
        withDialogs ? std::vector<QStringList>{{"done", "Untitled conversation", "hi", "1", "0", "45"},
                                               {"open", "T", "", "1", "1", "NULL"}}
                    : std::vector<QStringList>{{"done", "Untitled conversation", "", "0", "0", "30"},
                                               {"open", "T", "", "0", "0", "NULL"}};
    EXPECT_EQ(file.rows(QStringLiteral("SELECT id, derived_title, preview_text, dialog_count, open_dialog_count, "
                                       "completed_at FROM conversations ORDER BY id")),
              expected);
}

// Bool() supplies false and true, so the test runs once without the dialogs table and once with
// it.
INSTANTIATE_TEST_SUITE_P(DialogsPresence, SchemaUpgradeVersion6Test, ::testing::Bool());

// Starts from a file that says version 1 but already has the column a later step adds.
TEST_F(SchemaUpgradeTest, Version1WithStatusAlreadyAddedKeepsItAndOnlyBackfills)
{
    {
        RawFile file(path());
        file.exec(QLatin1String(kVersion1Tables));
        file.exec(QStringLiteral(R"(
ALTER TABLE conversations ADD COLUMN "status" TEXT NOT NULL DEFAULT 'OPEN';
INSERT INTO projects VALUES ('p1', 'Work', 'work', 0, 1, 1, NULL);
INSERT INTO conversations VALUES ('c1', 'p1', 'Plan', 0, 10, 20, 30, NULL, 'REJECTED');
INSERT INTO conversations VALUES ('c2', 'p1', 'Other', 0, 10, 20, 30, NULL, 'DRAFT');
INSERT INTO dialogs (id, conversation_id, status, created_at, updated_at) VALUES ('d1', 'c1', 'DRAFT', 1, 1);
PRAGMA user_version = 1;
)"));
    }

    // SQLite refuses to add a column whose name is taken, so this succeeds only if the step
    // notices the existing status column and still goes on to the backfill.
    openThroughAppDatabase();

    RawFile file(path());
    EXPECT_EQ(file.userVersion(), 13);
    EXPECT_EQ(file.columns(QStringLiteral("conversations")).count(QStringLiteral("status")), 1);
    // c1 has a prompt, so its stored REJECTED gives way to the DRAFT derived from d1. c2 has none
    // and keeps its own DRAFT; a backfill that reset tasks without prompts would show OPEN here.
    EXPECT_EQ(file.rows(QStringLiteral("SELECT id, status FROM conversations ORDER BY id")),
              (std::vector<QStringList>{{"c1", "DRAFT"}, {"c2", "DRAFT"}}));
}

TEST_F(SchemaUpgradeTest, Version4WithoutSnippetsGetsNoSnippetsTableAndKeepsStatuses)
{
    {
        RawFile file(path());
        file.exec(QLatin1String(kVersion1Tables));
        file.exec(QStringLiteral("DROP TABLE snippets; DROP TABLE conversations;"));
        file.exec(QLatin1String(kVersion4Conversations));
        // The conversations values go by position in the version 4 layout: after archived_at come
        // status, task_notes and priority. Dialogs d1 to d3 leave draft_text to its default, the
        // empty string.
        file.exec(QStringLiteral(R"(
INSERT INTO projects VALUES ('p1', 'Work', 'work', 0, 1, 1, NULL);
INSERT INTO conversations VALUES ('done-open', 'p1', 'A', 0, 10, 20, 30, NULL, 'DONE', 'notes', 5);
INSERT INTO conversations VALUES ('done-empty', 'p1', 'B', 0, 11, 21, 31, NULL, 'DONE', NULL, 1);
INSERT INTO conversations VALUES ('open', 'p1', 'C', 0, 12, 22, 32, NULL, 'OPEN', NULL, 3);
INSERT INTO dialogs (id, conversation_id, status, created_at, updated_at, completed_at)
  VALUES ('d1', 'done-open', 'DONE', 1, 500, 490), ('d2', 'done-open', 'OPEN', 1, 450, NULL),
         ('d3', 'open', 'DONE', 1, 700, 690);
INSERT INTO attachments VALUES ('a1', 'd1', 'a.png', 'image/png', 1, 'x/a', NULL, 1, 1);
PRAGMA user_version = 4;
)"));
    }

    openThroughAppDatabase();

    RawFile file(path());
    EXPECT_EQ(file.userVersion(), 13);
    // The steps that add columns to snippets must pass over a file without that table, and must
    // not create it.
    EXPECT_FALSE(file.hasTable(QStringLiteral("snippets")));
    EXPECT_TRUE(file.columns(QStringLiteral("attachments")).contains(QStringLiteral("source_type")));
    // Statuses are not derived again from version 2 on; a done task with an
    // open prompt takes its last activity time as completion time.
    const std::vector<QStringList> expected = {
        {"done-empty", "DONE", "B", "1", "31", "notes-null", "0"},
        {"done-open", "DONE", "A", "5", "30", "notes", "2"},
        {"open", "OPEN", "C", "3", "NULL", "notes-null", "1"},
    };
    // 'done-empty' has no prompts and takes its last activity time 31. 'done-open' takes 30 and
    // not the 490 of d1, because d2 is still open. 'open' keeps its status and gets no completion
    // time although its one prompt is done, which shows that the status was not derived from the
    // prompts.
    EXPECT_EQ(file.rows(QStringLiteral("SELECT id, status, derived_title, priority, completed_at, "
                                       "COALESCE(task_notes, 'notes-null'), dialog_count "
                                       "FROM conversations ORDER BY id")),
              expected);
    // The newest prompt is d1 (500 against 450 for d2). Its draft is empty, so the preview falls
    // back to the name of its attached file.
    EXPECT_EQ(file.value(QStringLiteral("SELECT preview_text FROM conversations WHERE id = 'done-open'")), "a.png");
}

// The parameter is the counter value the file already holds; a negative one means that the file
// has no counter table.
class SchemaUpgradeVersion9Test : public SchemaUpgradeTest, public ::testing::WithParamInterface<int> {};

// Version 9 had the sync support tables but neither the counter table nor the
// conflict columns. A counter row already written (an interrupted upgrade)
// is raised to the highest sequence but never lowered.
TEST_P(SchemaUpgradeVersion9Test, InitialisesTheEnqueueCounterFromTheOutbox)
{
    const int existingCounter = GetParam();
    {
        RawFile file(path());
        file.exec(QLatin1String(kVersion1Tables));
        file.exec(QStringLiteral("DROP TABLE conversations;"));
        file.exec(QLatin1String(kVersion8Conversations));
        // Brings snippets and attachments from their version 1 layout to that of version 9 by
        // adding the columns the earlier steps would have added.
        file.exec(QStringLiteral(R"(ALTER TABLE snippets ADD COLUMN "include_in_new_prompts" INTEGER NOT NULL DEFAULT 0
CHECK ("include_in_new_prompts" IN (0, 1));
ALTER TABLE snippets ADD COLUMN "include_order" INTEGER NULL;
ALTER TABLE attachments ADD COLUMN "source_type" TEXT NULL;)"));
        file.exec(QLatin1String(kVersion9SyncState));
        // These tables take the present create statement, so the fixture stands for version 9 only
        // as long as their layout stays the same. If one of them changes, it needs a literal
        // layout here, as sync_state has.
        for (const char* table : {"pending_mutations", "entity_sync_meta", "attachment_local_cache",
                                  "attachment_transfer_jobs", "conflict_staging", "conflict_fork_jobs"}) {
            file.exec(createStatementOf(QLatin1String(table)));
        }
        if (existingCounter >= 0) {
            file.exec(createStatementOf(QStringLiteral("sync_local_counters")));
            file.exec(QStringLiteral("INSERT INTO sync_local_counters VALUES "
                                     "('pending_mutations_local_enqueue_seq', %1, 5)")
                          .arg(existingCounter));
        }
        // The sequence numbers 7 and 41 leave a gap on purpose to the check: the highest number
        // (41) differs from the number of rows (2), so a counter set from a row count would be
        // caught.
        file.exec(QStringLiteral(R"(
INSERT INTO projects VALUES ('p1', 'Work', 'work', 0, 1, 1, NULL);
INSERT INTO conversations (id, project_id, title, created_at, updated_at, last_activity_at, status, completed_at)
  VALUES ('c1', 'p1', 'Kept', 10, 20, 30, 'DONE', 25);
INSERT INTO pending_mutations (client_mutation_id, entity_type, entity_id, operation, changed_fields_json,
  local_enqueue_seq, created_at, updated_at)
  VALUES ('m1', 'conversation', 'c1', 'update', '{"title":"Kept"}', 7, 1, 1),
         ('m2', 'conversation', 'c1', 'update', '{"pinned":true}', 41, 1, 1);
INSERT INTO sync_state (account_id, created_at, updated_at) VALUES ('acc', 1, 2);
PRAGMA user_version = 9;
)"));
    }

    openThroughAppDatabase();

    RawFile file(path());
    EXPECT_EQ(file.userVersion(), 13);
    expectCurrentColumns(file, kTablesMissingFromOldFixtures);
    // For -1 and 12 the result is 41, the highest number in the outbox; for 50 it stays 50.
    // Lowering it to 41 would let the numbers 42 to 50 be issued a second time.
    EXPECT_EQ(file.value(QStringLiteral("SELECT last_issued_value FROM sync_local_counters "
                                        "WHERE counter_name = 'pending_mutations_local_enqueue_seq'")),
              QString::number(std::max(existingCounter, 41)));
    // Queued mutations keep their sequence numbers; the upgrade adapts the counter to them and
    // does not renumber them.
    EXPECT_EQ(file.rows(QStringLiteral("SELECT client_mutation_id, local_enqueue_seq FROM pending_mutations "
                                       "ORDER BY local_enqueue_seq")),
              (std::vector<QStringList>{{"m1", "7"}, {"m2", "41"}}));
    // Summaries and completion times are not computed again after version 8.
    EXPECT_EQ(file.rows(QStringLiteral("SELECT derived_title, completed_at, conflict_group_id FROM conversations")),
              (std::vector<QStringList>{{"Untitled conversation", "25", "NULL"}}));
    // The row is kept when the column is added: the generation is NULL for it and created_at is
    // still 1.
    EXPECT_EQ(file.rows(QStringLiteral("SELECT account_id, sync_generation_id, created_at FROM sync_state")),
              (std::vector<QStringList>{{"acc", "NULL", "1"}}));
    EXPECT_TRUE(file.hasTable(QStringLiteral("library_sync_binding")));
    EXPECT_TRUE(file.hasIndex(QStringLiteral("conversations_conflict_pack_idx")));
}

// No counter table, a counter below the highest queued number 41, and a counter above it.
INSTANTIATE_TEST_SUITE_P(CounterStates, SchemaUpgradeVersion9Test, ::testing::Values(-1, 12, 50));

// The parameter tells whether the fixture has a sync_state table.
class SchemaUpgradeVersion12Test : public SchemaUpgradeTest, public ::testing::WithParamInterface<bool> {};

// Version 12 lacks only sync_state.sync_generation_id; without a sync_state
// table the whole table is created instead.
TEST_P(SchemaUpgradeVersion12Test, AddsTheSyncGenerationColumnOrTheWholeTable)
{
    const bool withSyncState = GetParam();
    {
        RawFile file(path());
        // Builds the library from the present schemas without sync_state, so the later column
        // check needs no list of missing tables. The order of creation does not matter, since
        // SQLite accepts a reference to a table that does not exist yet.
        for (const TableSchema* schema : allTableSchemas()) {
            if (schema->name != QLatin1String("sync_state")) {
                file.exec(schema->createStatement());
            }
        }
        if (withSyncState) {
            file.exec(QLatin1String(kVersion9SyncState));
            // 'ready' differs from the column default 'notStarted', so a table that was rebuilt
            // without its data would be noticed.
            file.exec(QStringLiteral("INSERT INTO sync_state (account_id, bootstrap_state, created_at, updated_at) "
                                     "VALUES ('acc', 'ready', 1, 2)"));
        }
        file.exec(QStringLiteral(R"(
INSERT INTO projects VALUES ('p1', 'Work', 'work', 0, 1, 1, NULL);
INSERT INTO conversations (id, project_id, title, created_at, updated_at, last_activity_at, conflict_group_id,
  conflict_reason) VALUES ('copy', 'p1', 'Copy', 10, 20, 30, 'orig', 'stale_row_version');
INSERT INTO sync_local_counters VALUES ('pending_mutations_local_enqueue_seq', 3, 1);
PRAGMA user_version = 12;
)"));
    }

    openThroughAppDatabase();

    RawFile file(path());
    EXPECT_EQ(file.userVersion(), 13);
    expectCurrentColumns(file);
    // An existing row stays and gets NULL for the new column. When the upgrade creates the table,
    // it must be empty: no account row is made up.
    EXPECT_EQ(file.rows(QStringLiteral("SELECT account_id, bootstrap_state, sync_generation_id FROM sync_state")),
              (withSyncState ? std::vector<QStringList>{{"acc", "ready", "NULL"}} : std::vector<QStringList>{}));
    EXPECT_EQ(file.rows(QStringLiteral("SELECT id, conflict_group_id, conflict_reason FROM conversations")),
              (std::vector<QStringList>{{"copy", "orig", "stale_row_version"}}));
    // The outbox of this fixture is empty, so a counter worked out from it alone would be 0. The 3
    // shows that the stored value was kept.
    EXPECT_EQ(file.value(QStringLiteral("SELECT last_issued_value FROM sync_local_counters")), "3");
}

INSTANTIATE_TEST_SUITE_P(SyncStatePresence, SchemaUpgradeVersion12Test, ::testing::Bool());

// A failure in the middle must undo the whole upgrade, so that the next start finds a consistent
// version 1 file. Conversation c1 is needed for this: the trigger fires per updated row, and with
// an empty table the upgrade would go through.
TEST_F(SchemaUpgradeTest, FailingUpgradeLeavesTheFileAtItsOldVersion)
{
    {
        RawFile file(path());
        file.exec(QLatin1String(kVersion1Tables));
        // The status backfill runs right after the status column was added:
        // this trigger makes it fail.
        file.exec(QStringLiteral(R"(
INSERT INTO projects VALUES ('p1', 'Work', 'work', 0, 1, 1, NULL);
INSERT INTO conversations VALUES ('c1', 'p1', 'Plan', 0, 10, 20, 30, NULL);
CREATE TRIGGER refuse_updates BEFORE UPDATE ON conversations BEGIN SELECT RAISE(ABORT, 'refused by fixture'); END;
PRAGMA user_version = 1;
)"));
    }

    {
        // Opened here and not through the helper, because the exception has to be caught while the
        // object still exists, and the library closed afterwards.
        AppDatabase db(path());
        try {
            await(db.ready());
            FAIL() << "the upgrade should have failed";
        } catch (const std::exception& error) {
            // Other failures, such as a file that cannot be opened, would throw as well. The
            // trigger's own text proves that the upgrade got as far as the backfill.
            EXPECT_NE(std::string(error.what()).find("refused by fixture"), std::string::npos) << error.what();
        }
        db.close();
    }

    RawFile file(path());
    EXPECT_EQ(file.userVersion(), 1);
    // The status column had already been added when the trigger fired. Its absence shows that the
    // schema change was rolled back along with the data; SQLite runs ALTER TABLE inside a
    // transaction like any other statement.
    EXPECT_EQ(file.columns(QStringLiteral("conversations")),
              (QStringList{"id", "project_id", "title", "pinned", "created_at", "updated_at", "last_activity_at",
                           "archived_at"}));
    EXPECT_FALSE(file.hasTable(QStringLiteral("pending_mutations")));
    EXPECT_EQ(file.rows(QStringLiteral("SELECT id, title FROM conversations")),
              (std::vector<QStringList>{{"c1", "Plan"}}));
}

// Work is counted in SQLite's virtual machine steps on every connection the
// process opens (through SQLite's automatic extensions), so how the upgrade
// grows with the library is measured without a clock.
std::atomic<qint64> progressTicks{0};

// SQLite calls this on the thread that runs the statement, which need not be the test's own, hence
// the atomic counter. A result other than 0 would interrupt the statement.
int countProgress(void*)
{
    ++progressTicks;
    return 0;
}

// SQLite calls this for each connection opened while it is registered. A result other than
// SQLITE_OK would make the opening of that connection fail.
int registerProgressCounter(sqlite3* db, char**, const sqlite3_api_routines*)
{
    // Calls back about once per 100 virtual machine steps, so the count is an approximation. A
    // connection has room for one progress handler: if the application installed its own, it would
    // replace this one and the work would go uncounted.
    sqlite3_progress_handler(db, 100, countProgress, nullptr);
    return SQLITE_OK;
}

// A version-1 library of `tasks` tasks with two prompts each, and a file on
// each prompt, upgraded; the upgrade's work in units of 100 steps.
qint64 upgradeWork(const QString& path, int tasks)
{
    {
        RawFile file(path);
        file.exec(QLatin1String(kVersion1Tables));
        // The recursion yields the numbers 1 to `tasks`. With 500 tasks this makes 1000 prompts,
        // one DONE and one OPEN per task, and 1000 attachments. One transaction around it all
        // spares a commit per statement.
        file.exec(QStringLiteral(R"(
BEGIN;
INSERT INTO projects VALUES ('p1', 'Work', 'work', 0, 1, 1, NULL);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)
INSERT INTO conversations SELECT 'c' || i, 'p1', 'Task ' || i, 0, i, i, i, NULL FROM n;
INSERT INTO dialogs (id, conversation_id, status, draft_text, sort_order, created_at, updated_at, completed_at)
  SELECT 'd' || id || '-' || k, id, CASE k WHEN 1 THEN 'DONE' ELSE 'OPEN' END, 'text', k, 1, k, NULL
  FROM conversations, (SELECT 1 AS k UNION ALL SELECT 2);
INSERT INTO attachments SELECT 'a' || id, id, 'f.png', NULL, 1, 'x/' || id, NULL, 1, 1 FROM dialogs;
PRAGMA user_version = 1;
COMMIT;
)").arg(tasks));
    }
    // sqlite3_auto_extension takes a function without parameters and calls it with those of an
    // extension entry point, so the cast is part of its interface.
    const auto entry = reinterpret_cast<void (*)()>(registerProgressCounter);
    // The counter is global, so without the reset a second call would include the work of the
    // first. Registration comes after the fixture's connection is closed, which keeps the writing
    // of the fixture out of the count.
    progressTicks = 0;
    sqlite3_auto_extension(entry);
    {
        AppDatabase db(path);
        await(db.ready());
        db.close();
    }
    // Withdrawn before the next RawFile is opened, so the queries of the checks below are not
    // counted as upgrade work.
    sqlite3_cancel_auto_extension(entry);
    RawFile upgraded(path);
    EXPECT_EQ(upgraded.userVersion(), 13);
    // Makes sure that the measured work includes a complete backfill: with 500 tasks the counts
    // must add up to 1000. An upgrade that skipped it would look cheap.
    EXPECT_EQ(upgraded.value(QStringLiteral("SELECT SUM(dialog_count) FROM conversations")), QString::number(2 * tasks));
    return progressTicks;
}

// The backfills find each task's prompts through an index made before them,
// even in a file that lacks it: four times the tasks take about four times
// the work, not sixteen.
TEST_F(SchemaUpgradeTest, UpgradeWorkGrowsLinearlyWithTheLibrary)
{
    const qint64 small = upgradeWork(dir_.filePath(QStringLiteral("small.sqlite")), 500);
    const qint64 large = upgradeWork(dir_.filePath(QStringLiteral("large.sqlite")), 2000);
    // Linear growth gives a ratio of about 4 and quadratic growth about 16. The limit of 8 lies
    // between them, with room for fixed costs and for index lookups that deepen slowly as the
    // tables grow.
    EXPECT_LT(large, 8 * small) << small << " -> " << large;
    RawFile file(dir_.filePath(QStringLiteral("large.sqlite")));
    // The fixture creates neither index, so both come from the upgrade, unlike the base index that
    // the version 1 test expects to be absent.
    EXPECT_TRUE(file.hasIndex(QStringLiteral("dialogs_conversation_id_sort_order_idx")));
    EXPECT_TRUE(file.hasIndex(QStringLiteral("attachments_dialog_id_idx")));
}

}  // namespace
