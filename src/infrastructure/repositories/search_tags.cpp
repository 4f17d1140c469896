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
    // The prompts linked to every tag come from the tag-to-prompt index
    // first (a link is unique per prompt and tag, so a full count is every
    // tag); only those few are joined to their tasks and filtered.
    QString sql = QStringLiteral(
        "WITH tagged(dialog_id) AS (\n"
        "SELECT dialog_id FROM dialog_tags\n"
        "WHERE tag_id IN (");
    sql += query_helpers::placeholders(ids.size()) + QStringLiteral(
        ")\n"
        "GROUP BY dialog_id\n"
        "HAVING COUNT(*) = ?\n"
        ")\n"
        "SELECT d.id AS dialog_id,\n"
        "d.conversation_id AS conversation_id,\n"
        "COALESCE(NULLIF(c.title, ''), 'Untitled task') AS conversation_title,\n"
        "COALESCE(c.status, 'OPEN') AS status,\n"
        "p.name AS project_name,\n"
        "COALESCE(trim(d.draft_text), '') AS preview\n"
        "FROM tagged h\n"
        "CROSS JOIN dialogs d ON d.id = h.dialog_id\n"
        "JOIN conversations c ON c.id = d.conversation_id\n"
        "JOIN projects p ON p.id = c.project_id\n"
        "WHERE c.archived_at IS NULL\n");
    SqlArgs args = query_helpers::textArgs(ids);
    args.emplace_back(static_cast<qint64>(ids.size()));
    appendVisibleDialogSearchFilter(sql);
    appendProjectFilter(sql, args, projectId);
    // Equal times keep the order of prompt ids, as grouping by prompt gave.
    sql += QStringLiteral("ORDER BY d.updated_at DESC, d.id\n");
    std::vector<DialogSearchResult> results;
    for (const SqlRow& row : connection.select(sql, args)) {
        results.push_back(dialogResult(row, QStringLiteral("conversation_title"), row.text(QStringLiteral("preview"))));
    }
    return results;
}

}  // namespace corvane
