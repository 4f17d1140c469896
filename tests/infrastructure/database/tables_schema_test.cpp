/*
 * Holds the declared table schemas against fixed expectations and against SQLite itself. The order
 * of the tables, their column counts and the exact text of several statements are compared first.
 * Then the tables are created in a test database, and SQLite's description of them and its
 * refusals of bad values are checked against the same TableSchema objects. The last test works on
 * stored rows with references enforced and follows one delete through the tables that depend on
 * it.
 */
#include "infrastructure/database/app_database_tables.h"
#include "tables_test_database.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using testing::TablesTestDatabase;

TEST(TablesSchema, ListsTheSeventeenTablesInCreationOrderWithTheirColumnCounts)
{
    const std::vector<std::pair<QString, int>> expected = {
        {"projects", 7},          {"conversations", 22},       {"dialogs", 11},
        {"dialog_versions", 8},   {"tags", 6},                 {"dialog_tags", 3},
        {"snippets", 10},         {"attachments", 10},         {"pending_mutations", 17},
        {"sync_state", 10},       {"entity_sync_meta", 9},     {"library_sync_binding", 6},
        {"attachment_local_cache", 8}, {"attachment_transfer_jobs", 13}, {"conflict_staging", 10},
        {"sync_local_counters", 3}, {"conflict_fork_jobs", 12},
    };
    const auto& tables = allTableSchemas();
    ASSERT_EQ(tables.size(), expected.size());
    for (size_t index = 0; index < expected.size(); ++index) {
        EXPECT_EQ(tables[index]->name, expected[index].first);
        EXPECT_EQ(static_cast<int>(tables[index]->columns.size()), expected[index].second) << expected[index].first.toStdString();
    }
    // These compare addresses, not contents: a row type, its change set and the list must refer to
    // one TableSchema object. Index 16 is the last of the seventeen.
    EXPECT_EQ(&Project::schema(), tables[0]);
    EXPECT_EQ(&ProjectsCompanion::schema(), tables[0]);
    EXPECT_EQ(&ConflictForkJobsCompanion::schema(), tables[16]);
}

TEST(TablesSchema, CreationStatementsAreWrittenExactly)
{
    // The compiler joins adjacent raw strings into one text, so the space at the end of a piece
    // belongs to the statement and must be kept when a line is rewrapped. The cases cover
    // defaults, CHECKs, a unique column, references with and without a cascade, and keys over two
    // columns.
    const std::vector<std::pair<const TableSchema*, QString>> cases = {
        {&Project::schema(),
         R"(CREATE TABLE IF NOT EXISTS "projects" ("id" TEXT NOT NULL, "name" TEXT NOT NULL, )"
         R"("normalized_name" TEXT NOT NULL UNIQUE, "is_default_no_project" INTEGER NOT NULL DEFAULT 0 )"
         R"(CHECK ("is_default_no_project" IN (0, 1)), "created_at" INTEGER NOT NULL, "updated_at" INTEGER NOT NULL, )"
         R"("archived_at" INTEGER NULL, PRIMARY KEY ("id"));)"},
        {&Conversation::schema(),
         R"(CREATE TABLE IF NOT EXISTS "conversations" ("id" TEXT NOT NULL, )"
         R"("project_id" TEXT NOT NULL REFERENCES projects (id), "title" TEXT NULL, "task_notes" TEXT NULL, )"
         R"("status" TEXT NOT NULL DEFAULT 'OPEN', "derived_title" TEXT NOT NULL DEFAULT 'Untitled conversation', )"
         R"("preview_text" TEXT NOT NULL DEFAULT '', "dialog_count" INTEGER NOT NULL DEFAULT 0, )"
         R"("open_dialog_count" INTEGER NOT NULL DEFAULT 0, "pinned" INTEGER NOT NULL DEFAULT 0 CHECK ("pinned" IN (0, 1)), )"
         R"("priority" INTEGER NOT NULL DEFAULT 3 CHECK("priority" BETWEEN 1 AND 5), "created_at" INTEGER NOT NULL, )"
         R"("updated_at" INTEGER NOT NULL, "last_activity_at" INTEGER NOT NULL, "completed_at" INTEGER NULL, )"
         R"("archived_at" INTEGER NULL, "conflict_group_id" TEXT NULL, "conflict_origin_conversation_id" TEXT NULL, )"
         R"("conflict_source_device_id" TEXT NULL, "conflict_source_device_name" TEXT NULL, )"
         R"("conflict_created_at" INTEGER NULL, "conflict_reason" TEXT NULL, PRIMARY KEY ("id"));)"},
        {&DialogVersion::schema(),
         R"(CREATE TABLE IF NOT EXISTS "dialog_versions" ("id" TEXT NOT NULL, )"
         R"("dialog_id" TEXT NOT NULL REFERENCES dialogs (id) ON DELETE CASCADE, "version_number" INTEGER NOT NULL, )"
         R"("text" TEXT NOT NULL, "based_on_version_number" INTEGER NULL, "reason" TEXT NOT NULL, )"
         R"("created_at" INTEGER NOT NULL, "content_hash" TEXT NULL, PRIMARY KEY ("id"), )"
         R"(UNIQUE ("dialog_id", "version_number"));)"},
        {&DialogTag::schema(),
         R"(CREATE TABLE IF NOT EXISTS "dialog_tags" ("dialog_id" TEXT NOT NULL REFERENCES dialogs (id) ON DELETE CASCADE, )"
         R"("tag_id" TEXT NOT NULL REFERENCES tags (id) ON DELETE CASCADE, "created_at" INTEGER NOT NULL, )"
         R"(PRIMARY KEY ("dialog_id", "tag_id"));)"},
        {&EntitySyncMeta::schema(),
         R"(CREATE TABLE IF NOT EXISTS "entity_sync_meta" ("entity_type" TEXT NOT NULL, "entity_id" TEXT NOT NULL, )"
         R"("account_id" TEXT NULL, "last_known_server_row_version" INTEGER NULL, )"
         R"("dirty" INTEGER NOT NULL DEFAULT 0 CHECK ("dirty" IN (0, 1)), )"
         R"("pending_delete" INTEGER NOT NULL DEFAULT 0 CHECK ("pending_delete" IN (0, 1)), )"
         R"("last_queued_mutation_id" TEXT NULL, "last_conflict_code" TEXT NULL, "updated_at" INTEGER NOT NULL, )"
         R"(PRIMARY KEY ("entity_type", "entity_id"));)"},
        {&AttachmentLocalCache::schema(),
         R"(CREATE TABLE IF NOT EXISTS "attachment_local_cache" ()"
         R"("attachment_id" TEXT NOT NULL REFERENCES attachments (id) ON DELETE CASCADE, "local_path" TEXT NULL, )"
         R"("checksum" TEXT NULL, "availability_state" TEXT NOT NULL DEFAULT 'missing', "file_size_bytes" INTEGER NULL, )"
         R"("last_accessed_at" INTEGER NULL, "created_at" INTEGER NOT NULL, "updated_at" INTEGER NOT NULL, )"
         R"(PRIMARY KEY ("attachment_id"));)"},
    };
    for (const auto& [table, statement] : cases) {
        EXPECT_EQ(table->createStatement(), statement);
    }
    // SQLite adds a NOT NULL column to an existing table only if it has a default other than NULL,
    // so DEFAULT 0 is essential here: rows already stored take the 0.
    EXPECT_EQ(Snippet::schema().addColumnStatement(QStringLiteral("include_in_new_prompts")),
              R"(ALTER TABLE "snippets" ADD COLUMN "include_in_new_prompts" INTEGER NOT NULL DEFAULT 0 )"
              R"(CHECK ("include_in_new_prompts" IN (0, 1));)");
}

// SQLite's own view of every created table must match its declaration:
// columns in order, types, NOT NULL, defaults and primary key.
TEST(TablesSchema, EveryTableIsCreatedTwiceAsDeclared)
{
    TablesTestDatabase db(true);
    for (const TableSchema* table : allTableSchemas()) {
        SCOPED_TRACE(table->name.toStdString());
        db.execute(table->createStatement());  // IF NOT EXISTS: a second run changes nothing
        // table_info returns one row per column in declaration order, which is why its rows and
        // the declared columns can be matched by index.
        const auto info = db.select(QStringLiteral("PRAGMA table_info(\"%1\");").arg(table->name));
        ASSERT_EQ(info.size(), table->columns.size());
        for (size_t index = 0; index < info.size(); ++index) {
            const ColumnSchema& column = table->columns[index];
            const SqlRow& row = info[index];
            EXPECT_EQ(std::get<QString>(*row.find(QStringLiteral("name"))), column.name);
            const bool integer = column.kind == ColumnKind::integer || column.kind == ColumnKind::boolean;
            EXPECT_EQ(std::get<QString>(*row.find(QStringLiteral("type"))),
                      integer ? QStringLiteral("INTEGER") : QStringLiteral("TEXT"));
            EXPECT_EQ(std::get<qint64>(*row.find(QStringLiteral("notnull"))), column.nullable ? 0 : 1);
            // SQLite reports a default as the text of its SQL literal, so the status default of
            // conversations comes back with its quotes, as 'OPEN', and the priority default as the
            // text 3.
            const SqlValue& defaultValue = *row.find(QStringLiteral("dflt_value"));
            if (column.defaultLiteral) {
                EXPECT_EQ(std::get<QString>(defaultValue), *column.defaultLiteral);
            } else {
                EXPECT_TRUE(isSqlNull(defaultValue));
            }
            // pk is the position in the primary key counted from 1, or 0 outside the key. indexOf
            // counts from 0 and gives -1 when absent, so adding 1 makes them agree: in
            // entity_sync_meta, entity_type gives 1, entity_id 2 and dirty 0.
            EXPECT_EQ(std::get<qint64>(*row.find(QStringLiteral("pk"))), table->primaryKey.indexOf(column.name) + 1);
        }
    }
}

// A row with every required column filled and `column` set to `value`.
void insertWith(TablesTestDatabase& db, const TableSchema& table, const QString& column, qint64 value)
{
    // The column under test is matched first, so it is listed once even when it is required
    // itself. Optional columns are left out and take their default or NULL.
    SqlColumnValues columns;
    for (const ColumnSchema& candidate : table.columns) {
        if (candidate.name == column) {
            columns.emplace_back(candidate.name, value);
        } else if (candidate.requiredOnInsert()) {
            // Enumeration columns get x as well; the database accepts it, because names are
            // checked when a row is mapped and not by the table.
            const bool integer = candidate.kind == ColumnKind::integer;
            columns.emplace_back(candidate.name, integer ? SqlValue(qint64(1)) : SqlValue(QStringLiteral("x")));
        }
    }
    db.insertColumns(table, columns);
}

TEST(TablesSchema, ChecksRefuseBooleansOtherThanZeroOrOneAndPrioritiesOutsideOneToFive)
{
    int checked = 0;
    for (const TableSchema* table : allTableSchemas()) {
        for (const ColumnSchema& column : table->columns) {
            // priority is a plain integer column, so its kind does not single it out and it is
            // picked by name.
            if (column.kind != ColumnKind::boolean && column.name != QStringLiteral("priority")) {
                continue;
            }
            SCOPED_TRACE((table->name + QLatin1Char('.') + column.name).toStdString());
            ++checked;
            const bool boolean = column.kind == ColumnKind::boolean;
            for (qint64 bad : boolean ? std::vector<qint64>{2, -1} : std::vector<qint64>{0, 6}) {
                TablesTestDatabase db;
                try {
                    insertWith(db, *table, column.name, bad);
                    ADD_FAILURE() << "accepted " << bad;
                } catch (const SqlError& error) {
                    // The message is tested too, because a missing value or a repeated key would
                    // also raise SqlError and could pass for a CHECK that is not there.
                    EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("CHECK constraint failed")))
                        << error.what();
                }
            }
            for (qint64 good : boolean ? std::vector<qint64>{0, 1} : std::vector<qint64>{1, 5}) {
                // A new database for each value: in projects, for instance, the filler makes the
                // id x each time, so a second row in one database would break the primary key.
                TablesTestDatabase db;
                EXPECT_NO_THROW(insertWith(db, *table, column.name, good));
            }
        }
    }
    // Without this count, a filter that matched nothing would let the test pass.
    EXPECT_EQ(checked, 7);  // six boolean columns and conversations.priority
}

// The references and keys as SQLite enforces them with foreign keys on.
TEST(TablesSchema, KeysAndCascadesHoldInTheDatabase)
{
    TablesTestDatabase db(true);
    SqlConnection& connection = db.connection();
    connection.insert(ProjectsCompanion::insert("p1", "Work", "work", 1, 1));
    // The id p2 is new, but the normalized name work is already taken by p1.
    EXPECT_THROW(connection.insert(ProjectsCompanion::insert("p2", "work", "work", 1, 1)), SqlError);
    EXPECT_THROW(connection.insert(ConversationsCompanion::insert("c0", "nope", 1, 1, 1)), SqlError);
    connection.insert(ConversationsCompanion::insert("c1", "p1", 1, 1, 1));
    // The second dialog shows that deleting d1 leaves another dialog's rows alone. Both versions
    // have number 1, which is allowed because the number is unique within a dialog.
    for (const QString dialog : {"d1", "d2"}) {
        connection.insert(DialogsCompanion::insert(dialog, "c1", 1, 1));
        connection.insert(DialogVersionsCompanion::insert("v-" + dialog, dialog, 1, "text", "MANUAL_SAVE_VERSION", 1));
    }
    // v3 is a new id, yet dialog d1 already has a version 1, so the pair is refused.
    EXPECT_THROW(connection.insert(DialogVersionsCompanion::insert("v3", "d1", 1, "text", "MANUAL_SAVE_VERSION", 1)),
                 SqlError);
    connection.insert(TagsCompanion::insert("t1", "Backend", "backend", 1, 1));
    connection.insert(DialogTagsCompanion::insert("d1", "t1", 1));
    connection.insert(AttachmentsCompanion::insert("a1", "d1", "f", 1, "attachments/f", 1, 1));
    // This row and the next have no change set, so they are written in SQL. Columns left out take
    // their defaults, such as missing for availability_state.
    db.execute(QStringLiteral("INSERT INTO attachment_local_cache (attachment_id, created_at, updated_at) VALUES ('a1', 1, 1);"));
    db.execute(QStringLiteral("INSERT INTO attachment_transfer_jobs (id, attachment_id, direction, created_at, updated_at) "
                              "VALUES ('j1', 'a1', 'upload', 1, 1);"));
    // Dialogs still refer to c1, and that reference does not cascade. The failed statement removes
    // nothing, so the delete below starts from the full set of rows.
    EXPECT_THROW(db.execute(QStringLiteral("DELETE FROM conversations;")), SqlError);

    // The delete reaches two levels down: attachment a1 goes with d1, and its cache entry and
    // transfer job go with a1.
    db.execute(QStringLiteral("DELETE FROM dialogs WHERE id = 'd1';"));
    const auto count = [&](const char* table) {
        return std::get<qint64>(db.select(QStringLiteral("SELECT COUNT(*) FROM %1;").arg(table)).at(0).at(0));
    };
    EXPECT_EQ(count("dialog_versions"), 1);
    EXPECT_EQ(count("dialog_tags"), 0);
    EXPECT_EQ(count("attachments"), 0);
    EXPECT_EQ(count("attachment_local_cache"), 0);
    EXPECT_EQ(count("attachment_transfer_jobs"), 0);
    // A cascade runs from the referenced row to the rows that refer to it, so the link between d1
    // and t1 goes and the tag stays.
    EXPECT_EQ(count("tags"), 1);
}

}  // namespace
}  // namespace corvane
