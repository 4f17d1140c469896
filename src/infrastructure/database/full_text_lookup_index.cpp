/*
 * Speeds up deleting one dialog's or one conversation's rows from the dialog_fts full-text table
 * by means of ordinary indexes on its content shadow table. ensureFullTextLookupIndexes creates
 * the indexes where the shadow layout matches; each delete then asks sqlite_master whether both
 * exist, and either looks up rowids by index or falls back to a scan. No state is kept between
 * calls, so the database itself decides the path each time.
 */
#include "infrastructure/database/full_text_lookup_index.h"

namespace corvane {

namespace {

bool shadowLayoutMatches(SqlConnection& connection)
{
    QStringList columns;
    for (const SqlRow& row : connection.select(QStringLiteral("PRAGMA table_info(dialog_fts_content);"))) {
        columns << row.text(QStringLiteral("name"));
    }
    return columns.size() >= 3 && columns.at(0) == QStringLiteral("id") && columns.at(1) == QStringLiteral("c0") &&
           columns.at(2) == QStringLiteral("c1");
}

}  // namespace

void ensureFullTextLookupIndexes(SqlConnection& connection)
{
    if (!shadowLayoutMatches(connection)) {
        return;
    }
    connection.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS dialog_fts_content_dialog_id_idx ON dialog_fts_content (c0);"));
    connection.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS dialog_fts_content_conversation_id_idx ON dialog_fts_content (c1);"));
}

bool hasFullTextLookupIndexes(SqlConnection& connection)
{
    const std::optional<SqlRow> row = connection.selectFirst(
        QStringLiteral("SELECT COUNT(*) AS n FROM sqlite_master WHERE type = 'index' AND name IN "
                       "('dialog_fts_content_dialog_id_idx', 'dialog_fts_content_conversation_id_idx')"));
    // Both indexes are required: with just one of them n is 1, and both deletes take the scan.
    return row && row->integer(QStringLiteral("n")) == 2;
}

void deleteDialogFullTextEntries(SqlConnection& connection, const QString& dialogId)
{
    if (!hasFullTextLookupIndexes(connection)) {
        // A shadow layout we do not know: the slow scan is still right.
        connection.execute(QStringLiteral("DELETE FROM dialog_fts WHERE dialog_id = ?"), {dialogId}, {});
        return;
    }
    // Deleting through the full-text table keeps its inverted index right.
    connection.execute(QStringLiteral("DELETE FROM dialog_fts WHERE rowid IN "
                                      "(SELECT id FROM dialog_fts_content WHERE c0 = ?)"),
                       {dialogId}, {});
}

void deleteConversationFullTextEntries(SqlConnection& connection, const QString& conversationId)
{
    if (!hasFullTextLookupIndexes(connection)) {
        connection.execute(QStringLiteral("DELETE FROM dialog_fts WHERE conversation_id = ?"), {conversationId}, {});
        return;
    }
    connection.execute(QStringLiteral("DELETE FROM dialog_fts WHERE rowid IN "
                                      "(SELECT id FROM dialog_fts_content WHERE c1 = ?)"),
                       {conversationId}, {});
}

}  // namespace corvane
