#include "infrastructure/database/app_database_tables.h"
#include "tables_test_database.h"

#include <gtest/gtest.h>

#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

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
    EXPECT_EQ(&Project::schema(), tables[0]);
    EXPECT_EQ(&ProjectsCompanion::schema(), tables[0]);
    EXPECT_EQ(&ConflictForkJobsCompanion::schema(), tables[16]);
}

TEST(TablesSchema, CreationStatementsOfEveryTableAreWrittenExactly)
{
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
        {&Dialog::schema(),
         R"(CREATE TABLE IF NOT EXISTS "dialogs" ("id" TEXT NOT NULL, )"
         R"("conversation_id" TEXT NOT NULL REFERENCES conversations (id), "status" TEXT NOT NULL DEFAULT 'OPEN', )"
         R"("current_version_number" INTEGER NOT NULL DEFAULT 0, "draft_text" TEXT NOT NULL DEFAULT '', )"
         R"("plain_text_search_body" TEXT NOT NULL DEFAULT '', "sort_order" INTEGER NOT NULL DEFAULT 0, )"
         R"("created_at" INTEGER NOT NULL, "updated_at" INTEGER NOT NULL, "completed_at" INTEGER NULL, )"
         R"("reopened_at" INTEGER NULL, PRIMARY KEY ("id"));)"},
        {&Tag::schema(),
         R"(CREATE TABLE IF NOT EXISTS "tags" ("id" TEXT NOT NULL, "name" TEXT NOT NULL, )"
         R"("normalized_name" TEXT NOT NULL UNIQUE, "color" TEXT NULL, "created_at" INTEGER NOT NULL, )"
         R"("updated_at" INTEGER NOT NULL, PRIMARY KEY ("id"));)"},
        {&Snippet::schema(),
         R"(CREATE TABLE IF NOT EXISTS "snippets" ("id" TEXT NOT NULL, "title" TEXT NOT NULL, "content" TEXT NOT NULL, )"
         R"("include_in_new_prompts" INTEGER NOT NULL DEFAULT 0 CHECK ("include_in_new_prompts" IN (0, 1)), )"
         R"("include_order" INTEGER NULL, "usage_count" INTEGER NOT NULL DEFAULT 0, "created_at" INTEGER NOT NULL, )"
         R"("updated_at" INTEGER NOT NULL, "last_used_at" INTEGER NULL, "archived_at" INTEGER NULL, )"
         R"(PRIMARY KEY ("id"));)"},
        {&Attachment::schema(),
         R"(CREATE TABLE IF NOT EXISTS "attachments" ("id" TEXT NOT NULL, )"
         R"("dialog_id" TEXT NOT NULL REFERENCES dialogs (id) ON DELETE CASCADE, "original_filename" TEXT NOT NULL, )"
         R"("mime_type" TEXT NULL, "source_type" TEXT NULL, "file_size_bytes" INTEGER NOT NULL, )"
         R"("storage_path" TEXT NOT NULL, "checksum" TEXT NULL, "created_at" INTEGER NOT NULL, )"
         R"("updated_at" INTEGER NOT NULL, PRIMARY KEY ("id"));)"},
        {&PendingMutation::schema(),
         R"(CREATE TABLE IF NOT EXISTS "pending_mutations" ("client_mutation_id" TEXT NOT NULL, "account_id" TEXT NULL, )"
         R"("device_id" TEXT NULL, "entity_type" TEXT NOT NULL, "entity_id" TEXT NOT NULL, "operation" TEXT NOT NULL, )"
         R"("changed_fields_json" TEXT NOT NULL, "base_row_version" INTEGER NULL, )"
         R"("local_enqueue_seq" INTEGER NOT NULL UNIQUE, "status" TEXT NOT NULL DEFAULT 'queued', )"
         R"("attempt_count" INTEGER NOT NULL DEFAULT 0, "retry_after_at" INTEGER NULL, )"
         R"("dependency_mutation_id" TEXT NULL, "created_at" INTEGER NOT NULL, "updated_at" INTEGER NOT NULL, )"
         R"("last_error_code" TEXT NULL, "last_error_message" TEXT NULL, PRIMARY KEY ("client_mutation_id"));)"},
        {&SyncState::schema(),
         R"(CREATE TABLE IF NOT EXISTS "sync_state" ("account_id" TEXT NOT NULL, "last_applied_commit_id" INTEGER NULL, )"
         R"("current_pull_watermark_commit_id" INTEGER NULL, "sync_generation_id" TEXT NULL, )"
         R"("last_successful_push_at" INTEGER NULL, "last_successful_pull_at" INTEGER NULL, )"
         R"("bootstrap_state" TEXT NOT NULL DEFAULT 'notStarted', "backoff_until" INTEGER NULL, )"
         R"("created_at" INTEGER NOT NULL, "updated_at" INTEGER NOT NULL, PRIMARY KEY ("account_id"));)"},
        {&LibrarySyncBinding::schema(),
         R"(CREATE TABLE IF NOT EXISTS "library_sync_binding" ("binding_key" TEXT NOT NULL, "account_id" TEXT NOT NULL, )"
         R"("user_id" TEXT NULL, "user_email" TEXT NULL, "account_name" TEXT NULL, "bound_at" INTEGER NOT NULL, )"
         R"(PRIMARY KEY ("binding_key"));)"},
        {&AttachmentTransferJob::schema(),
         R"(CREATE TABLE IF NOT EXISTS "attachment_transfer_jobs" ("id" TEXT NOT NULL, )"
         R"("attachment_id" TEXT NOT NULL REFERENCES attachments (id) ON DELETE CASCADE, "direction" TEXT NOT NULL, )"
         R"("status" TEXT NOT NULL DEFAULT 'queued', "local_path" TEXT NULL, "remote_blob_key" TEXT NULL, )"
         R"("attempt_count" INTEGER NOT NULL DEFAULT 0, "retry_after_at" INTEGER NULL, )"
         R"("finalize_needed" INTEGER NOT NULL DEFAULT 0 CHECK ("finalize_needed" IN (0, 1)), )"
         R"("created_at" INTEGER NOT NULL, "updated_at" INTEGER NOT NULL, "last_error_code" TEXT NULL, )"
         R"("last_error_message" TEXT NULL, PRIMARY KEY ("id"));)"},
        {&ConflictStagingEntry::schema(),
         R"(CREATE TABLE IF NOT EXISTS "conflict_staging" ("id" TEXT NOT NULL, "entity_type" TEXT NOT NULL, )"
         R"("entity_id" TEXT NOT NULL, "account_id" TEXT NULL, "conflict_kind" TEXT NOT NULL, )"
         R"("remote_row_version" INTEGER NULL, "remote_snapshot_json" TEXT NOT NULL, "local_snapshot_json" TEXT NULL, )"
         R"("detected_at" INTEGER NOT NULL, "resolved_at" INTEGER NULL, PRIMARY KEY ("id"));)"},
        {&SyncLocalCounter::schema(),
         R"(CREATE TABLE IF NOT EXISTS "sync_local_counters" ("counter_name" TEXT NOT NULL, )"
         R"("last_issued_value" INTEGER NOT NULL, "updated_at" INTEGER NOT NULL, PRIMARY KEY ("counter_name"));)"},
        {&ConflictForkJob::schema(),
         R"(CREATE TABLE IF NOT EXISTS "conflict_fork_jobs" ("dedupe_key" TEXT NOT NULL, "account_id" TEXT NOT NULL, )"
         R"("original_conversation_id" TEXT NOT NULL, "forked_conversation_id" TEXT NULL, )"
         R"("source_device_id" TEXT NOT NULL, "source_device_name" TEXT NULL, "conflict_kind" TEXT NOT NULL, )"
         R"("remote_row_version" INTEGER NULL, "remote_commit_id" INTEGER NULL, "status" TEXT NOT NULL DEFAULT 'pending', )"
         R"("created_at" INTEGER NOT NULL, "updated_at" INTEGER NOT NULL, PRIMARY KEY ("dedupe_key"));)"},
    };
    QSet<QString> covered;
    for (const auto& [table, statement] : cases) {
        EXPECT_EQ(table->createStatement(), statement);
        covered << table->name;
    }
    for (const TableSchema* table : allTableSchemas()) {
        EXPECT_TRUE(covered.contains(table->name)) << "no expected statement for " << table->name.toStdString();
    }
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
            const SqlValue& defaultValue = *row.find(QStringLiteral("dflt_value"));
            if (column.defaultLiteral) {
                EXPECT_EQ(std::get<QString>(defaultValue), *column.defaultLiteral);
            } else {
                EXPECT_TRUE(isSqlNull(defaultValue));
            }
            EXPECT_EQ(std::get<qint64>(*row.find(QStringLiteral("pk"))), table->primaryKey.indexOf(column.name) + 1);
        }
    }
}

// A row with every required column filled and `column` set to `value`.
void insertWith(TablesTestDatabase& db, const TableSchema& table, const QString& column, qint64 value)
{
    SqlColumnValues columns;
    for (const ColumnSchema& candidate : table.columns) {
        if (candidate.name == column) {
            columns.emplace_back(candidate.name, value);
        } else if (candidate.requiredOnInsert()) {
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
                    EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("CHECK constraint failed")))
                        << error.what();
                }
            }
            for (qint64 good : boolean ? std::vector<qint64>{0, 1} : std::vector<qint64>{1, 5}) {
                TablesTestDatabase db;
                EXPECT_NO_THROW(insertWith(db, *table, column.name, good));
            }
        }
    }
    EXPECT_EQ(checked, 7);  // six boolean columns and conversations.priority
}

// Watches learn of cascaded deletes from cascadeDeleteTargets, so it must name
// every table whose declaration references another with ON DELETE CASCADE.
TEST(TablesSchema, CascadeTargetsFollowTheDeclaredReferences)
{
    QHash<QString, QSet<QString>> declared;
    for (const TableSchema* table : allTableSchemas()) {
        for (const ColumnSchema& column : table->columns) {
            static const QRegularExpression cascade(QStringLiteral("^REFERENCES (\\w+) \\(id\\) ON DELETE CASCADE$"));
            const QRegularExpressionMatch match = cascade.match(column.constraint);
            if (match.hasMatch()) {
                declared[match.captured(1)] << table->name;
            }
        }
    }
    EXPECT_EQ(declared.keys().size(), 3);  // dialogs, tags, attachments
    for (const TableSchema* table : allTableSchemas()) {
        SCOPED_TRACE(table->name.toStdString());
        const QStringList targets = cascadeDeleteTargets(table->name);
        for (const QString& referencing : declared.value(table->name)) {
            EXPECT_TRUE(targets.contains(referencing)) << referencing.toStdString();
        }
        if (!declared.contains(table->name)) {
            EXPECT_TRUE(targets.isEmpty());
        }
    }
    EXPECT_EQ(cascadeDeleteTargets(QStringLiteral("dialogs")),
              (QStringList{"dialog_versions", "dialog_tags", "attachments", "attachment_local_cache",
                           "attachment_transfer_jobs"}));
}

// The references and keys as SQLite enforces them with foreign keys on.
TEST(TablesSchema, KeysAndCascadesHoldInTheDatabase)
{
    TablesTestDatabase db(true);
    SqlConnection& connection = db.connection();
    connection.insert(ProjectsCompanion::insert("p1", "Work", "work", 1, 1));
    EXPECT_THROW(connection.insert(ProjectsCompanion::insert("p2", "work", "work", 1, 1)), SqlError);
    EXPECT_THROW(connection.insert(ConversationsCompanion::insert("c0", "nope", 1, 1, 1)), SqlError);
    connection.insert(ConversationsCompanion::insert("c1", "p1", 1, 1, 1));
    for (const QString dialog : {"d1", "d2"}) {
        connection.insert(DialogsCompanion::insert(dialog, "c1", 1, 1));
        connection.insert(DialogVersionsCompanion::insert("v-" + dialog, dialog, 1, "text", "MANUAL_SAVE_VERSION", 1));
    }
    EXPECT_THROW(connection.insert(DialogVersionsCompanion::insert("v3", "d1", 1, "text", "MANUAL_SAVE_VERSION", 1)),
                 SqlError);
    connection.insert(TagsCompanion::insert("t1", "Backend", "backend", 1, 1));
    connection.insert(DialogTagsCompanion::insert("d1", "t1", 1));
    connection.insert(AttachmentsCompanion::insert("a1", "d1", "f", 1, "attachments/f", 1, 1));
    db.execute(QStringLiteral("INSERT INTO attachment_local_cache (attachment_id, created_at, updated_at) VALUES ('a1', 1, 1);"));
    db.execute(QStringLiteral("INSERT INTO attachment_transfer_jobs (id, attachment_id, direction, created_at, updated_at) "
                              "VALUES ('j1', 'a1', 'upload', 1, 1);"));
    EXPECT_THROW(db.execute(QStringLiteral("DELETE FROM conversations;")), SqlError);

    db.execute(QStringLiteral("DELETE FROM dialogs WHERE id = 'd1';"));
    const auto count = [&](const char* table) {
        return std::get<qint64>(db.select(QStringLiteral("SELECT COUNT(*) FROM %1;").arg(table)).at(0).at(0));
    };
    EXPECT_EQ(count("dialog_versions"), 1);
    EXPECT_EQ(count("dialog_tags"), 0);
    EXPECT_EQ(count("attachments"), 0);
    EXPECT_EQ(count("attachment_local_cache"), 0);
    EXPECT_EQ(count("attachment_transfer_jobs"), 0);
    EXPECT_EQ(count("tags"), 1);
}

}  // namespace
}  // namespace corvane
