/*
 * Creates the tables, indexes and full-text tables of a library database and prepares a connection
 * at every open. Creation goes in a fixed order: tables first, then the indexes on them, then the
 * full-text tables. The sync indexes are shared with the upgrade, so their creation first probes
 * the file and passes over groups whose table or column is not there yet. The work done at open
 * writes to the projects table, so it has to follow creation or upgrade. The CREATE statements
 * held here carry IF NOT EXISTS, so repeating them leaves existing objects alone.
 */
#include "infrastructure/database/schema_steps.h"

#include "core/utils/text_normalizer.h"
#include "core/utils/time_utils.h"
#include "infrastructure/database/app_database_tables.h"
#include "infrastructure/database/full_text_lookup_index.h"

#include <QtCore/QRegularExpression>

namespace corvane {

namespace {

// The last index is unique and partial: it covers only rows with is_default_no_project = 1, so at
// most one project can carry the flag while any number can have another value.
const char* const kIndexStatements[] = {
    "CREATE INDEX IF NOT EXISTS conversations_project_id_last_activity_idx ON conversations (project_id, "
    "last_activity_at DESC);",
    "CREATE INDEX IF NOT EXISTS dialogs_conversation_id_sort_order_idx ON dialogs (conversation_id, sort_order);",
    "CREATE INDEX IF NOT EXISTS dialogs_conversation_id_status_idx ON dialogs (conversation_id, status);",
    "CREATE INDEX IF NOT EXISTS dialog_versions_dialog_id_version_number_idx ON dialog_versions (dialog_id, "
    "version_number DESC);",
    "CREATE INDEX IF NOT EXISTS attachments_dialog_id_idx ON attachments (dialog_id);",
    "CREATE INDEX IF NOT EXISTS dialog_tags_tag_id_dialog_id_idx ON dialog_tags (tag_id, dialog_id);",
    "CREATE UNIQUE INDEX IF NOT EXISTS projects_single_default_idx ON projects (is_default_no_project) WHERE "
    "is_default_no_project = 1;",
};

// The UNINDEXED columns are stored but not searched: they lead from a match back to its prompt and
// task, and a search term never matches an id.
const char kDialogFtsStatement[] =
    "CREATE VIRTUAL TABLE IF NOT EXISTS dialog_fts USING fts5(\n"
    "dialog_id UNINDEXED,\n"
    "conversation_id UNINDEXED,\n"
    "body,\n"
    "tags,\n"
    "conversation_title,\n"
    "project_name\n"
    ");";

const char kSnippetFtsStatement[] =
    "CREATE VIRTUAL TABLE IF NOT EXISTS snippet_fts USING fts5(\n"
    "snippet_id UNINDEXED,\n"
    "title,\n"
    "content\n"
    ");";

// The prompts whose delayed full-text refresh has not run yet (the
// repositories mark and clear them). Made at every open rather than by the
// schema steps, so files keep their schema version; like the full-text
// tables, nothing watches it.
const char kDialogFtsPendingStatement[] =
    "CREATE TABLE IF NOT EXISTS dialog_fts_pending (dialog_id TEXT NOT NULL PRIMARY KEY);";

// A group is created or skipped as a whole, depending on whether its table, and its column if one
// is named, exists.
struct SyncIndexGroup {
    const char* table;
    const char* column;  // nullptr: the group needs the table only
    std::vector<const char*> statements;
};

// The conversations group names a column because that table can exist long before
// conflict_group_id, which upgradeSchema adds only in its step for files below version 12.
// Creating the index earlier would fail on the unknown column.
const std::vector<SyncIndexGroup>& syncIndexGroups()
{
    static const std::vector<SyncIndexGroup> groups = {
        {"pending_mutations",
         nullptr,
         {"CREATE INDEX IF NOT EXISTS pending_mutations_status_retry_seq_idx ON pending_mutations (status, "
          "retry_after_at, local_enqueue_seq);",
          "CREATE INDEX IF NOT EXISTS pending_mutations_entity_seq_idx ON pending_mutations (entity_type, "
          "entity_id, local_enqueue_seq);"}},
        {"attachment_transfer_jobs",
         nullptr,
         {"CREATE INDEX IF NOT EXISTS attachment_transfer_jobs_status_retry_idx ON attachment_transfer_jobs "
          "(status, retry_after_at, created_at);",
          "CREATE INDEX IF NOT EXISTS attachment_transfer_jobs_attachment_status_idx ON attachment_transfer_jobs "
          "(attachment_id, status);"}},
        {"conflict_staging",
         nullptr,
         {"CREATE INDEX IF NOT EXISTS conflict_staging_resolved_detected_idx ON conflict_staging (resolved_at, "
          "detected_at);"}},
        {"entity_sync_meta",
         nullptr,
         {"CREATE INDEX IF NOT EXISTS entity_sync_meta_dirty_updated_idx ON entity_sync_meta (dirty, "
          "updated_at);"}},
        {"conversations",
         "conflict_group_id",
         {"CREATE INDEX IF NOT EXISTS conversations_conflict_pack_idx ON conversations (COALESCE(conflict_group_id, "
          "id), archived_at);"}},
        {"conflict_fork_jobs",
         nullptr,
         {"CREATE INDEX IF NOT EXISTS conflict_fork_jobs_original_idx ON conflict_fork_jobs (account_id, "
          "original_conversation_id, status);"}},
    };
    return groups;
}

const char* const kLegacyTriggers[] = {
    "dialogs_sync_conversation_status_after_insert",
    "dialogs_sync_conversation_status_after_update",
    "dialogs_sync_conversation_status_after_delete",
};

// The fixed id makes every open address the same row instead of adding another default project.
// The projects table must exist by then.
void seedDefaultProject(SqlConnection& connection)
{
    const qint64 now = Clock::system().nowMs();
    ProjectsCompanion seed = ProjectsCompanion::insert(QStringLiteral("project_no_project"),
                                                       QStringLiteral("[No project]"), TextNormalizer::normalizeTagName(QStringLiteral("[No project]")),
                                                       now, now);
    seed.isDefaultNoProject = true;
    connection.insertOnConflictUpdate(seed);
}

}  // namespace

// The comparison is case-sensitive and the type filter leaves out views and indexes. Virtual
// tables count, since SQLite lists them as tables too.
bool tableExists(SqlConnection& connection, const QString& name)
{
    const std::optional<SqlRow> row = connection.selectFirst(QStringLiteral("SELECT COUNT(*) AS count\n"
                                                                            "FROM sqlite_master\n"
                                                                            "WHERE type = 'table' AND name = ?"),
                                                             {name});
    return row && row->integer(QStringLiteral("count")) > 0;
}

bool tableHasColumn(SqlConnection& connection, const QString& table, const QString& column)
{
    // The table name is written into the pragma; only plain identifiers are accepted.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!identifier.match(table).hasMatch()) {
        throw SqlError("Not a table name: " + table.toStdString());
    }
    for (const SqlRow& row : connection.select(QStringLiteral("PRAGMA table_info(") + table + QStringLiteral(");"))) {
        if (row.text(QStringLiteral("name")) == column) {
            return true;
        }
    }
    return false;
}

// The table loop must come first: ordinary indexes would fail without their tables, and
// createSyncIndexes would silently skip its groups.
void createSchema(SqlConnection& connection)
{
    for (const TableSchema* table : allTableSchemas()) {
        connection.execute(table->createStatement());
    }
    for (const char* statement : kIndexStatements) {
        connection.execute(QString::fromUtf8(statement));
    }
    createSyncIndexes(connection);
    connection.execute(QString::fromUtf8(kDialogFtsStatement));
    connection.execute(QString::fromUtf8(kSnippetFtsStatement));
}

// upgradeSchema calls this after several steps, and each call adds the indexes that have become
// possible since the last one.
void createSyncIndexes(SqlConnection& connection)
{
    for (const SyncIndexGroup& group : syncIndexGroups()) {
        const QString table = QString::fromUtf8(group.table);
        // tableHasColumn also returns false when the table is absent, so a group with a column
        // needs no separate table check.
        const bool applies = group.column == nullptr
                                 ? tableExists(connection, table)
                                 : tableHasColumn(connection, table, QString::fromUtf8(group.column));
        if (!applies) {
            continue;
        }
        for (const char* statement : group.statements) {
            connection.execute(QString::fromUtf8(statement));
        }
    }
}

// Call this outside a transaction: SQLite ignores a change of foreign_keys inside one and cannot
// switch to WAL there. The foreign_keys and synchronous settings belong to the connection and not
// to the file, which is why they are set again at every open.
void runBeforeOpen(SqlConnection& connection)
{
    connection.execute(QStringLiteral("PRAGMA foreign_keys = ON;"));
    connection.execute(QStringLiteral("PRAGMA journal_mode = WAL;"));
    connection.execute(QStringLiteral("PRAGMA synchronous = NORMAL;"));
    for (const char* trigger : kLegacyTriggers) {
        connection.execute(QStringLiteral("DROP TRIGGER IF EXISTS ") + QString::fromUtf8(trigger)
                           + QLatin1Char(';'));
    }
    seedDefaultProject(connection);
    ensureFullTextLookupIndexes(connection);
    connection.execute(QString::fromUtf8(kDialogFtsPendingStatement));
}

}  // namespace corvane
