// Opening, creating and converting the library file, and the worker's jobs.
#include "core/utils/clock.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/database/app_database_connection_native.h"
#include "infrastructure/database/app_database_tables.h"
#include "infrastructure/database/schema_steps.h"
#include "infrastructure/database/sql_statement.h"
#include "legacy_fixtures.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <memory>
#include <numeric>

#include <pthread.h>

namespace corvane {
namespace {

using testing::await;
using testing::kTestHexKey;
using testing::plainQuery;

// Reads the column called name, so a query that computes its value has to alias it AS name. The
// result is sorted because SQLite promises no row order without ORDER BY. Lists compared with it
// must therefore be written in sorted order too.
QStringList names(SqlConnection& connection, const QString& sql)
{
    QStringList result;
    for (const SqlRow& row : connection.select(sql)) {
        result << row.text(QStringLiteral("name"));
    }
    result.sort();
    return result;
}

// A file that can't be opened is reported with EXPECT because ASSERT needs a void function. The
// caller then goes on with empty bytes.
QByteArray contentOf(const QString& file)
{
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
    return f.readAll();
}

// One string fills three columns: "Work" becomes the id and the name, and "work" the normalized
// name. The same time is used for creation and update.
void insertProject(SqlConnection& connection, const QString& id, qint64 time = 1)
{
    connection.insert(ProjectsCompanion::insert(id, id, id.toLower(), time, time));
}

// The table name is joined into the SQL because SQLite can't bind identifiers. An aggregate
// without GROUP BY yields exactly one row, even for an empty table, so there is a first row to
// read.
qint64 countOf(SqlConnection& connection, const QString& table)
{
    return connection.selectFirst(QStringLiteral("SELECT count(*) AS c FROM ") + table)->integer(QStringLiteral("c"));
}

// GoogleTest builds a new fixture for each test, so no test sees another's files. Databases are
// locals of the test body and are gone before the fixture removes its folder.
class AppDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    // The library subfolder does not exist at first. A test either leaves its creation to
    // AppDatabase or makes it itself before writing a file there.
    QString path() const { return dir_.filePath(QStringLiteral("library/data.sqlite")); }

    // The query runs as a job and hands back a copy of the row, so the caller can inspect it after
    // the job has ended. A missing default project gives nullopt rather than a failure.
    static std::optional<Project> defaultProject(AppDatabase& db)
    {
        return await(db.execute([](SqlConnection& c) -> std::optional<Project> {
            const auto rows = c.selectRows<Project>(QStringLiteral("SELECT * FROM projects WHERE id = ?"),
                                                    {QStringLiteral("project_no_project")});
            return rows.empty() ? std::nullopt : std::optional<Project>(rows.front());
        }));
    }

    // Awaits the job and returns the message it failed with.
    template<typename T>
    static std::string failureOf(QCoro::Task<T>&& task)
    {
        // A job that succeeds gives "(no failure)", so a test expecting an error message fails on
        // the comparison instead of passing unnoticed. Some tests also call this just to absorb an
        // exception they provoke; the task's own result is dropped.
        try {
            await(std::move(task));
        } catch (const std::exception& error) {
            return error.what();
        }
        return "(no failure)";
    }

    QTemporaryDir dir_;
};

TEST_F(AppDatabaseTest, CreatesAMissingOrEmptyFileWithTheWholeSchema)
{
    // Both lists follow the sort order of names(), which compares character codes: '_' (0x5F)
    // comes before 's' (0x73), so dialog_versions stands ahead of dialogs. A new table or index
    // has to be added at its sorted place.
    const QStringList expectedTables = {
        "attachment_local_cache", "attachment_transfer_jobs", "attachments", "conflict_fork_jobs",
        "conflict_staging", "conversations", "dialog_tags", "dialog_versions", "dialogs", "entity_sync_meta",
        "library_sync_binding", "pending_mutations", "projects", "snippets", "sync_local_counters", "sync_state",
        "tags"};
    const QStringList expectedIndexes = {"attachment_transfer_jobs_attachment_status_idx",
                                         "attachment_transfer_jobs_status_retry_idx",
                                         "attachments_dialog_id_idx",
                                         "conflict_fork_jobs_original_idx",
                                         "conflict_staging_resolved_detected_idx",
                                         "conversations_conflict_pack_idx",
                                         "conversations_project_id_last_activity_idx",
                                         "dialog_fts_content_conversation_id_idx",
                                         "dialog_fts_content_dialog_id_idx",
                                         "dialog_tags_tag_id_dialog_id_idx",
                                         "dialog_versions_dialog_id_version_number_idx",
                                         "dialogs_conversation_id_sort_order_idx",
                                         "dialogs_conversation_id_status_idx",
                                         "entity_sync_meta_dirty_updated_idx",
                                         "pending_mutations_entity_seq_idx",
                                         "pending_mutations_status_retry_seq_idx",
                                         "projects_single_default_idx"};

    for (const bool emptyFile : {false, true}) {
        SCOPED_TRACE(emptyFile ? "empty file" : "missing file and folder");
        // Clears what the previous round left. The database of that round was local to the loop
        // body and is already destroyed here.
        QDir(QFileInfo(path()).absolutePath()).removeRecursively();
        if (emptyFile) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path()).absolutePath()));
            QFile file(path());
            // Opening for writing is enough to leave a file of zero bytes, which has to be treated
            // like a missing one and not like a damaged one.
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // Taken before the database is opened, so the creation time of the seeded project can't
        // lie below it.
        const qint64 before = Clock::system().nowMs();
        AppDatabase db(path());
        await(db.ready());
        // Permissions are checked only in the round where AppDatabase makes the folder. In the
        // other round the test made it with mkpath and the default permissions.
        if (!emptyFile) {
            const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                                    | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                    | QFileDevice::WriteOther | QFileDevice::ExeOther;
            EXPECT_FALSE(QFile::permissions(QFileInfo(path()).absolutePath()) & others) << "folder is not private";
        }

        await(db.execute([&](SqlConnection& c) {
            // FTS5 keeps its data in ordinary tables such as dialog_fts_data, which the name
            // pattern leaves out. The same pattern hides dialog_fts_pending, so that table is
            // checked by the before-open test and not here. In LIKE an underscore matches any
            // single character.
            EXPECT_EQ(names(c, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND sql NOT LIKE "
                                              "'CREATE VIRTUAL TABLE%' AND name NOT LIKE '%_fts_%'")),
                      expectedTables);
            // Indexes that SQLite makes itself for PRIMARY KEY and UNIQUE have no SQL text, so
            // this condition leaves just those created by a statement.
            EXPECT_EQ(names(c, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL")),
                      expectedIndexes);
            // SQLite stores the statement without IF NOT EXISTS and without the closing semicolon,
            // hence the difference from the text expected in the create-step test. The line breaks
            // inside the parentheses are kept as written.
            EXPECT_EQ(c.selectFirst(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'dialog_fts'"))
                          ->text(QStringLiteral("sql")),
                      "CREATE VIRTUAL TABLE dialog_fts USING fts5(\ndialog_id UNINDEXED,\nconversation_id "
                      "UNINDEXED,\nbody,\ntags,\nconversation_title,\nproject_name\n)");
            EXPECT_EQ(c.selectFirst(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'snippet_fts'"))
                          ->text(QStringLiteral("sql")),
                      "CREATE VIRTUAL TABLE snippet_fts USING fts5(\nsnippet_id UNINDEXED,\ntitle,\ncontent\n)");
            EXPECT_EQ(c.selectFirst(QStringLiteral("PRAGMA user_version"))->integer("user_version"), 13);
            EXPECT_EQ(c.selectFirst(QStringLiteral("PRAGMA journal_mode"))->text("journal_mode"), "wal");
            // foreign_keys and synchronous belong to a connection and are not stored in the file,
            // so they have to be read inside a job, on the connection the jobs use. The value 1
            // for synchronous is NORMAL.
            EXPECT_EQ(c.selectFirst(QStringLiteral("PRAGMA foreign_keys"))->integer("foreign_keys"), 1);
            EXPECT_EQ(c.selectFirst(QStringLiteral("PRAGMA synchronous"))->integer("synchronous"), 1);
            EXPECT_EQ(countOf(c, QStringLiteral("projects")), 1);
        }));
        const std::optional<Project> seeded = defaultProject(db);
        ASSERT_TRUE(seeded.has_value());
        EXPECT_EQ(seeded->name, "[No project]");
        EXPECT_EQ(seeded->normalizedName, "[no project]");
        EXPECT_TRUE(seeded->isDefaultNoProject);
        EXPECT_GE(seeded->createdAt, before);
        EXPECT_EQ(seeded->updatedAt, seeded->createdAt);
        EXPECT_EQ(seeded->archivedAt, std::nullopt);

        // The unique index allows one default project only.
        const std::string refused = failureOf(db.transaction([](SqlConnection& c) {
            // The index is partial and covers just rows where is_default_no_project is 1. Ordinary
            // projects never meet in it; this row collides with the seeded one because the flag is
            // set.
            ProjectsCompanion second = ProjectsCompanion::insert("p2", "Other", "other", 1, 1);
            second.isDefaultNoProject = true;
            c.insert(second);
        }));
        EXPECT_EQ(refused, "UNIQUE constraint failed: projects.is_default_no_project");
    }
}

TEST_F(AppDatabaseTest, ReopeningAPlainLibraryRestoresTheDefaultProjectAndDropsLegacyTriggers)
{
    {
        // The inner scope closes the database before plainQuery edits the file through a
        // connection of its own.
        AppDatabase db(path());
        await(db.transaction([](SqlConnection& c) { insertProject(c, QStringLiteral("Work")); }));
    }
    // Damages the seeded row in four columns and adds the three old triggers along with one of a
    // different name. Reopening must repair the first, remove the next and leave user_trigger
    // alone.
    plainQuery(path(),
               "UPDATE projects SET name = 'Renamed', created_at = 1, updated_at = 2, archived_at = 7 "
               "WHERE id = 'project_no_project';"
               "CREATE TRIGGER dialogs_sync_conversation_status_after_insert AFTER INSERT ON dialogs BEGIN SELECT 1; END;"
               "CREATE TRIGGER dialogs_sync_conversation_status_after_update AFTER UPDATE ON dialogs BEGIN SELECT 1; END;"
               "CREATE TRIGGER dialogs_sync_conversation_status_after_delete AFTER DELETE ON dialogs BEGIN SELECT 1; END;"
               "CREATE TRIGGER user_trigger AFTER DELETE ON tags BEGIN SELECT 1; END;");

    const qint64 before = Clock::system().nowMs();
    AppDatabase db(path());
    const std::optional<Project> restored = defaultProject(db);
    ASSERT_TRUE(restored.has_value());
    EXPECT_EQ(restored->name, "[No project]");
    // The stored creation time was 1, so a value at or above the new start time shows that seeding
    // overwrote it.
    EXPECT_GE(restored->createdAt, before);
    EXPECT_EQ(restored->updatedAt, restored->createdAt);
    EXPECT_EQ(restored->archivedAt, 7) << "the update keeps columns it does not name";
    await(db.execute([](SqlConnection& c) {
        EXPECT_EQ(names(c, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger'")),
                  QStringList{"user_trigger"});
        // The default project and Work: restoring updates the existing row and adds no second one.
        EXPECT_EQ(countOf(c, QStringLiteral("projects")), 2);
    }));
}

TEST_F(AppDatabaseTest, ConvertsALegacyEncryptedLibraryOnceAndOpensIt)
{
    // A real library, encrypted the way the legacy application kept it.
    const QString plainSource = dir_.filePath(QStringLiteral("plain.sqlite"));
    {
        // Building the source through AppDatabase gives it the full current schema, so the
        // encrypted copy differs from a normal library by its encryption and not by its tables.
        AppDatabase source(plainSource);
        await(source.transaction([](SqlConnection& c) {
            insertProject(c, QStringLiteral("Work"));
            c.execute(QStringLiteral("INSERT INTO snippet_fts (snippet_id, title, content) VALUES ('s1', 'Greeting', "
                                     "'hello legacy world')"));
        }));
    }
    // ATTACH creates a missing database file but not a missing folder.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path()).absolutePath()));
    // sqlcipher_export copies schema and rows but not user_version, which would stay 0 in the new
    // file. It is therefore set by hand to 13, the version the schema has.
    testing::runSqlcipher(plainSource, QStringLiteral("ATTACH DATABASE '%1' AS legacy KEY X'%2';"
                                                      "SELECT sqlcipher_export('legacy');"
                                                      "PRAGMA legacy.user_version = 13;")
                                           .arg(path(), kTestHexKey));
    // Shows that the file really starts out encrypted. Without this, the same check after the
    // conversion would pass even if nothing had been converted.
    ASSERT_FALSE(canOpenPlaintext(path()));

    {
        AppDatabase db(path(), kTestHexKey);
        await(db.execute([](SqlConnection& c) {
            EXPECT_EQ(countOf(c, QStringLiteral("projects")), 2);
            // A MATCH query goes through the full-text index, so finding s1 shows that the index
            // itself came through the conversion and not just the ordinary tables.
            EXPECT_EQ(c.selectFirst(QStringLiteral("SELECT snippet_id FROM snippet_fts WHERE snippet_fts MATCH 'legacy'"))
                          ->text("snippet_id"),
                      "s1");
            EXPECT_EQ(c.selectFirst(QStringLiteral("PRAGMA user_version"))->integer("user_version"), 13);
        }));
    }
    // Checked once the database has been closed, so it speaks of the file left on disk and not of
    // a connection that still holds a key.
    EXPECT_TRUE(canOpenPlaintext(path()));

    // A build without the key opens the converted file all the same.
    AppDatabase again(path(), QString());
    EXPECT_EQ(defaultProject(again)->name, "[No project]");
}

TEST_F(AppDatabaseTest, FilesItCannotOpenFailEveryJobAndStayUntouched)
{
    // Each case writes a file that can't be opened and names the exact message expected from every
    // later call. The loop has already created the folder when write runs.
    struct Case {
        const char* name;
        std::function<void(const QString&)> write;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"not a database",
         [](const QString& file) {
             // These bytes lack the header every SQLite file begins with, so the file is neither a
             // plain database nor something the key can decrypt.
             QFile garbage(file);
             ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
             garbage.write(QByteArray(8192, '\x5a'));
         },
         "The local database could not be opened as plaintext or decrypted with the legacy compatibility keys."},
        {"encrypted under another key",
         [](const QString& file) {
             // The key is 64 hex digits, that is 256 bits, all of them e. The file is a valid
             // encrypted database, but the key later given to AppDatabase does not open it.
             testing::runSqlcipher(file, QStringLiteral("PRAGMA hexkey = '%1'; CREATE TABLE t (a);")
                                             .arg(QString(64, QLatin1Char('e'))));
         },
         "The local database could not be opened as plaintext or decrypted with the legacy compatibility keys."},
        {"a newer schema version",
         [](const QString& file) { plainQuery(file, "CREATE TABLE t (a); PRAGMA user_version = 14;"); },
         "The library database has schema version 14, which this version of the application cannot open (it "
         "knows versions up to 13)."},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        QDir(QFileInfo(path()).absolutePath()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path()).absolutePath()));
        testCase.write(path());
        // The bytes are kept before AppDatabase sees the file, to show below that a refused open
        // writes nothing into it.
        const QByteArray before = contentOf(path());
        {
            AppDatabase db(path(), kTestHexKey);
            EXPECT_EQ(failureOf(db.ready()), testCase.message);
            // The opening error is not used up by the first caller: a job posted after ready() has
            // failed gets the same message and never reaches its query.
            EXPECT_EQ(failureOf(db.execute([](SqlConnection& c) { return countOf(c, QStringLiteral("projects")); })),
                      testCase.message);
        }
        EXPECT_EQ(contentOf(path()), before);
        // With hidden files included, the folder must hold nothing but the library: no log,
        // journal or half-converted copy may stay behind after a refusal.
        EXPECT_EQ(QDir(QFileInfo(path()).absolutePath()).entryList(QDir::Files | QDir::Hidden), QStringList{"data.sqlite"});
    }
}

TEST_F(AppDatabaseTest, AFailingJobReachesItsCallerAndTheNextJobStillRuns)
{
    AppDatabase db(path());
    EXPECT_EQ(failureOf(db.execute([](SqlConnection& c) { c.select(QStringLiteral("SELECT * FROM nope")); })),
              "no such table: nope");
    // The insert succeeds before the throw, so the count at the end of the test shows whether the
    // transaction was rolled back. An exception that has nothing to do with SQL also has to come
    // back with its own text.
    EXPECT_EQ(failureOf(db.transaction([](SqlConnection& c) {
                  insertProject(c, QStringLiteral("Gone"));
                  throw std::runtime_error("changed my mind");
              })),
              "changed my mind");
    // Caught by hand instead of through failureOf, because that keeps just the text. This shows
    // that the exception is still a SqlError when it reaches the awaiting caller.
    try {
        // Just the id is given, so SQLite rejects the row at name, the first required column
        // without a value.
        await(db.transaction([](SqlConnection& c) { c.execute(QStringLiteral("INSERT INTO projects (id) VALUES ('x')")); }));
        FAIL() << "constraint not enforced";
    } catch (const SqlError& error) {
        EXPECT_STREQ(error.what(), "NOT NULL constraint failed: projects.name");
    }
    // The rolled-back project is not there, and the worker goes on.
    EXPECT_EQ(await(db.execute([](SqlConnection& c) { return countOf(c, QStringLiteral("projects")); })), 1);
}

// One caller of the concurrency test. A QCoro task starts running when it is called, so the
// transaction is requested before the function returns the task. The database and the vector are
// passed as pointers and must outlive the task.
QCoro::Task<> incrementCounter(AppDatabase* db, std::vector<int>* order, int index)
{
    const auto readModifyWrite = [order, index](SqlConnection& c) {
        // Records when the job really runs, so the test can compare that order with the order of
        // the calls.
        order->push_back(index);
        // Reading the value and writing it back are separate statements on purpose. If two jobs
        // could interleave, both might read 5 and both write 6, and the final count would fall
        // short. The table holds one row, so neither statement needs a WHERE.
        const qint64 value = c.selectFirst(QStringLiteral("SELECT last_issued_value AS v FROM sync_local_counters"))
                                 ->integer(QStringLiteral("v"));
        // The last argument names the table that this raw SQL changes.
        c.execute(QStringLiteral("UPDATE sync_local_counters SET last_issued_value = ?"), {value + 1},
                  {QStringLiteral("sync_local_counters")});
    };
    co_await db->transaction(readModifyWrite);
}

TEST_F(AppDatabaseTest, TransactionsFromConcurrentCallersRunWholeAndInPostOrder)
{
    AppDatabase db(path());
    await(db.transaction([](SqlConnection& c) {
        c.execute(QStringLiteral("INSERT INTO sync_local_counters (counter_name, last_issued_value, updated_at) "
                                 "VALUES ('n', 0, 0)"));
    }));
    std::vector<int> order;  // touched on the worker only, one job at a time
    std::vector<QCoro::Task<>> callers;
    // All 200 tasks are started before the first one is awaited, so their jobs can queue up behind
    // each other. Awaiting inside this loop would run them one by one and prove nothing about
    // concurrency.
    for (int i = 0; i < 200; ++i) {
        callers.push_back(incrementCounter(&db, &order, i));
    }
    for (QCoro::Task<>& caller : callers) {
        await(std::move(caller));
    }
    // Starting from 0, 200 increments must give exactly 200; a lower number would mean a lost
    // update.
    EXPECT_EQ(await(db.execute([](SqlConnection& c) {
                  return c.selectFirst(QStringLiteral("SELECT last_issued_value AS v FROM sync_local_counters"))
                      ->integer(QStringLiteral("v"));
              })),
              200);
    std::vector<int> expected(200);
    std::iota(expected.begin(), expected.end(), 0);
    // The vector is read only after every caller has been awaited, when no job is left to append
    // to it. Order 0 to 199 is the order in which the loop started them.
    EXPECT_EQ(order, expected);
}

TEST_F(AppDatabaseTest, CheckpointEmptiesTheLogAndCloseEndsTheWorker)
{
    AppDatabase db(path());
    await(db.transaction([](SqlConnection& c) { insertProject(c, QStringLiteral("Work")); }));
    // In WAL mode a commit goes to the -wal file first, so the log has content as long as no
    // checkpoint has emptied it.
    EXPECT_GT(QFileInfo(path() + "-wal").size(), 0);
    await(db.checkpoint());
    // A new QFileInfo is built for each check because one object may cache the size it has read.
    // size() is also 0 for a file that does not exist, so a removed log passes as well.
    EXPECT_EQ(QFileInfo(path() + "-wal").size(), 0);

    // After closing, ready() must fail with a message instead of leaving its caller waiting for a
    // worker that has ended.
    db.close();
    EXPECT_TRUE(db.isClosed());
    EXPECT_EQ(failureOf(db.ready()), "The database is closed.");
    // Read through a separate connection: the default project and Work are in the file, so nothing
    // committed was lost by the checkpoint or the close.
    EXPECT_EQ(plainQuery(path(), "SELECT count(*) FROM projects;"), QStringList{"2"});
}

// A bare library file on a plain connection, recording the SQL text of every
// statement run through it.
class TracedConnection {
public:
    explicit TracedConnection(const QString& path)
    {
        EXPECT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db_), SQLITE_OK);
        connection_ = std::make_unique<SqlConnection>(db_);
        // SQLite calls back whenever a statement starts to run, and it keeps the address of
        // traced_. The object must therefore stay where it was built; its unique_ptr rules out
        // copies and the declared destructor suppresses an implicit move.
        sqlite3_trace_v2(
            db_, SQLITE_TRACE_STMT,
            [](unsigned, void* context, void* statement, void*) {
                // sqlite3_sql gives the text as prepared, with its ? placeholders and not the
                // bound values. Expected statements can thus be fixed strings even when a value is
                // the current time.
                static_cast<QStringList*>(context)->append(
                    QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(statement))));
                return 0;
            },
            &traced_);
    }
    ~TracedConnection()
    {
        // The wrapper goes first because sqlite3_close refuses to close a handle that still has
        // unfinalized statements. The recorded list is a member and outlives this body, so a
        // callback during closing still finds it.
        connection_.reset();
        sqlite3_close(db_);
    }

    SqlConnection& connection() { return *connection_; }
    // Returns the record and empties it, so a call whose result is ignored marks the starting
    // point for the next step.
    QStringList take() { return std::exchange(traced_, {}); }
    // This query is recorded like any other statement, so take() has to be called before it when
    // the record of a step matters.
    QStringList indexes() { return names(*connection_, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL")); }

private:
    sqlite3* db_ = nullptr;
    std::unique_ptr<SqlConnection> connection_;
    QStringList traced_;
};

// Compares the exact text and order of the statements, not just the resulting schema, so a changed
// space or a swapped pair fails here.
TEST_F(AppDatabaseTest, CreateStepRunsTablesIndexesSyncIndexesAndFullTextTablesInOrder)
{
    TracedConnection file(dir_.filePath(QStringLiteral("create.sqlite")));
    createSchema(file.connection());

    QStringList created;
    for (const QString& statement : file.take()) {
        // Leaves out the probes and FTS5's own shadow tables ('main'.'dialog_fts_data', ...).
        if (statement.startsWith(QStringLiteral("CREATE ")) && !statement.contains(QStringLiteral("'main'"))) {
            created << statement;
        }
    }
    QStringList expected;
    for (const TableSchema* table : allTableSchemas()) {
        expected << table->createStatement();
    }
    // Seven general indexes come first, then eight for syncing, then the two full-text tables. The
    // two indexes on dialog_fts_content are missing here because runBeforeOpen makes them.
    expected << "CREATE INDEX IF NOT EXISTS conversations_project_id_last_activity_idx ON conversations (project_id, "
                "last_activity_at DESC);"
             << "CREATE INDEX IF NOT EXISTS dialogs_conversation_id_sort_order_idx ON dialogs (conversation_id, "
                "sort_order);"
             << "CREATE INDEX IF NOT EXISTS dialogs_conversation_id_status_idx ON dialogs (conversation_id, status);"
             << "CREATE INDEX IF NOT EXISTS dialog_versions_dialog_id_version_number_idx ON dialog_versions (dialog_id, "
                "version_number DESC);"
             << "CREATE INDEX IF NOT EXISTS attachments_dialog_id_idx ON attachments (dialog_id);"
             << "CREATE INDEX IF NOT EXISTS dialog_tags_tag_id_dialog_id_idx ON dialog_tags (tag_id, dialog_id);"
             << "CREATE UNIQUE INDEX IF NOT EXISTS projects_single_default_idx ON projects (is_default_no_project) "
                "WHERE is_default_no_project = 1;"
             << "CREATE INDEX IF NOT EXISTS pending_mutations_status_retry_seq_idx ON pending_mutations (status, "
                "retry_after_at, local_enqueue_seq);"
             << "CREATE INDEX IF NOT EXISTS pending_mutations_entity_seq_idx ON pending_mutations (entity_type, "
                "entity_id, local_enqueue_seq);"
             << "CREATE INDEX IF NOT EXISTS attachment_transfer_jobs_status_retry_idx ON attachment_transfer_jobs "
                "(status, retry_after_at, created_at);"
             << "CREATE INDEX IF NOT EXISTS attachment_transfer_jobs_attachment_status_idx ON attachment_transfer_jobs "
                "(attachment_id, status);"
             << "CREATE INDEX IF NOT EXISTS conflict_staging_resolved_detected_idx ON conflict_staging (resolved_at, "
                "detected_at);"
             << "CREATE INDEX IF NOT EXISTS entity_sync_meta_dirty_updated_idx ON entity_sync_meta (dirty, updated_at);"
             << "CREATE INDEX IF NOT EXISTS conversations_conflict_pack_idx ON conversations (COALESCE(conflict_group_id, "
                "id), archived_at);"
             << "CREATE INDEX IF NOT EXISTS conflict_fork_jobs_original_idx ON conflict_fork_jobs (account_id, "
                "original_conversation_id, status);"
             << "CREATE VIRTUAL TABLE IF NOT EXISTS dialog_fts USING fts5(\ndialog_id UNINDEXED,\nconversation_id "
                "UNINDEXED,\nbody,\ntags,\nconversation_title,\nproject_name\n);"
             << "CREATE VIRTUAL TABLE IF NOT EXISTS snippet_fts USING fts5(\nsnippet_id UNINDEXED,\ntitle,\ncontent\n);";
    EXPECT_EQ(created, expected);

    // Every statement says IF NOT EXISTS: running the step again changes nothing.
    const QStringList schemaBefore = names(file.connection(), QStringLiteral("SELECT name || ':' || COALESCE(sql, '') AS name FROM sqlite_master"));
    EXPECT_NO_THROW(createSchema(file.connection()));
    EXPECT_EQ(names(file.connection(), QStringLiteral("SELECT name || ':' || COALESCE(sql, '') AS name FROM sqlite_master")), schemaBefore);
}

// Each group of sync indexes is made only when its table (or, for the
// conflict-pack index, the column conflict_group_id) exists.
TEST_F(AppDatabaseTest, SyncIndexesFollowTheSchemaProbes)
{
    TracedConnection file(dir_.filePath(QStringLiteral("partial.sqlite")));
    SqlConnection& c = file.connection();
    // Each piece probes one condition: conversations lacks conflict_group_id, entity_sync_meta is
    // a view with the right columns, and conflict_staging_old merely begins like a table that is
    // looked for. Just pending_mutations and conflict_fork_jobs qualify.
    c.executeScript(QStringLiteral("CREATE TABLE conversations (id TEXT, archived_at INTEGER);"
                                   "CREATE TABLE pending_mutations (status, retry_after_at, local_enqueue_seq, "
                                   "entity_type, entity_id);"
                                   "CREATE TABLE conflict_fork_jobs (account_id, original_conversation_id, status);"
                                   "CREATE VIEW entity_sync_meta AS SELECT 1 AS dirty, 2 AS updated_at;"
                                   "CREATE TABLE conflict_staging_old (resolved_at, detected_at);"));

    EXPECT_TRUE(tableExists(c, QStringLiteral("pending_mutations")));
    EXPECT_FALSE(tableExists(c, QStringLiteral("entity_sync_meta"))) << "a view is no table";
    EXPECT_FALSE(tableExists(c, QStringLiteral("conflict_staging")));
    // The probe compares names exactly, although SQLite itself ignores case when it resolves a
    // table name. Callers have to pass the name as the schema spells it.
    EXPECT_FALSE(tableExists(c, QStringLiteral("PENDING_MUTATIONS")));
    EXPECT_TRUE(tableHasColumn(c, QStringLiteral("conversations"), QStringLiteral("archived_at")));
    EXPECT_FALSE(tableHasColumn(c, QStringLiteral("conversations"), QStringLiteral("ARCHIVED_AT")));
    // There is no dialogs table in this file: asking for a column of a missing table answers false
    // instead of raising an error.
    EXPECT_FALSE(tableHasColumn(c, QStringLiteral("dialogs"), QStringLiteral("id")));
    // The text would close the probe early and append a second statement. It has to end in a
    // SqlError, and the next check confirms that conversations still exists.
    EXPECT_THROW(tableHasColumn(c, QStringLiteral("conversations); DROP TABLE conversations; --"), QStringLiteral("id")),
                 SqlError);
    EXPECT_TRUE(tableExists(c, QStringLiteral("conversations")));
    // Drops the setup and the probes made above, so that the first probe looked at below comes
    // from createSyncIndexes.
    file.take();

    createSyncIndexes(c);
    const QStringList probes = file.take().filter(QStringLiteral("sqlite_master\nWHERE"));
    // Stops the test here if nothing was recorded, since front() must not be called on an empty
    // list.
    ASSERT_FALSE(probes.isEmpty());
    EXPECT_EQ(probes.front(), "SELECT COUNT(*) AS count\nFROM sqlite_master\nWHERE type = 'table' AND name = ?");
    // pending_mutations brings two indexes and conflict_fork_jobs one. The extra parentheses keep
    // the macro from splitting its arguments at the commas inside the braces.
    EXPECT_EQ(file.indexes(), (QStringList{"conflict_fork_jobs_original_idx", "pending_mutations_entity_seq_idx",
                                           "pending_mutations_status_retry_seq_idx"}));

    // With the column added, the second run makes the one index that was held back, and the three
    // already present cause no error.
    c.executeScript(QStringLiteral("ALTER TABLE conversations ADD COLUMN conflict_group_id TEXT;"));
    createSyncIndexes(c);
    EXPECT_EQ(file.indexes(), (QStringList{"conflict_fork_jobs_original_idx", "conversations_conflict_pack_idx",
                                           "pending_mutations_entity_seq_idx", "pending_mutations_status_retry_seq_idx"}));
}

TEST_F(AppDatabaseTest, BeforeOpenStepRunsPragmasThenDropsTriggersThenSeedsTheDefaultProject)
{
    TracedConnection file(dir_.filePath(QStringLiteral("open.sqlite")));
    createSchema(file.connection());
    file.take();
    runBeforeOpen(file.connection());
    const QStringList ran = file.take();
    ASSERT_EQ(ran.size(), 11);
    EXPECT_EQ(ran.mid(0, 6), (QStringList{"PRAGMA foreign_keys = ON;", "PRAGMA journal_mode = WAL;",
                                          "PRAGMA synchronous = NORMAL;",
                                          "DROP TRIGGER IF EXISTS dialogs_sync_conversation_status_after_insert;",
                                          "DROP TRIGGER IF EXISTS dialogs_sync_conversation_status_after_update;",
                                          "DROP TRIGGER IF EXISTS dialogs_sync_conversation_status_after_delete;"}));
    // Only the seeded columns are written, on insert and on conflict alike.
    EXPECT_EQ(ran[6], R"(INSERT INTO "projects" ("id", "name", "normalized_name", "is_default_no_project", )"
                      R"("created_at", "updated_at") VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT ("id") DO UPDATE SET )"
                      R"("id" = excluded."id", "name" = excluded."name", "normalized_name" = excluded."normalized_name", )"
                      R"("is_default_no_project" = excluded."is_default_no_project", "created_at" = excluded."created_at", )"
                      R"("updated_at" = excluded."updated_at")");
    // Then the full-text lookup indexes (once the shadow table's layout is confirmed).
    EXPECT_EQ(ran.mid(7, 3), (QStringList{"PRAGMA table_info(dialog_fts_content);",
                                       "CREATE INDEX IF NOT EXISTS dialog_fts_content_dialog_id_idx ON dialog_fts_content (c0);",
                                       "CREATE INDEX IF NOT EXISTS dialog_fts_content_conversation_id_idx ON "
                                       "dialog_fts_content (c1);"}));
    // Last the table of the prompts whose index refresh is still to come.
    EXPECT_EQ(ran[10], "CREATE TABLE IF NOT EXISTS dialog_fts_pending (dialog_id TEXT NOT NULL PRIMARY KEY);");
}

// Collects every result a watch delivers.
template<typename T>
struct Recorder {
    explicit Recorder(std::unique_ptr<WatchedQuery<T>> w) : watch(std::move(w))
    {
        // The slot holds a pointer to this recorder, so a recorder has to stay where it was
        // constructed. The watch serves as sender and as context, which ends the connection
        // together with it.
        QObject::connect(watch.get(), &WatchedQueryBase::changed, watch.get(), [this] { values.push_back(watch->value()); });
    }
    bool waitFor(size_t count)
    {
        // Runs the event loop until enough results are in, and gives false if they don't come.
        // More results than asked for also count as success, so a test that cares about extra ones
        // compares values at the end.
        return testing::processEventsUntil([&] { return values.size() >= count; });
    }
    std::unique_ptr<WatchedQuery<T>> watch;
    std::vector<T> values;
};

// The expected counts rise by one per wake-up: 1 at the start, 2 after A, 3 after C, 4 after D.
// This watch does not drop repeats, so a needless run would show as a doubled number.
TEST_F(AppDatabaseTest, WatchedQueriesRunAgainAfterCommitsToTheirTablesOnly)
{
    AppDatabase db(path());
    Recorder<qint64> projects(db.watch<qint64>({QStringLiteral("projects")}, [](SqlConnection& c) {
        return countOf(c, QStringLiteral("projects"));
    }));
    ASSERT_TRUE(projects.waitFor(1));

    await(db.transaction([](SqlConnection& c) { insertProject(c, QStringLiteral("A")); }));
    ASSERT_TRUE(projects.waitFor(2));
    // Silent: a rollback, a full-text write, a write to another table.
    failureOf(db.transaction([](SqlConnection& c) {
        insertProject(c, QStringLiteral("B"));
        throw std::runtime_error("rolled back");
    }));
    await(db.transaction([](SqlConnection& c) {
        c.execute(QStringLiteral("INSERT INTO snippet_fts (snippet_id, title, content) VALUES ('s', 't', 'c')"));
    }));
    await(db.transaction([](SqlConnection& c) {
        c.insert(TagsCompanion::insert(QStringLiteral("t1"), QStringLiteral("Tag"), QStringLiteral("tag"), 1, 1));
    }));
    // A write outside a transaction counts as well.
    await(db.execute([](SqlConnection& c) { insertProject(c, QStringLiteral("C")); }));
    ASSERT_TRUE(projects.waitFor(3));
    // A job of several transactions: a later one rolled back leaves the
    // wake-up of the one that committed before it.
    failureOf(db.execute([](SqlConnection& c) {
        // Both transactions belong to one job. The exception leaves undone without a commit, which
        // takes E back, while D was committed before and must still wake the watch although the
        // job as a whole fails.
        SqlTransaction committed(c);
        insertProject(c, QStringLiteral("D"));
        committed.commit();
        SqlTransaction undone(c);
        insertProject(c, QStringLiteral("E"));
        throw std::runtime_error("rolled back");
    }));
    ASSERT_TRUE(projects.waitFor(4));
    // Waits for the worker once more and then handles pending events, so that a surplus result has
    // a chance to arrive before the list is compared.
    await(db.ready());
    QCoreApplication::processEvents();
    EXPECT_EQ(projects.values, (std::vector<qint64>{1, 2, 3, 4}));
}

TEST_F(AppDatabaseTest, DeletingADialogWakesWatchesOnTheTablesThatCascadeFromIt)
{
    AppDatabase db(path());
    // Rows go in from parent to child because foreign keys are enforced: the conversation refers
    // to the seeded project, the dialog to the conversation, the version to the dialog.
    await(db.transaction([](SqlConnection& c) {
        c.insert(ConversationsCompanion::insert(QStringLiteral("c1"), QStringLiteral("project_no_project"), 1, 1, 1));
        c.insert(DialogsCompanion::insert(QStringLiteral("d1"), QStringLiteral("c1"), 1, 1));
        c.insert(DialogVersionsCompanion::insert(QStringLiteral("v1"), QStringLiteral("d1"), 1,
                                                 QStringLiteral("text"), QStringLiteral("manual"), 1));
    }));
    Recorder<qint64> versions(db.watch<qint64>({QStringLiteral("dialog_versions")}, [](SqlConnection& c) {
        return countOf(c, QStringLiteral("dialog_versions"));
    }));
    ASSERT_TRUE(versions.waitFor(1));
    // Just dialogs is named in the delete; the version row goes through the foreign key's cascade.
    // The watch lists dialog_versions alone, so it wakes only if that side effect is counted as a
    // change to its table.
    await(db.transaction([](SqlConnection& c) {
        c.deleteWhere(Dialog::schema(), QStringLiteral("id = ?"), {QStringLiteral("d1")});
    }));
    ASSERT_TRUE(versions.waitFor(2));
    EXPECT_EQ(versions.values, (std::vector<qint64>{1, 0}));
}

TEST_F(AppDatabaseTest, WatchesDropRepeatsOnRequestAndEndWhenDestroyed)
{
    AppDatabase db(path());
    Recorder<QStringList> names(db.watch<QStringList>(
        {QStringLiteral("projects")},
        [](SqlConnection& c) {
            // The recorder called names hides the helper function inside this scope, hence the
            // qualified call. The query leaves out Other, so adding that project reruns it with an
            // unchanged result.
            return corvane::names(c, QStringLiteral("SELECT name FROM projects WHERE name <> 'Other'"));
        },
        true));
    auto dropped = db.watch<qint64>({QStringLiteral("projects")},
                                    [](SqlConnection& c) { return countOf(c, QStringLiteral("projects")); });
    dropped.reset();  // before its first result arrives

    ASSERT_TRUE(names.waitFor(1));
    // Wakes the watch but gives the same list again, so nothing may be recorded. The second
    // recorded value has to be the one that includes Work.
    await(db.transaction([](SqlConnection& c) { insertProject(c, QStringLiteral("Other")); }));
    await(db.transaction([](SqlConnection& c) { insertProject(c, QStringLiteral("Work")); }));
    ASSERT_TRUE(names.waitFor(2));
    // Work comes first because names() sorts by character code, and 'W' (0x57) is below '['
    // (0x5B).
    EXPECT_EQ(names.values, (std::vector<QStringList>{{"[No project]"}, {"Work", "[No project]"}}));
}

TEST_F(AppDatabaseTest, AnEndedWatchLetsGoOfItsQueryWithoutWaitingForAWrite)
{
    // A view opened and closed again and again, with nothing written in
    // between, must not pile up its ended queries and what they keep.
    AppDatabase db(path());
    std::vector<std::weak_ptr<int>> kept;
    for (int round = 0; round < 3; ++round) {
        auto held = std::make_shared<int>(round);
        // A weak pointer observes the value without keeping it alive. When a round ends, the
        // recorder and the local held are gone, so only the copy captured by the query could still
        // hold it.
        kept.push_back(held);
        Recorder<qint64> open(db.watch<qint64>({QStringLiteral("projects")}, [held](SqlConnection& c) {
            return countOf(c, QStringLiteral("projects"));
        }));
        ASSERT_TRUE(open.waitFor(1));
    }
    // Waits for the worker, where ended queries may still be held, before looking at what has been
    // let go.
    await(db.ready());
    // The last one ended after the others were let go; it waits for the
    // next watch or write, like every ended watch.
    EXPECT_TRUE(kept[0].expired());
    EXPECT_TRUE(kept[1].expired());
}

TEST_F(AppDatabaseTest, AWatchReportsAFailingQueryAndKeepsWatching)
{
    AppDatabase db(path());
    auto watch = db.watch<qint64>({QStringLiteral("tags")}, [](SqlConnection& c) {
        // The query fails as long as tags is empty and works once a row exists, so one watch goes
        // through both outcomes without being replaced.
        if (countOf(c, QStringLiteral("tags")) == 0) {
            c.select(QStringLiteral("SELECT * FROM nope"));
        }
        return countOf(c, QStringLiteral("tags"));
    });
    QStringList failures;
    QObject::connect(watch.get(), &WatchedQueryBase::failed, [&](const QString& message) { failures << message; });
    ASSERT_TRUE(testing::processEventsUntil([&] { return !failures.isEmpty(); }));
    EXPECT_EQ(failures, QStringList{"no such table: nope"});

    await(db.transaction([](SqlConnection& c) {
        c.insert(TagsCompanion::insert(QStringLiteral("t1"), QStringLiteral("Tag"), QStringLiteral("tag"), 1, 1));
    }));
    // The watch got no value from its failed first run. Having one now shows that the failure did
    // not end it and that the commit to tags ran the query again.
    ASSERT_TRUE(testing::processEventsUntil([&] { return watch->hasValue(); }));
    EXPECT_EQ(watch->value(), 1);
}

TEST_F(AppDatabaseTest, TheWorkerThreadIsNamed)
{
    AppDatabase db(path());
    const QByteArray name = await(db.execute([](SqlConnection&) {
        // On Linux a thread name takes at most 16 bytes with its terminator, so this buffer fits
        // any name; "corvane-db" uses 11. The name is read inside the job because pthread_self
        // must refer to the worker and not to the test's thread.
        char buffer[16] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        return QByteArray(buffer);
    }));
    EXPECT_EQ(name, QByteArrayLiteral("corvane-db"));
}

}  // namespace
}  // namespace corvane
