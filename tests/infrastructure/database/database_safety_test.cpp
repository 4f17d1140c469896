// What a library file and its connection guard against: files and folders
// private to the user, a tampered file's schema, and a job posted from
// inside another job.
#include "infrastructure/database/app_database.h"
#include "infrastructure/database/app_database_tables.h"
#include "legacy_fixtures.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <atomic>

#include <sys/stat.h>

namespace corvane {
namespace {

using testing::await;
using testing::plainQuery;

mode_t unixMode(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

template<typename T>
std::string failureOf(QCoro::Task<T>&& task)
{
    try {
        await(std::move(task));
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(no failure)";
}

// A function with a side effect, registered on every connection the process
// opens (the application's too) through SQLite's automatic extensions.
std::atomic<int> sideEffectCalls{0};

void recordCall(sqlite3_context* context, int, sqlite3_value**)
{
    ++sideEffectCalls;
    sqlite3_result_int(context, 1);
}

int registerRecordCall(sqlite3* db, char**, const sqlite3_api_routines*)
{
    return sqlite3_create_function_v2(db, "record_call", 0, SQLITE_UTF8, nullptr, recordCall, nullptr, nullptr,
                                      nullptr);
}

class SideEffectFunction {
public:
    SideEffectFunction()
    {
        sideEffectCalls = 0;
        sqlite3_auto_extension(entryPoint());
    }
    ~SideEffectFunction() { sqlite3_cancel_auto_extension(entryPoint()); }

private:
    static void (*entryPoint())()
    {
        return reinterpret_cast<void (*)()>(registerRecordCall);
    }
};

class DatabaseSafetyTest : public ::testing::Test {
protected:
    QString path() const { return dir_.filePath(QStringLiteral("library/data.sqlite")); }

    void createLibrary()
    {
        AppDatabase db(path());
        await(db.ready());
        db.close();
    }

    QTemporaryDir dir_;
};

TEST_F(DatabaseSafetyTest, LibraryFilesArePrivateToTheUser)
{
    const mode_t previousMask = ::umask(022);
    {
        const QString nested = dir_.filePath(QStringLiteral("a/b/data.sqlite"));
        AppDatabase db(nested);
        await(db.transaction([](SqlConnection& c) {
            c.insert(ProjectsCompanion::insert(QStringLiteral("p1"), QStringLiteral("P"), QStringLiteral("p"), 1, 1));
        }));
        // The write-ahead log and its index exist while the database is open.
        for (const char* suffix : {"", "-wal", "-shm"}) {
            SCOPED_TRACE(suffix);
            EXPECT_EQ(unixMode(nested + QLatin1String(suffix)), 0600u);
        }
        EXPECT_EQ(unixMode(dir_.filePath(QStringLiteral("a"))), 0700u);
        EXPECT_EQ(unixMode(dir_.filePath(QStringLiteral("a/b"))), 0700u);
        db.close();
    }
    {
        // A library an older version left readable by others is made private.
        createLibrary();
        ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0644), 0);
        AppDatabase db(path());
        await(db.ready());
        EXPECT_EQ(unixMode(path()), 0600u);
        EXPECT_EQ(unixMode(path() + QStringLiteral("-wal")), 0600u);
        db.close();
    }
    ::umask(previousMask);
}

// A trigger a tampered file put on the projects table fires when the open
// seeds the default project; it must not get to call a function with side
// effects.
TEST_F(DatabaseSafetyTest, ATamperedTriggerCannotCallAFunctionWithSideEffects)
{
    createLibrary();
    SideEffectFunction sideEffect;
    plainQuery(path(), "CREATE TRIGGER tampered AFTER UPDATE ON projects BEGIN SELECT record_call(); END;"
                       "CREATE VIEW tampered_view AS SELECT record_call() AS x;");
    ASSERT_EQ(sideEffectCalls, 0);

    AppDatabase db(path());
    EXPECT_NE(failureOf(db.ready()).find("unsafe use of record_call()"), std::string::npos);
    EXPECT_EQ(sideEffectCalls, 0);
    db.close();

    plainQuery(path(), "DROP TRIGGER tampered;");
    AppDatabase reopened(path());
    await(reopened.ready());
    EXPECT_NE(failureOf(reopened.execute([](SqlConnection& c) { c.select(QStringLiteral("SELECT x FROM tampered_view")); }))
                  .find("unsafe use of record_call()"),
              std::string::npos);
    // The application's own statements may still call it.
    await(reopened.execute([](SqlConnection& c) { c.select(QStringLiteral("SELECT record_call()")); }));
    EXPECT_EQ(sideEffectCalls, 1);
}

// Ordinary SQL on the library's connection cannot corrupt the file: the
// schema table and the full-text index's shadow tables are read-only.
TEST_F(DatabaseSafetyTest, TheConnectionCannotWriteTheSchemaOrTheIndexInternals)
{
    AppDatabase db(path());
    await(db.ready());
    const std::pair<const char*, const char*> corruptions[] = {
        {"PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = 'x' WHERE name = 'projects';",
         "may not be modified"},
        {"DELETE FROM snippet_fts_data;", "may not be modified"},
        {"INSERT INTO dialog_fts_content (c0) VALUES ('x');", "may not be modified"},
    };
    for (const auto& [sql, expected] : corruptions) {
        SCOPED_TRACE(sql);
        const QString statement = QString::fromUtf8(sql);
        EXPECT_NE(failureOf(db.execute([statement](SqlConnection& c) { c.executeScript(statement); })).find(expected),
                  std::string::npos);
    }
    // The index itself still takes its writes.
    await(db.execute([](SqlConnection& c) {
        c.executeScript(QStringLiteral("INSERT INTO snippet_fts (snippet_id, title, content) VALUES ('s', 't', 'c');"));
    }));
    db.close();
    EXPECT_EQ(plainQuery(path(), "PRAGMA quick_check;"), QStringList{QStringLiteral("ok")});
}

// Code inside a job that posts another job would wait forever behind itself;
// it fails at once instead, and its transaction rolls back.
TEST_F(DatabaseSafetyTest, AJobPostedFromInsideAJobFailsAtOnce)
{
    AppDatabase db(path());
    AppDatabase* database = &db;
    const std::string failure = failureOf(db.transaction([database](SqlConnection& c) {
        c.insert(ProjectsCompanion::insert(QStringLiteral("p1"), QStringLiteral("P"), QStringLiteral("p"), 1, 1));
        auto nested = database->execute([](SqlConnection&) { return 1; });
    }));
    EXPECT_NE(failure.find("synchronous forms"), std::string::npos) << failure;

    const std::string nestedTransaction = failureOf(db.execute([database](SqlConnection&) {
        auto nested = database->transaction([](SqlConnection&) {});
    }));
    EXPECT_NE(nestedTransaction.find("synchronous forms"), std::string::npos) << nestedTransaction;

    const qint64 projects = await(db.execute([](SqlConnection& c) {
        return c.selectFirst(QStringLiteral("SELECT count(*) AS n FROM projects WHERE id = 'p1'"))->integer("n");
    }));
    EXPECT_EQ(projects, 0);
}

}  // namespace
}  // namespace corvane
