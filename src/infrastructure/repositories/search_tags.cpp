#include "infrastructure/repositories/search_repository.h"

#include "infrastructure/repositories/query_helpers.h"
#include "infrastructure/repositories/search_repository_internal.h"

namespace corvane {

using namespace search_internal;

std::vector<DialogSearchResult> SearchRepository::searchDialogsByTagIds(SqlConnection& connection,
                                                                        const QStringList& tagIds,
                                                                        const std::optional<QString>& projectId)
{
    const QStringList ids = query_helpers::distinctTrimmedIds(tagIds);
    if (ids.isEmpty()) {
        return {};
    }
    QString sql = QStringLiteral(
        "SELECT d.id AS dialog_id,\n"
        "d.conversation_id AS conversation_id,\n"
        "COALESCE(NULLIF(c.title, ''), 'Untitled task') AS conversation_title,\n"
        "COALESCE(c.status, 'OPEN') AS status,\n"
        "p.name AS project_name,\n"
        "COALESCE((\n"
        "SELECT trim(d2.draft_text)\n"
        "FROM dialogs d2\n"
        "WHERE d2.id = d.id\n"
        "), '') AS preview,\n"
        "0.0 AS rank\n"
        "FROM dialogs d\n"
        "JOIN conversations c ON c.id = d.conversation_id\n"
        "JOIN projects p ON p.id = c.project_id\n"
        "JOIN dialog_tags dt ON dt.dialog_id = d.id\n"
        "WHERE c.archived_at IS NULL\n"
        "AND dt.tag_id IN (");
    sql += query_helpers::placeholders(ids.size()) + QStringLiteral(")\n");
    appendVisibleDialogSearchFilter(sql);
    SqlArgs args = query_helpers::textArgs(ids);
    appendProjectFilter(sql, args, projectId);
    sql += QStringLiteral(
        "GROUP BY d.id, d.conversation_id, c.title, p.name, d.updated_at\n"
        "HAVING COUNT(DISTINCT dt.tag_id) = ?\n"
        "ORDER BY d.updated_at DESC\n");
    args.emplace_back(static_cast<qint64>(ids.size()));
    std::vector<DialogSearchResult> results;
    for (const SqlRow& row : connection.select(sql, args)) {
        results.push_back(dialogResult(row, QStringLiteral("conversation_title"), row.text(QStringLiteral("preview"))));
    }
    return results;
}

}  // namespace corvane
