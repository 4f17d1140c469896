/*
 * Keeps the full-text tables dialog_fts and snippet_fts in step with the rows they are built from.
 * A sync takes one id, drops what the index holds for it, reads the current row and inserts it
 * anew only if that row still qualifies. The overloads taking a connection do the work; the others
 * hand it to the database object, which supplies the connection.
 */
#include "infrastructure/repositories/search_repository.h"

#include "core/utils/text_normalizer.h"
#include "infrastructure/database/app_database_tables.h"
#include "infrastructure/database/full_text_lookup_index.h"
#include "infrastructure/repositories/search_repository_internal.h"

namespace corvane {

using namespace search_internal;

void SearchRepository::syncDialogIndex(SqlConnection& connection, const QString& dialogId)
{
    // Runs before the early return below, so a dialog that is gone, filtered out or in an archived
    // conversation keeps no entry, and the plain INSERT adds no second one.
    deleteDialogFullTextEntries(connection, dialogId);
    // Built once, on the first call; this works because the text holds no per-call value, the id
    // being bound at the question mark.
    static const QString select = [] {
        QString sql = QStringLiteral(
            "SELECT d.id AS dialog_id,\n"
            "d.conversation_id AS conversation_id,\n"
            "d.draft_text AS body,\n"
            "COALESCE(c.title, '') AS conversation_title,\n"
            "p.name AS project_name,\n");
        // Exactly two characters are chopped next, so this constant has to end in a comma and one
        // newline.
        sql += kTagsColumn;
        sql.chop(2);  // the column list ends here, without the comma
        sql += QStringLiteral(
            "\n"
            "FROM dialogs d\n"
            "JOIN conversations c ON c.id = d.conversation_id\n"
            "JOIN projects p ON p.id = c.project_id\n"
            "WHERE d.id = ?\n"
            "AND c.archived_at IS NULL\n");
        appendVisibleDialogSearchFilter(sql);
        return sql;
    }();
    const std::optional<SqlRow> row = connection.selectFirst(select, {dialogId});
    if (!row) {
        return;
    }
    connection.execute(
        QStringLiteral("INSERT INTO dialog_fts(dialog_id, conversation_id, body, tags, conversation_title, "
                       "project_name)\nVALUES (?, ?, ?, ?, ?, ?)"),
        {row->text(QStringLiteral("dialog_id")), row->text(QStringLiteral("conversation_id")),
         TextNormalizer::normalizeSearchText(row->text(QStringLiteral("body"))), row->text(QStringLiteral("tags")),
         row->text(QStringLiteral("conversation_title")), row->text(QStringLiteral("project_name"))},
        {});
}

void SearchRepository::removeConversationDialogsFromIndex(SqlConnection& connection, const QString& conversationId)
{
    deleteConversationFullTextEntries(connection, conversationId);
}

void SearchRepository::syncSnippetIndex(SqlConnection& connection, const QString& snippetId)
{
    connection.execute(QStringLiteral("DELETE FROM snippet_fts WHERE snippet_id = ?"), {snippetId}, {});
    const std::vector<Snippet> rows = connection.selectRows<Snippet>(
        QStringLiteral("SELECT * FROM snippets WHERE id = ? AND archived_at IS NULL LIMIT 1"), {snippetId});
    if (rows.empty()) {
        return;
    }
    const Snippet& snippet = rows.front();
    connection.execute(QStringLiteral("INSERT INTO snippet_fts(snippet_id, title, content)\nVALUES (?, ?, ?)"),
                       {snippet.id, snippet.title, TextNormalizer::normalizeSearchText(snippet.content)}, {});
}

// The id is captured by value because the parameter is gone once the task is returned. The lambda
// does not capture this, so the connection overload has to stay static.
QCoro::Task<> SearchRepository::syncDialogIndex(QString dialogId)
{
    return db_.execute([dialogId](SqlConnection& connection) { syncDialogIndex(connection, dialogId); });
}

QCoro::Task<> SearchRepository::removeConversationDialogsFromIndex(QString conversationId)
{
    return db_.execute(
        [conversationId](SqlConnection& connection) { removeConversationDialogsFromIndex(connection, conversationId); });
}

QCoro::Task<> SearchRepository::syncSnippetIndex(QString snippetId)
{
    return db_.execute([snippetId](SqlConnection& connection) { syncSnippetIndex(connection, snippetId); });
}

// Refills nothing: entries come back as the sync methods are run for the single ids.
void SearchRepository::clearIndexes(SqlConnection& connection)
{
    // The full-text tables declare no watched tables.
    connection.execute(QStringLiteral("DELETE FROM dialog_fts;"));
    connection.execute(QStringLiteral("DELETE FROM snippet_fts;"));
}

}  // namespace corvane
