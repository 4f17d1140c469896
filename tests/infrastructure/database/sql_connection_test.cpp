// The typed SQL layer over one plain connection, with a small table of its own.
#include "infrastructure/database/sql_connection.h"
#include "infrastructure/database/value.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QtCore/QTemporaryDir>

namespace corvane {
namespace {

// Built once, on the first call, and returned by reference, so the fixture and the change set
// below work from the same description. The second string of a column is the field name used in
// validation messages. It differs from the SQL name in one place, created_at against createdAt.
const TableSchema& notesSchema()
{
    static const TableSchema schema = [] {
        TableSchema t;
        t.name = QStringLiteral("notes");
        // Nullability and defaults matter to the tests: title may be NULL and pinned falls back to
        // 0, so an insert may omit both. Leaving out id, body or created_at has to be refused.
        t.columns = {
            {QStringLiteral("id"), QStringLiteral("id"), ColumnKind::text, false, std::nullopt, {}, {}},
            {QStringLiteral("title"), QStringLiteral("title"), ColumnKind::text, true, std::nullopt, {}, {}},
            {QStringLiteral("body"), QStringLiteral("body"), ColumnKind::text, false, std::nullopt, {}, {}},
            {QStringLiteral("pinned"), QStringLiteral("pinned"), ColumnKind::boolean, false, QStringLiteral("0"), {},
             QStringLiteral("CHECK (\"pinned\" IN (0, 1))")},
            {QStringLiteral("created_at"), QStringLiteral("createdAt"), ColumnKind::integer, false, std::nullopt, {},
             {}},
        };
        t.primaryKey = {QStringLiteral("id")};
        return t;
    }();
    return schema;
}

struct Note {
    QString id;
    std::optional<QString> title;
    QString body;
    bool pinned = false;
    qint64 createdAt = 0;

    // With an empty prefix the plain column names are read. Otherwise the prefix and a dot go in
    // front, so "n" looks for "n.id", "n.title" and so on, which lets a query alias its columns
    // per table.
    static Note map(const SqlRow& row, const QString& tablePrefix)
    {
        const QString p = tablePrefix.isEmpty() ? QString() : tablePrefix + QLatin1Char('.');
        // The braces fill the members by position, so this list must keep the order in which the
        // struct declares them.
        return {row.text(p + QStringLiteral("id")), row.textOrNull(p + QStringLiteral("title")),
                row.text(p + QStringLiteral("body")), row.boolean(p + QStringLiteral("pinned")),
                row.integer(p + QStringLiteral("created_at"))};
    }
    bool operator==(const Note&) const = default;
};

struct NotesCompanion {
    // An unset member is absent and its column is not written. Wrapping an optional inside Value
    // adds a third state: present but holding nothing, which writes NULL.
    Value<QString> id;
    Value<std::optional<QString>> title;
    Value<std::optional<QString>> body;  // loose on purpose, to reach the NULL check
    Value<bool> pinned;
    Value<qint64> createdAt;

    static const TableSchema& schema() { return notesSchema(); }

    // Pairs come out in schema order and absent members are skipped. That order is visible in the
    // SQL text which the insert-or-update test compares word for word.
    SqlColumnValues toColumns() const
    {
        SqlColumnValues columns;
        if (id.present()) columns.emplace_back(QStringLiteral("id"), id.value());
        if (title.present()) columns.emplace_back(QStringLiteral("title"), sqlText(title.value()));
        if (body.present()) columns.emplace_back(QStringLiteral("body"), sqlText(body.value()));
        if (pinned.present()) columns.emplace_back(QStringLiteral("pinned"), sqlBool(pinned.value()));
        if (createdAt.present()) columns.emplace_back(QStringLiteral("created_at"), createdAt.value());
        return columns;
    }

    // Checks the output of toColumns against the schema, with at most one failure per column. A
    // column that is there but NULL fails as "null" unless it is nullable. A column that is not
    // there fails as "missing", but only for an insert and only if it is required. With just id
    // set, an insert yields failures for body and createdAt, while an update yields none.
    std::vector<ValidationFailure> validateIntegrity(bool isInserting) const
    {
        const SqlColumnValues columns = toColumns();
        std::vector<ValidationFailure> failures;
        for (const ColumnSchema& column : schema().columns) {
            const auto found = std::find_if(columns.begin(), columns.end(),
                                            [&](const auto& entry) { return entry.first == column.name; });
            if (found != columns.end()) {
                if (isSqlNull(found->second) && !column.nullable) {
                    // The field name is reported, not the column name, so created_at shows up as
                    // createdAt.
                    failures.push_back({column.fieldName, QStringLiteral("null")});
                }
            } else if (isInserting && column.requiredOnInsert()) {
                failures.push_back({column.fieldName, QStringLiteral("missing")});
            }
        }
        return failures;
    }

    // This text ends up in the error of a refused write, where a test looks for
    // "NotesCompanion(id: n2)".
    QString toString() const { return QStringLiteral("NotesCompanion(id: %1)").arg(id.present() ? id.value() : "absent"); }
};

// Gives each test its own database file in a temporary directory. The fixture owns the raw handle
// and closes it itself; the SqlConnection only works on top of it.
class SqlConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_EQ(sqlite3_open(QFile::encodeName(dir_.filePath("test.sqlite")).constData(), &db_), SQLITE_OK);
        connection_ = std::make_unique<SqlConnection>(db_);
        connection_->execute(notesSchema().createStatement());
        // Needed by the delete case of the changed-tables test, which runs a real DELETE against
        // this table.
        connection_->execute(QStringLiteral("CREATE TABLE tags (id TEXT PRIMARY KEY)"));
        // Empties the record of changed tables, so that whatever the setup left there cannot show
        // up in a test's own expectations.
        connection_->takeChangedTables();
    }
    void TearDown() override
    {
        // The connection has to go before the handle it uses is closed. Leaving it to the member's
        // destructor would be too late, since that runs after TearDown.
        connection_.reset();
        // Fails while any statement is left unfinalised.
        EXPECT_EQ(sqlite3_close(db_), SQLITE_OK);
    }

    // Sets just the columns an insert requires. Title and pinned stay absent, so a stored note
    // reads back with no title and pinned false, and createdAt is 5 in every expected row.
    static NotesCompanion fullNote(const QString& id, const QString& body)
    {
        NotesCompanion note;
        note.id = id;
        note.body = std::optional<QString>(body);
        note.createdAt = 5;
        return note;
    }

    // Uses EXPECT because the ASSERT macros cannot return from a function with a result. The check
    // for an empty vector then keeps front() from being called on nothing, and the caller compares
    // against a default Note instead.
    Note readNote(const QString& id)
    {
        const auto rows = connection_->selectRows<Note>(QStringLiteral("SELECT * FROM notes WHERE id = ?"), {id});
        EXPECT_EQ(rows.size(), 1u);
        return rows.empty() ? Note{} : rows.front();
    }

    // Collects the SQL text of every statement that runs.
    std::vector<QString> traced_;
    // SQLite calls the hook as a statement starts to run. It stays installed until the handle is
    // closed, so reads made by readNote are recorded as well, and a test that expects an empty
    // trace must check it before reading.
    void startTrace()
    {
        sqlite3_trace_v2(
            db_, SQLITE_TRACE_STMT,
            [](unsigned, void* context, void* statement, void*) {
                // For this event the third argument is the prepared statement. sqlite3_sql returns
                // its text with the placeholders unexpanded, which is why expected statements
                // contain question marks and not values.
                static_cast<SqlConnectionTest*>(context)->traced_.push_back(
                    QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(statement))));
                return 0;
            },
            this);
    }

    QTemporaryDir dir_;
    // Starts as null because GoogleTest runs TearDown even when SetUp stops early, and
    // sqlite3_close accepts a null handle and returns SQLITE_OK.
    sqlite3* db_ = nullptr;
    std::unique_ptr<SqlConnection> connection_;
};

TEST_F(SqlConnectionTest, ValuesOfEveryKindRoundTripThroughParameters)
{
    // The columns have no declared type, so SQLite applies no conversion and keeps each value in
    // the storage class it was bound with.
    connection_->execute(QStringLiteral("CREATE TABLE kinds (n, i, r, t, b)"));
    // The length is given explicitly because the data begins with a zero byte, which would
    // otherwise end it at once.
    const QByteArray blob("\x00\x01\xff", 3);
    // The emoji takes a surrogate pair in UTF-16 and four bytes in UTF-8, and the quotes would
    // break the statement if the text were pasted into it.
    const QString text = QStringLiteral("Grüße \U0001F600 'quoted'");
    connection_->execute(QStringLiteral("INSERT INTO kinds VALUES (?, ?, ?, ?, ?)"),
                         {SqlValue(), qint64(-9007199254740993), 2.5, text, blob});

    const std::vector<SqlRow> rows = connection_->select(QStringLiteral("SELECT * FROM kinds"));
    ASSERT_EQ(rows.size(), 1u);
    const SqlRow& row = rows.front();
    EXPECT_TRUE(isSqlNull(*row.find("n")));
    // This is -(2^53 + 1), which a double cannot hold, so a detour through floating point would
    // change the last digit.
    EXPECT_EQ(row.integer("i"), -9007199254740993);
    EXPECT_EQ(row.real("r"), 2.5);
    EXPECT_EQ(row.text("t"), text);
    EXPECT_EQ(std::get<QByteArray>(*row.find("b")), blob);
    EXPECT_EQ(row.textOrNull("n"), std::nullopt);
    EXPECT_EQ(row.integerOrNull("n"), std::nullopt);
}

TEST_F(SqlConnectionTest, TypedReadsRefuseMissingColumnsWrongTypesAndNull)
{
    const SqlRow row = *connection_->selectFirst(QStringLiteral("SELECT 'x' AS t, NULL AS n, 2 AS two"));
    EXPECT_THROW(row.text("missing"), SqlError);
    EXPECT_THROW(row.integer("t"), SqlError);
    EXPECT_THROW(row.text("n"), SqlError);
    EXPECT_THROW(row.integer("n"), SqlError);
    // The value is an integer, but neither 0 nor 1, so it must not be taken as true.
    EXPECT_THROW(row.boolean("two"), SqlError);
    // A query without rows is not an error: it gives an empty optional.
    EXPECT_FALSE(connection_->selectFirst(QStringLiteral("SELECT 1 WHERE 0")).has_value());
}

TEST_F(SqlConnectionTest, InsertTakesDefaultsForAbsentColumnsAndMapsWithAndWithoutPrefix)
{
    connection_->insert(fullNote("n1", "text"));
    EXPECT_EQ(readNote("n1"), (Note{"n1", std::nullopt, "text", false, 5}));

    // The quoted aliases contain the dot that Note::map adds after the prefix "n".
    const auto prefixed = connection_->selectRows<Note>(
        QStringLiteral("SELECT id AS \"n.id\", title AS \"n.title\", body AS \"n.body\", pinned AS \"n.pinned\", "
                       "created_at AS \"n.created_at\" FROM notes"),
        {}, QStringLiteral("n"));
    ASSERT_EQ(prefixed.size(), 1u);
    EXPECT_EQ(prefixed.front(), readNote("n1"));
}

TEST_F(SqlConnectionTest, InvalidWritesAreRefusedBeforeAnySqlRuns)
{
    connection_->insert(fullNote("n1", "stored"));
    // Starts after the valid insert, so anything traced from here on comes from a write that
    // should have been refused.
    startTrace();

    NotesCompanion missing;
    missing.id = QStringLiteral("n2");
    try {
        connection_->insert(missing);
        FAIL() << "insert without required columns was accepted";
    } catch (const SqlError& error) {
        const QString message = QString::fromUtf8(error.what());
        // Both missing fields must be named in a single message, and the nullable title must not
        // be among them.
        EXPECT_TRUE(message.contains("body")) << error.what();
        EXPECT_TRUE(message.contains("createdAt")) << error.what();
        EXPECT_FALSE(message.contains("title")) << error.what();
        EXPECT_TRUE(message.contains("NotesCompanion(id: n2)")) << error.what();
    }

    NotesCompanion nullBody;
    // Present but holding nothing, which asks for NULL. The absent id is no problem, since an
    // update may leave out required columns.
    nullBody.body = std::optional<QString>();
    try {
        connection_->update(nullBody, QStringLiteral("id = ?"), {QStringLiteral("n1")});
        FAIL() << "NULL for a non-null column was accepted";
    } catch (const SqlError& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains("body")) << error.what();
    }
    // The update half of an insert-or-update is checked too.
    EXPECT_THROW(connection_->insertOnConflictUpdate(fullNote("n1", "x"), std::optional<NotesCompanion>(nullBody)),
                 SqlError);

    // Has to come before readNote, whose own SELECT would be traced.
    EXPECT_TRUE(traced_.empty());
    EXPECT_EQ(readNote("n1").body, "stored");
    EXPECT_EQ(connection_->selectFirst(QStringLiteral("SELECT count(*) AS c FROM notes"))->integer("c"), 1);
}

TEST_F(SqlConnectionTest, UpdateWritesOnlyPresentMembers)
{
    NotesCompanion stored = fullNote("n1", "body");
    stored.title = std::optional<QString>(QStringLiteral("old"));
    stored.pinned = true;
    connection_->insert(stored);

    NotesCompanion titleOnly;
    titleOnly.title = std::optional<QString>(QStringLiteral("new"));
    EXPECT_EQ(connection_->update(titleOnly, QStringLiteral("id = ?"), {QStringLiteral("n1")}), 1);
    EXPECT_EQ(readNote("n1"), (Note{"n1", QStringLiteral("new"), "body", true, 5}));

    NotesCompanion titleNull;
    titleNull.title = std::optional<QString>();
    connection_->update(titleNull, QStringLiteral("id = ?"), {QStringLiteral("n1")});
    EXPECT_EQ(readNote("n1"), (Note{"n1", std::nullopt, "body", true, 5}));

    startTrace();
    // Clears what the earlier writes recorded. A change set without members must then return 0,
    // run no SQL and record no table.
    connection_->takeChangedTables();
    EXPECT_EQ(connection_->update(NotesCompanion{}, QStringLiteral("id = ?"), {QStringLiteral("n1")}), 0);
    EXPECT_TRUE(traced_.empty());
    EXPECT_TRUE(connection_->takeChangedTables().isEmpty());
}

TEST_F(SqlConnectionTest, InsertOnConflictUpdateUpdatesThePresentColumnsFromTheProposedRow)
{
    NotesCompanion first = fullNote("n1", "first");
    first.pinned = true;
    connection_->insert(first);

    startTrace();
    NotesCompanion second = fullNote("n1", "second");
    second.title = std::optional<QString>(QStringLiteral("t"));
    connection_->insertOnConflictUpdate(second);
    // pinned was absent from the proposed row, so it keeps its stored value.
    EXPECT_EQ(readNote("n1"), (Note{"n1", QStringLiteral("t"), "second", true, 5}));
    ASSERT_FALSE(traced_.empty());
    // The first entry is the upsert itself; the SELECT from readNote comes after it.
    EXPECT_EQ(traced_.front(),
              "INSERT INTO \"notes\" (\"id\", \"title\", \"body\", \"created_at\") VALUES (?, ?, ?, ?) "
              "ON CONFLICT (\"id\") DO UPDATE SET \"id\" = excluded.\"id\", \"title\" = excluded.\"title\", "
              "\"body\" = excluded.\"body\", \"created_at\" = excluded.\"created_at\"");

    connection_->insertOnConflictUpdate(fullNote("n2", "fresh"));
    EXPECT_EQ(readNote("n2"), (Note{"n2", std::nullopt, "fresh", false, 5}));

    // A separate update change set writes its own values on conflict only.
    NotesCompanion onConflict;
    onConflict.body = std::optional<QString>(QStringLiteral("from conflict"));
    // The row n2 exists, so the proposed body "ignored" is dropped and the body of the second
    // change set is stored.
    connection_->insertOnConflictUpdate(fullNote("n2", "ignored"), std::optional<NotesCompanion>(onConflict));
    EXPECT_EQ(readNote("n2").body, "from conflict");
}

TEST_F(SqlConnectionTest, FailingStatementsCarrySqliteMessageAndCode)
{
    connection_->insert(fullNote("n1", "b"));
    try {
        connection_->insert(fullNote("n1", "again"));
        FAIL() << "duplicate key accepted";
    } catch (const SqlError& error) {
        EXPECT_STREQ(error.what(), "UNIQUE constraint failed: notes.id");
        // The extended result code tells a primary key clash apart from other unique constraints,
        // although the message says UNIQUE for both.
        EXPECT_EQ(error.code(), SQLITE_CONSTRAINT_PRIMARYKEY);
    }
    try {
        connection_->select(QStringLiteral("SELECT nope FROM notes"));
        FAIL() << "bad column accepted";
    } catch (const SqlError& error) {
        EXPECT_STREQ(error.what(), "no such column: nope");
    }
    // Two placeholders but one argument. SQLite alone would treat the unbound one as NULL and
    // match no row without complaint.
    EXPECT_THROW(connection_->execute(QStringLiteral("UPDATE notes SET body = ? WHERE id = ?"), {QStringLiteral("x")}),
                 SqlError);
    // SQLite compiles one statement at a time, so the second would be lost silently if it were not
    // refused.
    EXPECT_THROW(connection_->execute(QStringLiteral("SELECT 1; SELECT 2")), SqlError);
}

TEST_F(SqlConnectionTest, WritesRecordTheTablesTheyChange)
{
    struct Case {
        const char* name;
        std::function<void(SqlConnection&)> write;
        TableSet expected;
    };
    const TableSchema tags = [] {
        TableSchema t;
        t.name = QStringLiteral("tags");
        return t;
    }();
    // The cases run in order on one connection, and each drains the record, so an expected set
    // holds the tables of its own write alone. The tags table is empty here and dialog_tags does
    // not exist, yet both are expected after the delete: what counts is the statement and its
    // table name, not the rows removed.
    const std::vector<Case> cases = {
        {"typed insert", [](SqlConnection& c) { c.insert(fullNote("a", "b")); }, {"notes"}},
        {"typed update", [](SqlConnection& c) { NotesCompanion u; u.pinned = true; c.update(u, {}); },
         {"notes"}},
        {"raw write with declared tables",
         [](SqlConnection& c) { c.execute(QStringLiteral("DELETE FROM notes"), {}, {"notes", "other"}); },
         {"notes", "other"}},
        {"raw write declaring nothing", [](SqlConnection& c) { c.execute(QStringLiteral("DELETE FROM notes")); }, {}},
        {"delete cascades", [&tags](SqlConnection& c) { c.deleteWhere(tags, QStringLiteral("id = ?"), {QStringLiteral("t")}); },
         {"tags", "dialog_tags"}},
        {"failing write", [](SqlConnection& c) {
             // The error is swallowed so that the loop goes on; the declared table must not be
             // recorded when the statement fails.
             try {
                 c.execute(QStringLiteral("INSERT INTO missing VALUES (1)"), {}, {"missing"});
             } catch (const SqlError&) {
             }
         },
         {}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        testCase.write(*connection_);
        EXPECT_EQ(connection_->takeChangedTables(), testCase.expected);
    }
    // With true as the second argument, one name has to grow into the six below, though none of
    // those tables exists in this database.
    connection_->markChanged({"dialogs"}, true);
    EXPECT_EQ(connection_->takeChangedTables(),
              (TableSet{"dialogs", "dialog_versions", "dialog_tags", "attachments", "attachment_local_cache",
                        "attachment_transfer_jobs"}));
}

}  // namespace
}  // namespace corvane
