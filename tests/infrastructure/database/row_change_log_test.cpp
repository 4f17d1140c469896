// The writer's record of changed rows on a real file: every way a row can
// change is reported, a rolled back transaction reports nothing, and a
// reader that fell behind what is kept is told to rebuild.
#include "infrastructure/database/row_change_log.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <sqlite3.h>

using namespace corvane;

namespace {

class RowChangeLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_EQ(sqlite3_open(QFile::encodeName(dir.filePath(QStringLiteral("t.sqlite"))).constData(), &db),
                  SQLITE_OK);
        exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = OFF;"
             "CREATE TABLE tracked (id TEXT PRIMARY KEY, v INTEGER);"
             "CREATE TABLE other (id TEXT PRIMARY KEY);"
             "INSERT INTO tracked VALUES ('a', 1), ('b', 2), ('c', 3);");
        log.attach(db);
    }
    void TearDown() override
    {
        log.detach(db);
        sqlite3_close(db);
    }

    void exec(const char* sql) { ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }

    std::vector<qint64> changedSince(qint64 position)
    {
        const std::optional<RowChanges> changes = log.changesSince(position);
        EXPECT_TRUE(changes.has_value());
        if (!changes) {
            return {};
        }
        std::vector<qint64> rows(changes->of(QStringLiteral("tracked")).begin(),
                                 changes->of(QStringLiteral("tracked")).end());
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    QTemporaryDir dir;
    sqlite3* db = nullptr;
    RowChangeLog log{{QStringLiteral("tracked")}, {{QStringLiteral("tracked"), QStringLiteral("id")}}};
};

TEST_F(RowChangeLogTest, ReportsEveryChangedRowOfTheTrackedTables)
{
    struct Case {
        const char* what;
        const char* sql;
        std::vector<qint64> rows;
    };
    const std::vector<Case> cases = {
        {"update", "UPDATE tracked SET v = 9 WHERE id = 'b';", {2}},
        {"insert", "INSERT INTO tracked VALUES ('d', 4);", {4}},
        {"delete", "DELETE FROM tracked WHERE id = 'a';", {1}},
        // The replaced row goes under its old row id, the new one comes with its own.
        {"replace", "INSERT OR REPLACE INTO tracked VALUES ('c', 30);", {3, 5}},
        {"row id changed", "UPDATE tracked SET rowid = 10 WHERE id = 'b';", {2, 10}},
        // Without WHERE SQLite may empty a table without visiting its rows.
        {"unqualified delete", "DELETE FROM tracked;", {4, 5, 10}},
        {"untracked table", "INSERT INTO other VALUES ('x');", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 before = log.finishedPosition();
        exec(c.sql);
        log.markFinished();
        EXPECT_EQ(changedSince(before), c.rows);
    }
}

TEST_F(RowChangeLogTest, DeletedAndUpdatedRowsTellTheirOldKey)
{
    const qint64 start = log.finishedPosition();
    exec("DELETE FROM tracked WHERE id = 'a'; UPDATE tracked SET id = 'z' WHERE id = 'b';"
         "INSERT INTO tracked VALUES ('n', 7);");
    log.markFinished();
    const std::optional<RowChanges> changes = log.changesSince(start);
    ASSERT_TRUE(changes.has_value());
    EXPECT_EQ(changes->oldKeysOf(QStringLiteral("tracked")), (std::unordered_set<std::string>{"a", "b"}));
    EXPECT_TRUE(changes->oldKeysOf(QStringLiteral("other")).empty());
}

TEST_F(RowChangeLogTest, RollbackReportsNothingAndCommitsAccumulate)
{
    const qint64 start = log.finishedPosition();
    exec("BEGIN; UPDATE tracked SET v = 5 WHERE id = 'a'; ROLLBACK;");
    exec("BEGIN; UPDATE tracked SET v = 5 WHERE id = 'b'; COMMIT;");
    // Recorded at commit, before the writer says its job finished: a reader
    // re-reads such rows again later, so they are already reported.
    EXPECT_EQ(changedSince(start), (std::vector<qint64>{2}));
    EXPECT_EQ(log.finishedPosition(), start);
    log.markFinished();
    exec("UPDATE tracked SET v = 6 WHERE id = 'c';");
    log.markFinished();
    EXPECT_EQ(changedSince(start), (std::vector<qint64>{2, 3}));
    EXPECT_TRUE(changedSince(log.finishedPosition()).empty());
}

TEST_F(RowChangeLogTest, AReaderBehindWhatIsKeptMustRebuild)
{
    const qint64 start = log.finishedPosition();
    for (size_t i = 0; i <= RowChangeLog::kMaxCommits; ++i) {
        exec("UPDATE tracked SET v = v + 1 WHERE id = 'a';");
    }
    log.markFinished();
    EXPECT_FALSE(log.changesSince(start).has_value());
    EXPECT_TRUE(log.changesSince(log.finishedPosition() - 1).has_value());

    // One commit too large to list is never listed.
    const qint64 beforeLarge = log.finishedPosition();
    exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i <= 200001)"
         " INSERT INTO tracked SELECT 'r' || i, i FROM n;");
    log.markFinished();
    EXPECT_FALSE(log.changesSince(beforeLarge).has_value());
}

}  // namespace
