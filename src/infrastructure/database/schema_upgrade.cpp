// The upgrade of a library file of an older schema version: each step adds
// only what is missing, so running the steps again on a partly upgraded file
// does no harm.
#include "core/utils/clock.h"
#include "infrastructure/database/schema_steps.h"

#include <QtCore/QStringList>

namespace corvane {

namespace {

const QString kConversations = QStringLiteral("conversations");
const QString kEnqueueCounterName = QStringLiteral("pending_mutations_local_enqueue_seq");

// An unknown name is a programming error, so it throws and ends the upgrade rather than skipping a
// step.
const TableSchema& schemaOf(const QString& table)
{
    for (const TableSchema* schema : allTableSchemas()) {
        if (schema->name == table) {
            return *schema;
        }
    }
    throw std::logic_error("unknown table: " + table.toStdString());
}

// The table is created in its current form, not as it was at the step's version. Later steps that
// add columns to it then find them present and do nothing.
void createTableIfMissing(SqlConnection& connection, const QString& table)
{
    if (!tableExists(connection, table)) {
        connection.executeScript(schemaOf(table).createStatement());
    }
}

// The table itself must exist. A missing table also reads as a missing column, and adding a column
// to it would fail, so steps for tables an old file may lack check tableExists first.
void addColumnIfMissing(SqlConnection& connection, const QString& table, const QString& column)
{
    if (!tableHasColumn(connection, table, column)) {
        connection.executeScript(schemaOf(table).addColumnStatement(column));
    }
}

// Lines of one raw statement, each ended by a line feed.
QString joinLines(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines) {
        text += line + QLatin1Char('\n');
    }
    return text;
}

// Gives each conversation the status of its best-ranked dialog, the latest updated one winning a
// tie. Without dialogs the conversation keeps its own status, or gets OPEN if that is NULL.
void backfillConversationStatuses(SqlConnection& connection)
{
    QStringList lines = {
        QStringLiteral("UPDATE conversations AS c"),
        QStringLiteral("SET status = COALESCE(("),
        QStringLiteral("  SELECT d.status"),
        QStringLiteral("  FROM dialogs d"),
        QStringLiteral("  WHERE d.conversation_id = c.id"),
        QStringLiteral("  ORDER BY CASE d.status"),
    };
    // The lowest rank wins: dialogs in DONE, OPEN and EXECUTING give EXECUTING (0), while DONE and
    // DRAFT give DRAFT (2 before 3). A status not listed falls to the ELSE branch and ranks 1,
    // level with OPEN.
    const std::pair<const char*, int> precedence[] = {
        {"DRAFT", 2}, {"OPEN", 1}, {"EXECUTING", 0}, {"DONE", 3}, {"REJECTED", 4}};
    for (const auto& [status, rank] : precedence) {
        lines << QStringLiteral("    WHEN '%1' THEN %2").arg(QLatin1String(status)).arg(rank);
    }
    lines << QStringLiteral("    ELSE 1 END ASC, d.updated_at DESC") << QStringLiteral("  LIMIT 1")
          << QStringLiteral("), c.status, 'OPEN')");
    connection.execute(joinLines(lines), {}, {kConversations});
}

// Fills the four summary columns with one UPDATE put together from pieces. The probes are needed
// because SQLite rejects the whole statement if it names a missing table, even in a branch that
// would not be reached. Each assignment except the last must end with a comma.
void backfillConversationSummaries(SqlConnection& connection)
{
    const bool hasDialogs = tableExists(connection, QStringLiteral("dialogs"));
    const bool hasAttachments = tableExists(connection, QStringLiteral("attachments"));
    QStringList lines = {
        QStringLiteral("UPDATE conversations AS c"),
        QStringLiteral("SET derived_title = COALESCE("),
        QStringLiteral("  NULLIF(c.title, ''),"),
        QStringLiteral("  'Untitled conversation'"),
        QStringLiteral("),"),
    };
    // Only the latest updated dialog supplies the preview. A draft of 200 characters is cut to
    // 160; a blank or NULL draft falls back to the attachment file names, also cut to 160, and
    // without attachments to an empty string.
    if (hasDialogs) {
        lines << QStringLiteral("preview_text = COALESCE((") << QStringLiteral("  SELECT CASE")
              << QStringLiteral("    WHEN trim(d.draft_text) <> '' THEN")
              << QStringLiteral("      substr(trim(d.draft_text), 1, 160)") << QStringLiteral("    ELSE");
        if (hasAttachments) {
            lines << QStringLiteral("      COALESCE((")
                  << QStringLiteral("        SELECT substr(group_concat(a.original_filename, ', '), 1, 160)")
                  << QStringLiteral("        FROM attachments a") << QStringLiteral("        WHERE a.dialog_id = d.id")
                  << QStringLiteral("      ), '')");
        } else {
            lines << QStringLiteral("      ''");
        }
        lines << QStringLiteral("  END") << QStringLiteral("  FROM dialogs d")
              << QStringLiteral("  WHERE d.conversation_id = c.id") << QStringLiteral("  ORDER BY d.updated_at DESC")
              << QStringLiteral("  LIMIT 1") << QStringLiteral("), ''),");
        lines << QStringLiteral("dialog_count = (") << QStringLiteral("  SELECT COUNT(*)")
              << QStringLiteral("  FROM dialogs d") << QStringLiteral("  WHERE d.conversation_id = c.id")
              << QStringLiteral("),");
        // Counts the exact status OPEN only: two OPEN dialogs and one DRAFT give dialog_count 3
        // and open_dialog_count 2.
        lines << QStringLiteral("open_dialog_count = (") << QStringLiteral("  SELECT COUNT(*)")
              << QStringLiteral("  FROM dialogs d")
              << QStringLiteral("  WHERE d.conversation_id = c.id AND d.status = 'OPEN'") << QStringLiteral(")");
    } else {
        lines << QStringLiteral("preview_text = '',") << QStringLiteral("dialog_count = 0,")
              << QStringLiteral("open_dialog_count = 0");
    }
    connection.execute(joinLines(lines), {}, {kConversations});
}

// Sets a time for finished conversations and NULL for those in another status. It reads c.status,
// so the status column must have been added and filled before.
void backfillConversationCompletedAt(SqlConnection& connection)
{
    QStringList lines = {
        QStringLiteral("UPDATE conversations AS c"),
        QStringLiteral("SET completed_at = CASE"),
        QStringLiteral("  WHEN c.status <> 'DONE' THEN NULL"),
    };
    if (tableExists(connection, QStringLiteral("dialogs"))) {
        // If all dialogs are DONE, the latest completion counts: times 100 and 250 give 250, with
        // updated_at standing in for a missing completed_at. With one dialog in another status,
        // NOT EXISTS removes every row, MAX yields NULL, and the conversation's last activity or
        // update time is used.
        lines << QStringLiteral("  ELSE COALESCE((")
              << QStringLiteral("    SELECT MAX(COALESCE(d.completed_at, d.updated_at))")
              << QStringLiteral("    FROM dialogs d") << QStringLiteral("    WHERE d.conversation_id = c.id")
              << QStringLiteral("      AND d.status = 'DONE'") << QStringLiteral("      AND NOT EXISTS (")
              << QStringLiteral("        SELECT 1") << QStringLiteral("        FROM dialogs d2")
              << QStringLiteral("        WHERE d2.conversation_id = c.id")
              << QStringLiteral("          AND d2.status <> 'DONE'") << QStringLiteral("      )")
              << QStringLiteral("  ), c.last_activity_at, c.updated_at)");
    } else {
        lines << QStringLiteral("  ELSE COALESCE(c.last_activity_at, c.updated_at)");
    }
    lines << QStringLiteral("END");
    connection.execute(joinLines(lines), {}, {kConversations});
}

void createConflictForkJobsTable(SqlConnection& connection)
{
    createTableIfMissing(connection, QStringLiteral("conflict_fork_jobs"));
}

// The fork jobs table is also created by the step for files below version 12, because files at
// version 9 to 11 no longer pass through here.
void createSyncSupportTables(SqlConnection& connection)
{
    for (const char* table : {"pending_mutations", "sync_state", "entity_sync_meta", "attachment_local_cache",
                              "attachment_transfer_jobs", "conflict_staging"}) {
        createTableIfMissing(connection, QLatin1String(table));
    }
    createConflictForkJobsTable(connection);
}

// Seeds or raises the counter to the highest sequence already in the outbox,
// so numbers issued afterwards stay unique; it never goes down.
void initializePendingMutationEnqueueCounter(SqlConnection& connection)
{
    const QString counters = QStringLiteral("sync_local_counters");
    // Both tables are needed, one to read the highest number and one to store it, so without
    // either there is nothing to seed.
    if (!tableExists(connection, QStringLiteral("pending_mutations")) || !tableExists(connection, counters)) {
        return;
    }
    const qint64 now = Clock::system().nowMs();
    // An aggregate without GROUP BY returns exactly one row even for an empty table, so the result
    // can be dereferenced; COALESCE turns the NULL of an empty outbox into 0.
    const qint64 highest =
        connection
            .selectFirst(QStringLiteral("SELECT COALESCE(MAX(local_enqueue_seq), 0) AS max_seq\n"
                                        "FROM pending_mutations"))
            ->integer(QStringLiteral("max_seq"));
    const std::optional<SqlRow> counter = connection.selectFirst(
        QStringLiteral("SELECT last_issued_value FROM sync_local_counters WHERE counter_name = ? LIMIT 1"),
        {kEnqueueCounterName});
    // With 42 as the highest queued number, a missing counter starts at 42 and one at 40 is raised
    // to 42, while one at 50 stays, since numbers up to 50 may have been issued for entries that
    // have since left the outbox.
    if (!counter) {
        connection.execute(
            QStringLiteral(
                "INSERT INTO sync_local_counters (counter_name, last_issued_value, updated_at) VALUES (?, ?, ?)"),
            {kEnqueueCounterName, highest, now}, {counters});
    } else if (counter->integer(QStringLiteral("last_issued_value")) < highest) {
        connection.execute(
            QStringLiteral(
                "UPDATE sync_local_counters SET last_issued_value = ?, updated_at = ? WHERE counter_name = ?"),
            {highest, now, kEnqueueCounterName}, {counters});
    }
}

void addConversationConflictMetadataColumns(SqlConnection& connection)
{
    if (!tableExists(connection, kConversations)) {
        return;
    }
    for (const char* column : {"conflict_group_id", "conflict_origin_conversation_id", "conflict_source_device_id",
                               "conflict_source_device_name", "conflict_created_at", "conflict_reason"}) {
        addColumnIfMissing(connection, kConversations, QLatin1String(column));
    }
}

// A file without sync_state gets the whole table, which already includes the column; otherwise
// only the column is added.
void addSyncGenerationIdColumn(SqlConnection& connection)
{
    const QString table = QStringLiteral("sync_state");
    if (tableExists(connection, table)) {
        addColumnIfMissing(connection, table, QStringLiteral("sync_generation_id"));
    } else {
        connection.executeScript(schemaOf(table).createStatement());
    }
}

// The backfills look up each task's prompts, and each prompt's attachments;
// without an index every lookup scans the whole table, so a file that lacks
// them would upgrade in time quadratic in its size. These are the create
// step's own indexes, made early; IF NOT EXISTS keeps an existing one.
void createBackfillIndexes(SqlConnection& connection)
{
    const QString dialogs = QStringLiteral("dialogs");
    // The columns are checked as well as the table, because an index on a missing column would
    // fail and stop the upgrade. The backfills search by conversation_id, which works with this
    // index because it is the leading column.
    if (tableExists(connection, dialogs) && tableHasColumn(connection, dialogs, QStringLiteral("conversation_id"))
        && tableHasColumn(connection, dialogs, QStringLiteral("sort_order"))) {
        connection.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS dialogs_conversation_id_sort_order_idx ON "
                                          "dialogs (conversation_id, sort_order);"));
    }
    const QString attachments = QStringLiteral("attachments");
    if (tableExists(connection, attachments) && tableHasColumn(connection, attachments, QStringLiteral("dialog_id"))) {
        connection.execute(
            QStringLiteral("CREATE INDEX IF NOT EXISTS attachments_dialog_id_idx ON attachments (dialog_id);"));
    }
}

}  // namespace

// Each step compares against the stored version, so a file runs every step above its own in
// ascending order: version 11 runs only the last two, version 1 all of them. Keep the order when
// adding a step, because later ones rely on columns and tables made by earlier ones.
void upgradeSchema(SqlConnection& connection, int fromVersion)
{
    // The last backfill belongs to the step for files below version 8, so newer files need no
    // early indexes. They must be made before the first backfill runs.
    if (fromVersion < 8) {
        createBackfillIndexes(connection);
    }
    if (fromVersion < 2) {
        addColumnIfMissing(connection, kConversations, QStringLiteral("status"));
        backfillConversationStatuses(connection);
    }
    if (fromVersion < 3) {
        addColumnIfMissing(connection, kConversations, QStringLiteral("task_notes"));
    }
    if (fromVersion < 4) {
        addColumnIfMissing(connection, kConversations, QStringLiteral("priority"));
    }
    if (fromVersion < 5) {
        const QString snippets = QStringLiteral("snippets");
        if (tableExists(connection, snippets)) {
            addColumnIfMissing(connection, snippets, QStringLiteral("include_in_new_prompts"));
            addColumnIfMissing(connection, snippets, QStringLiteral("include_order"));
        }
    }
    if (fromVersion < 6) {
        const QString attachments = QStringLiteral("attachments");
        if (tableExists(connection, attachments)) {
            addColumnIfMissing(connection, attachments, QStringLiteral("source_type"));
        }
    }
    if (fromVersion < 7 && tableExists(connection, kConversations)) {
        for (const char* column : {"derived_title", "preview_text", "dialog_count", "open_dialog_count"}) {
            addColumnIfMissing(connection, kConversations, QLatin1String(column));
        }
        backfillConversationSummaries(connection);
    }
    // Relies on the status values filled in by the step for files below version 2, so it cannot
    // move ahead of that one.
    if (fromVersion < 8 && tableExists(connection, kConversations)) {
        addColumnIfMissing(connection, kConversations, QStringLiteral("completed_at"));
        backfillConversationCompletedAt(connection);
    }
    // Tables come before indexes, because createSyncIndexes skips a table that is not there. The
    // index on conflict_group_id is skipped here while that column is missing.
    if (fromVersion < 9) {
        createSyncSupportTables(connection);
        createSyncIndexes(connection);
    }
    if (fromVersion < 10) {
        // The counter table has to exist first, or the initializer returns without seeding it. A
        // version 9 file may already hold queued mutations, so the counter starts from their
        // highest number.
        createTableIfMissing(connection, QStringLiteral("sync_local_counters"));
        initializePendingMutationEnqueueCounter(connection);
        createSyncIndexes(connection);
    }
    if (fromVersion < 11) {
        createTableIfMissing(connection, QStringLiteral("library_sync_binding"));
    }
    // The columns and the fork jobs table are made first, so the index call that follows can now
    // create the groups that depended on them.
    if (fromVersion < 12) {
        addConversationConflictMetadataColumns(connection);
        createConflictForkJobsTable(connection);
        createSyncIndexes(connection);
    }
    // Matters for files at version 9 to 12, whose sync_state may lack the column. In an older file
    // the step below version 9 creates a missing sync_state with the column in place, and nothing
    // is left to add.
    if (fromVersion < 13) {
        addSyncGenerationIdColumn(connection);
    }
}

}  // namespace corvane
