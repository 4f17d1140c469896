// The public cursor and the transaction guard over a real library file.
#include "infrastructure/database/sql_statement.h"
#include "tables_test_database.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using testing::TablesTestDatabase;

TEST(SqlStatement, StepsThroughRowsWithTypedReadsByIndexAndName)
{
    TablesTestDatabase db;
    db.execute(QStringLiteral("INSERT INTO projects (id, name, normalized_name, created_at, updated_at, archived_at) "
                              "VALUES ('a', ?, 'one', 5, 6, NULL), ('b', 'Two', 'two', 7, 8, 9)"),
               {QStringLiteral("\u00e9t\u00e9 \U0001F600")});
    // Six result columns, indexed 0 to 5, two of them called id. The filter keeps both rows, and
    // the ordering puts a, created at 5, ahead of b, created at 7.
    SqlStatement statement(db.connection(),
                           QStringLiteral("SELECT id, name, created_at AS made, archived_at, 1.5 AS ratio, "
                                          "name AS id FROM projects WHERE created_at >= ? ORDER BY created_at"),
                           {qint64(5)});
    ASSERT_EQ(statement.columnCount(), 6);
    EXPECT_EQ(statement.columnIndex(QStringLiteral("made")), 2);
    // A repeated name reads the later column, as the row mappers expect.
    EXPECT_EQ(statement.columnIndex(QStringLiteral("id")), 5);
    EXPECT_THROW(statement.columnIndex(QStringLiteral("missing")), SqlError);

    ASSERT_TRUE(statement.step());
    EXPECT_EQ(statement.text(0), QStringLiteral("a"));
    EXPECT_EQ(statement.text(QStringLiteral("name")), QStringLiteral("\u00e9t\u00e9 \U0001F600"));
    // The same text as raw UTF-8: two bytes for each accented letter, one for the t and the space,
    // four for the emoji.
    EXPECT_EQ(statement.textBytes(1), QByteArrayView("\xc3\xa9t\xc3\xa9 \xf0\x9f\x98\x80"));
    EXPECT_EQ(statement.integer(QStringLiteral("made")), 5);
    EXPECT_TRUE(statement.isNull(3));
    // The OrNull reads turn NULL into an empty optional; the second row has 9 in the same column.
    EXPECT_EQ(statement.integerOrNull(QStringLiteral("archived_at")), std::nullopt);
    EXPECT_EQ(statement.textOrNull(3), std::nullopt);
    EXPECT_DOUBLE_EQ(statement.real(4), 1.5);
    const SqlRow first = statement.row();
    EXPECT_EQ(first.integer(QStringLiteral("made")), 5);

    ASSERT_TRUE(statement.step());
    EXPECT_EQ(statement.integerOrNull(3), 9);
    EXPECT_EQ(statement.row().text(QStringLiteral("name")), QStringLiteral("Two"));
    // After the two matching rows, step reports the end by returning false instead of throwing.
    EXPECT_FALSE(statement.step());
}

TEST(SqlStatement, RefusesWhatWouldRunOtherSqlThanWritten)
{
    TablesTestDatabase db;
    // In SQLite itself only the last entry is an error. It would compile just the first of two
    // statements, give no statement for blank text and leave a missing argument NULL.
    const struct {
        const char* sql;
        SqlArgs args;
    } cases[] = {
        {"SELECT 1; SELECT 2", {}},                 // a second statement
        {"   ", {}},                                // no statement
        {"SELECT ?", {}},                           // too few arguments
        {"SELECT 1", {SqlValue(qint64(1))}},        // too many
        {"SELECT * FROM no_such_table", {}},        // SQLite's own error
    };
    for (const auto& c : cases) {
        // Construction alone has to throw; no case gets as far as a step.
        EXPECT_THROW(SqlStatement(db.connection(), QString::fromLatin1(c.sql), c.args), SqlError) << c.sql;
    }
}

TEST(SqlTransaction, RollsBackUnlessCommittedAndForgetsTheChangedTables)
{
    TablesTestDatabase db;
    const auto count = [&] {
        return db.select(QStringLiteral("SELECT COUNT(*) AS n FROM tags")).front().integer(QStringLiteral("n"));
    };
    const QString insert =
        QStringLiteral("INSERT INTO tags (id, name, normalized_name, created_at, updated_at) VALUES (?, 'x', ?, 1, 1)");
    try {
        // The exception destroys the guard before commit is reached, which must undo the insert.
        SqlTransaction transaction(db.connection());
        db.connection().execute(insert, {QStringLiteral("t1"), QStringLiteral("k1")}, {QStringLiteral("tags")});
        throw std::runtime_error("stop");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(count(), 0);
    // The insert declared tags as changed, but once it is rolled back no change may be reported.
    EXPECT_TRUE(db.connection().takeChangedTables().isEmpty());

    {
        SqlTransaction transaction(db.connection());
        db.connection().execute(insert, {QStringLiteral("t2"), QStringLiteral("k2")}, {QStringLiteral("tags")});
        // The guard still goes out of scope afterwards, and that must not undo the committed row
        // or drop its changed table.
        transaction.commit();
    }
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(db.connection().takeChangedTables(), TableSet{QStringLiteral("tags")});
}

}  // namespace
}  // namespace corvane
