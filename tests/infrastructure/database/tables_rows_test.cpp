// What every table's row and change set do, run once per table over a sample
// row in which every field is set and differs from the column's default.
#include "core/utils/json.h"
#include "infrastructure/database/app_database_tables.h"
#include "tables_test_database.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace corvane {
namespace {

using testing::TablesTestDatabase;

// The primary template has no definition, so a type added to RowTypes without its own Sample fails
// to compile. A specialization gives row(), with values in column order, and also write(db) when
// the row type has no change set.
template<class Row>
struct Sample;

template<>
struct Sample<Project> {
    static Project row() { return {"p1", "Work", "work", true, 5, 6, 7}; }
};
template<>
struct Sample<Conversation> {
    static Conversation row()
    {
        // The priority of 5 stays within the table's CHECK of 1 to 5 and differs from its default
        // of 3, so a priority dropped on insert would read back unequal.
        return {"c1", "p1", "Title", "Notes", "DONE", "Derived", "Preview", 4, 2, true, 5, 10, 11,
                12,   13,   14,      "g1",    "o1",   "dev1",    "Device",  15, "stale_row_version"};
    }
};
template<>
struct Sample<Dialog> {
    static Dialog row() { return {"d1", "c1", "EXECUTING", 2, "draft", "plain", 7, 10, 11, 12, 13}; }
};
template<>
struct Sample<DialogVersion> {
    // The apostrophe would end an SQL literal early if the text were spliced into the statement
    // without escaping, so this row also tests how texts reach the database.
    static DialogVersion row() { return {"v1", "d1", 3, "It's saved", 2, "MANUAL_SAVE_VERSION", 10, "It's saved"}; }
};
template<>
struct Sample<Tag> {
    static Tag row() { return {"t1", "Backend", "backend", "#ff0000", 10, 11}; }
};
template<>
struct Sample<DialogTag> {
    static DialogTag row() { return {"d1", "t1", 10}; }
};
template<>
struct Sample<Snippet> {
    static Snippet row() { return {"s1", "Title", "Body", true, 2, 9, 10, 11, 12, 13}; }
};
template<>
struct Sample<Attachment> {
    static Attachment row()
    {
        return {"a1", "d1", "photo.png", "image/png", "photo_picker", 1234, "attachments/a1.png", "abc123", 10, 11};
    }
};
template<>
struct Sample<PendingMutation> {
    static PendingMutation row()
    {
        return {"m1", "acc", "dev", SyncEntityType::dialogTagLink, "e1",
                PendingMutationOperation::setDirectConversationStatus, R"({"status":"DONE"})", 4, 9,
                PendingMutationStatus::retryScheduled, 2, 20, "m0", 10, 11, "code", "message"};
    }
};
template<>
struct Sample<SyncState> {
    static SyncState row() { return {"acc", 5, 6, "gen", 7, 8, SyncBootstrapState::initialSyncInProgress, 9, 10, 11}; }
};
template<>
struct Sample<EntitySyncMeta> {
    static EntitySyncMeta row()
    {
        return {SyncEntityType::dialogVersion, "e1", "acc", 4, true, true, "m1", "stale_row_version", 10};
    }
};
template<>
struct Sample<LibrarySyncBinding> {
    static LibrarySyncBinding row() { return {"current_library", "acc", "u1", "a@example.com", "Account", 10}; }
};
template<>
struct Sample<AttachmentLocalCache> {
    static AttachmentLocalCache row()
    {
        return {"a1", "/files/a1", "abc", AttachmentAvailabilityState::evicted, 99, 5, 10, 11};
    }
    // The statement names no columns, so the eight values must follow the table's column order and
    // repeat what row() returns. The enumeration is given as its stored name, evicted.
    static void write(TablesTestDatabase& db)
    {
        db.execute(QStringLiteral("INSERT INTO attachment_local_cache VALUES (?, ?, ?, ?, ?, ?, ?, ?);"),
                   {QStringLiteral("a1"), QStringLiteral("/files/a1"), QStringLiteral("abc"), QStringLiteral("evicted"),
                    qint64(99), qint64(5), qint64(10), qint64(11)});
    }
};
template<>
struct Sample<AttachmentTransferJob> {
    static AttachmentTransferJob row()
    {
        return {"j1", "a1", AttachmentTransferDirection::download, AttachmentTransferJobStatus::inProgress,
                "/files/a1", "blob", 3, 20, true, 10, 11, "code", "message"};
    }
    static void write(TablesTestDatabase& db)
    {
        // Position decides the column here too. The boolean that row() gives as true is bound as
        // the integer 1, the form in which the table keeps flags.
        db.execute(QStringLiteral("INSERT INTO attachment_transfer_jobs VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);"),
                   {QStringLiteral("j1"), QStringLiteral("a1"), QStringLiteral("download"), QStringLiteral("inProgress"),
                    QStringLiteral("/files/a1"), QStringLiteral("blob"), qint64(3), qint64(20), qint64(1), qint64(10),
                    qint64(11), QStringLiteral("code"), QStringLiteral("message")});
    }
};
template<>
struct Sample<ConflictStagingEntry> {
    static ConflictStagingEntry row()
    {
        return {"stale-write:dialog:d1", SyncEntityType::dialog, "d1", "acc", ConflictKind::remoteDeleted, 7, "{}",
                R"({"a":1})", 10, 11};
    }
};
template<>
struct Sample<SyncLocalCounter> {
    static SyncLocalCounter row() { return {"pending_mutations_local_enqueue_seq", 42, 10}; }
};
template<>
struct Sample<ConflictForkJob> {
    static ConflictForkJob row()
    {
        return {"key", "acc", "c1", "c2", "dev", "Device", "remote_deleted_dialog", 7, 8,
                ConflictForkJobStatus::completed, 10, 11};
    }
};

// The change set of a row's table with every member present, copied from the
// row through the same column lists the tables are made from.
template<class Row>
struct Family {
    // Holds for row types that CORVANE_CHANGE_SETS does not list; TableRows::write then falls back
    // to the sample's own write().
    static constexpr bool hasChangeSet = false;
};
// Takes the field name from a column list entry and drops the entry's other arguments through the
// ellipsis. It expands inside everyColumn, where row and changeSet are in scope.
#define CORVANE_TEST_COPY_FIELD(field, ...) changeSet.field = row.field;
// COLUMNS is itself a macro that receives CORVANE_TEST_COPY_FIELD and applies it to the table's
// columns, so a column added to such a list is copied here without further edits.
#define CORVANE_TEST_FAMILY(ChangeSet, Row, COLUMNS)              \
    template<>                                                    \
    struct Family<Row> {                                          \
        static constexpr bool hasChangeSet = true;                \
        static ChangeSet everyColumn(const Row& row)              \
        {                                                         \
            ChangeSet changeSet;                                  \
            COLUMNS(CORVANE_TEST_COPY_FIELD)                      \
            return changeSet;                                     \
        }                                                         \
    };
CORVANE_CHANGE_SETS(CORVANE_TEST_FAMILY)

template<class Row>
class TableRows : public ::testing::Test {
protected:
    // The fixture is built anew for each test, so a test body starts with the sample row stored
    // and sees no changes made by another test.
    TableRows() { write(Sample<Row>::row()); }

    void write(const Row& row)
    {
        // The branch not taken is not instantiated, so a sample whose row has a change set needs
        // no write(). The second branch ignores the row argument and stores the sample's own
        // values, so it fits no row but the sample.
        if constexpr (Family<Row>::hasChangeSet) {
            const auto changeSet = Family<Row>::everyColumn(row);
            // rowid is not among the copied columns, so it must stay absent and SQLite assigns it.
            EXPECT_FALSE(changeSet.rowid.present());
            db.connection().insert(changeSet);
        } else {
            Sample<Row>::write(db);
        }
    }

    // Reads the table again on each call, so a test that runs an UPDATE sees the new values. The
    // table must hold a single row.
    SqlRow stored() { return db.only(table()); }

    static const TableSchema& table() { return Row::schema(); }

    // Built without the true that the cascade test passes, so references are not enforced: the
    // conversation sample can be stored although its project p1 does not exist.
    TablesTestDatabase db;
};

using RowTypes = ::testing::Types<Project, Conversation, Dialog, DialogVersion, Tag, DialogTag, Snippet, Attachment,
                                  PendingMutation, SyncState, EntitySyncMeta, LibrarySyncBinding, AttachmentLocalCache,
                                  AttachmentTransferJob, ConflictStagingEntry, SyncLocalCounter, ConflictForkJob>;
TYPED_TEST_SUITE(TableRows, RowTypes);

TYPED_TEST(TableRows, RoundTripsThroughTheDatabaseAsAnEqualValueWithTheSameHash)
{
    const TypeParam expected = Sample<TypeParam>::row();
    const TypeParam read = TypeParam::map(this->stored());
    EXPECT_EQ(read, expected) << read.toString().toStdString();
    EXPECT_EQ(read.hash(), expected.hash());
    EXPECT_EQ(qHash(read, 7), qHash(expected, 7));
    EXPECT_EQ(std::hash<TypeParam>()(read), std::hash<TypeParam>()(expected));
    const std::unordered_set<TypeParam> set{read, expected};
    EXPECT_EQ(set.size(), 1u);
}

TYPED_TEST(TableRows, MapsAPrefixedResultAndFailsWithoutThePrefix)
{
    QStringList aliased;
    // The alias carries the prefix and a dot as part of the column name, for example t."id" AS
    // "t.id". The base class depends on TypeParam, so its members are reached through this->.
    for (const ColumnSchema& column : this->table().columns) {
        aliased << QStringLiteral("t.\"%1\" AS \"t.%1\"").arg(column.name);
    }
    const auto rows = this->db.select(
        QStringLiteral("SELECT %1 FROM \"%2\" AS t;").arg(aliased.join(QStringLiteral(", ")), this->table().name));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(TypeParam::map(rows[0], QStringLiteral("t")), Sample<TypeParam>::row());
    // Without a prefix the mapping looks for id, but the result has just t.id, so it must report
    // an error instead of filling in a value.
    EXPECT_THROW(TypeParam::map(rows[0]), SqlError);
}

// The JSON form holds one key per field in column order, each value what the
// column stores: texts, integers, booleans for 0/1, enumeration names.
TYPED_TEST(TableRows, JsonFormFollowsTheColumnsAndTheStoredValues)
{
    const SqlRow stored = this->stored();
    const OrderedJson json = TypeParam::map(stored).toJson();
    ASSERT_TRUE(json.is_object());
    // The iterator below advances once per column, so equal sizes are what keeps it from running
    // past the end of the object.
    ASSERT_EQ(json.size(), this->table().columns.size());
    auto entry = json.begin();
    for (const ColumnSchema& column : this->table().columns) {
        SCOPED_TRACE(column.name.toStdString());
        EXPECT_EQ(QString::fromStdString(entry.key()), column.fieldName);
        // The row is searched by column name, although the JSON key is the field name. The sample
        // leaves no column NULL, so std::get below finds the text or integer it asks for.
        const SqlValue& value = *stored.find(column.name);
        switch (column.kind) {
        case ColumnKind::text:
        case ColumnKind::enumeration:
            EXPECT_EQ(*entry, toJsonString(std::get<QString>(value)));
            break;
        case ColumnKind::integer:
            EXPECT_TRUE(entry->is_number_integer());
            EXPECT_EQ(entry->template get<qint64>(), std::get<qint64>(value));
            break;
        case ColumnKind::boolean:
            EXPECT_TRUE(entry->is_boolean());
            EXPECT_EQ(entry->template get<bool>(), std::get<qint64>(value) != 0);
            break;
        }
        ++entry;
    }
}

TYPED_TEST(TableRows, TextFormNamesTheRowAndEveryFieldInOrder)
{
    const QString text = Sample<TypeParam>::row().toString();
    EXPECT_TRUE(text.endsWith(QLatin1Char(')')));
    qsizetype position = text.indexOf(QLatin1Char('('));
    ASSERT_GT(position, 0);
    for (const ColumnSchema& column : this->table().columns) {
        // The search starts at the previous match, and indexOf gives -1 when nothing is found, so
        // the assertion below fails both for a missing field and for one that comes too early.
        const qsizetype next = text.indexOf(column.fieldName + QStringLiteral(": "), position);
        ASSERT_GT(next, position) << column.fieldName.toStdString() << " in " << text.toStdString();
        position = next;
    }
}

// Each stored column matters: a changed value (NULL for a nullable column,
// another number, text or flag otherwise) maps to an unequal row, and NULL in
// a NOT NULL column fails the mapping with the column's name.
TYPED_TEST(TableRows, EveryColumnIsReadAndNullIsRefusedWhereNotAllowed)
{
    const SqlRow stored = this->stored();
    const TypeParam original = TypeParam::map(stored);
    // The altered rows are built in memory and do not go through SQLite, which would refuse some
    // of them: NULL in a NOT NULL column, or the priority 5 raised to 6.
    std::vector<SqlValue> values;
    QStringList names;
    for (int index = 0; index < stored.size(); ++index) {
        values.push_back(stored.at(index));
        names << stored.columnName(index);
    }
    const auto columns = std::make_shared<const QStringList>(names);
    for (int index = 0; index < stored.size(); ++index) {
        const ColumnSchema& column = *this->table().column(names[index]);
        SCOPED_TRACE(column.name.toStdString());
        // Start from the stored values again, so that a single column differs and an unequal
        // result can be put down to it.
        std::vector<SqlValue> changed = values;
        changed[static_cast<size_t>(index)] = SqlValue();
        if (column.nullable) {
            EXPECT_NE(TypeParam::map(SqlRow(columns, changed)), original);
        } else {
            try {
                TypeParam::map(SqlRow(columns, changed));
                ADD_FAILURE() << "NULL was accepted";
            } catch (const SqlError& error) {
                EXPECT_TRUE(QString::fromUtf8(error.what()).contains(column.name)) << error.what();
            }
        }
        // Appending x to a name would make the mapping throw, so the inequality check below cannot
        // be used for these columns.
        if (column.kind == ColumnKind::enumeration) {
            continue;  // other names are covered by the enumeration tests
        }
        // The slot in changed still holds NULL from the check above, so the new value is derived
        // from the untouched copy.
        const SqlValue& value = values[static_cast<size_t>(index)];
        if (column.kind == ColumnKind::text) {
            changed[static_cast<size_t>(index)] = std::get<QString>(value) + QStringLiteral("x");
        } else if (column.kind == ColumnKind::boolean) {
            changed[static_cast<size_t>(index)] = qint64(std::get<qint64>(value) == 0 ? 1 : 0);
        } else {
            changed[static_cast<size_t>(index)] = qint64(std::get<qint64>(value) + 1);
        }
        EXPECT_NE(TypeParam::map(SqlRow(columns, changed)), original);
    }
}

// A stored text that is not exactly a value name fails the read with the
// invalid-argument error, whatever the table and column.
TYPED_TEST(TableRows, EnumerationColumnsRefuseTextsThatAreNoValueName)
{
    for (const ColumnSchema& column : this->table().columns) {
        if (column.kind != ColumnKind::enumeration) {
            continue;
        }
        SCOPED_TRACE(column.name.toStdString());
        const SqlValue original = *this->stored().find(column.name);
        const QString name = std::get<QString>(original);
        // The upper-case form is a wrong text because the sample names contain lower-case letters:
        // evicted becomes EVICTED, which tests that the match is case-sensitive.
        for (const QString& bad : {QString(), QStringLiteral(" ") + name, name.toUpper(), QStringLiteral("bogus")}) {
            // Table and column names cannot be bound as parameters, so they are put into the
            // statement, while the bad text is bound. No WHERE is needed, as the table holds one
            // row.
            this->db.execute(QStringLiteral("UPDATE \"%1\" SET \"%2\" = ?;").arg(this->table().name, column.name), {bad});
            try {
                TypeParam::map(this->stored());
                ADD_FAILURE() << "read " << bad.toStdString();
            } catch (const InvalidEnumNameError& error) {
                EXPECT_STREQ(error.what(), "No enum value with that name");
                EXPECT_EQ(error.invalidValue(), bad);
            }
        }
        // Put the good value back before the next column. pending_mutations has three enumeration
        // columns, and a bad text left in one would fail the mapping whichever column is under
        // test.
        this->db.execute(QStringLiteral("UPDATE \"%1\" SET \"%2\" = ?;").arg(this->table().name, column.name), {original});
        EXPECT_EQ(TypeParam::map(this->stored()), Sample<TypeParam>::row());
    }
}

}  // namespace
}  // namespace corvane
