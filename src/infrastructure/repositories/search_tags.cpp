#include "infrastructure/repositories/search_repository.h"

#include "infrastructure/database/sql_statement.h"
#include "infrastructure/repositories/query_helpers.h"
#include "infrastructure/repositories/search_repository_internal.h"

#include <algorithm>

namespace corvane {

using namespace search_internal;

namespace {

// With the kept index of visible tasks: the prompts linked to every tag,
// found from the tag with the fewest prompts (each other tag is one lookup
// in the (dialog_id, tag_id) key per prompt), joined to the prompts alone;
// whether the prompt, its task and its project are visible comes from the
// index. The same rows in the same order as the statement below.
std::vector<DialogSearchResult> searchByTagIdsIndexed(SqlConnection& connection, const VisibleTaskIndex& index,
                                                      const QStringList& ids, const std::optional<QString>& projectId)
{
    std::vector<std::pair<qint64, QString>> sizes;
    SqlStatement counts(connection,
                        QStringLiteral("SELECT tag_id, COUNT(*) FROM dialog_tags WHERE tag_id ") + inBoundList()
                            + QStringLiteral(" GROUP BY tag_id"),
                        {boundList(ids)});
    while (counts.step()) {
        sizes.emplace_back(counts.integer(1), counts.text(0));
    }
    if (sizes.size() < static_cast<size_t>(ids.size())) {
        return {};  // a tag without prompts
    }
    std::sort(sizes.begin(), sizes.end());
    QString sql = QStringLiteral(
        "SELECT d.id, d.conversation_id, COALESCE(trim(d.draft_text), '')\n"
        "FROM dialog_tags a\n"
        "CROSS JOIN dialogs d ON d.id = a.dialog_id\n"
        "WHERE a.tag_id = ?\n");
    SqlArgs args{sizes.front().second};
    if (sizes.size() > 1) {
        // The tags are distinct: a prompt with as many links among the
        // others as there are others carries them all.
        QStringList others;
        for (size_t i = 1; i < sizes.size(); ++i) {
            others << sizes[i].second;
        }
        sql += QStringLiteral("AND (SELECT COUNT(*) FROM dialog_tags b WHERE b.dialog_id = a.dialog_id AND b.tag_id ")
               + inBoundList() + QStringLiteral(") = ?\n");
        args.push_back(boundList(others));
        args.emplace_back(static_cast<qint64>(others.size()));
    }
    sql += QStringLiteral("ORDER BY d.updated_at DESC, d.id\n");
    std::vector<DialogSearchResult> results;
    SqlStatement rows(connection, sql, args);
    while (rows.step()) {
        const auto task = index.byId.find(bytesOf(rows.textBytes(1)));
        if (task == index.byId.end() || index.pendingDeleteDialogIds.contains(bytesOf(rows.textBytes(0)))) {
            continue;
        }
        const IndexedTask& found = index.tasks[static_cast<size_t>(task->second)];
        if (projectId && found.projectId != *projectId) {
            continue;
        }
        results.push_back(DialogSearchResult{rows.text(0), found.id, found.displayTitle, found.status,
                                             found.projectName, rows.text(2)});
    }
    return results;
}

}  // namespace

std::vector<DialogSearchResult> SearchRepository::searchDialogsByTagIds(SqlConnection& connection,
                                                                        const QStringList& tagIds,
                                                                        const std::optional<QString>& projectId)
{
    const QStringList ids = query_helpers::distinctTrimmedIds(tagIds);
    if (ids.isEmpty()) {
        return {};
    }
    if (const auto index = VisibleTaskIndex::of(connection)) {
        return searchByTagIdsIndexed(connection, *index, ids, projectId);
    }
    // The prompts linked to every tag come from the tag-to-prompt index
    // first (a link is unique per prompt and tag, so a full count is every
    // tag); only those few are joined to their tasks and filtered.
    QString sql = QStringLiteral(
        "WITH tagged(dialog_id) AS (\n"
        "SELECT dialog_id FROM dialog_tags\n"
        "WHERE tag_id ");
    sql += inBoundList() + QStringLiteral(
        "\n"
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
    SqlArgs args{boundList(ids), static_cast<qint64>(ids.size())};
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
