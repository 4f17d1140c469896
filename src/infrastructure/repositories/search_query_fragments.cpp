#include "infrastructure/repositories/search_repository_internal.h"

#include "core/workspace_search_matcher.h"
#include "infrastructure/repositories/query_helpers.h"

#include <QtCore/QSet>

#include <algorithm>

namespace corvane::search_internal {

namespace {

// The task fields the chunks are matched in: the title, and for tasks
// without visible dialogs also the notes and the project name.
const QString kTitleColumn = QStringLiteral("c.title");
const QString kNotesColumn = QStringLiteral("c.task_notes");
// The project name through an uncorrelated list of projects, evaluated once,
// so that the condition is decided on the task row before any sub-select.
const QString kProjectNameColumn = QStringLiteral("pf.name");

bool isAscii(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// "column holds token", for a token already lowered when without case.
// SQLite's lower() folds ASCII only; the only other characters whose simple
// case folding is ASCII are U+212A KELVIN SIGN (to "k") and U+017F LONG S (to
// "s"), so for a token with such a letter a value holding that sign is kept.
QString containsTokenCondition(const QString& column, const QString& token, bool caseSensitive)
{
    if (caseSensitive) {
        return QStringLiteral("instr(") + column + QStringLiteral(", ?) > 0");
    }
    QString condition = QStringLiteral("instr(lower(") + column + QStringLiteral("), ?) > 0");
    if (token.contains(QLatin1Char('k'))) {
        condition += QStringLiteral(" OR instr(") + column + QStringLiteral(", char(8490)) > 0");
    }
    if (token.contains(QLatin1Char('s'))) {
        condition += QStringLiteral(" OR instr(") + column + QStringLiteral(", char(383)) > 0");
    }
    return condition;
}

// A cheap condition that every task matching all chunks meets: each token of
// each chunk occurs in one of the columns (a chunk's tokens match whole or as
// a prefix of consecutive field tokens, so each is a substring of the field).
// Tokens it cannot test this way (non-ASCII ones without case) are skipped;
// so are tokenless chunks. It only spares the matcher and the sub-selects
// rows that cannot match.
void appendTokenPrefilter(QString& sql, SqlArgs& args, const QList<WorkspaceSearchChunk>& chunks,
                          bool caseSensitive, bool withNotesAndProject)
{
    QSet<QString> seen;
    for (const WorkspaceSearchChunk& chunk : chunks) {
        for (const QString& token : chunk.tokens) {
            if ((!caseSensitive && !isAscii(token)) || seen.contains(token)) {
                continue;
            }
            seen.insert(token);
            const QString needle = caseSensitive ? token : token.toLower();
            sql += QStringLiteral("AND (") + containsTokenCondition(kTitleColumn, needle, caseSensitive);
            args.emplace_back(needle);
            if (withNotesAndProject) {
                sql += QStringLiteral(" OR ") + containsTokenCondition(kNotesColumn, needle, caseSensitive);
                args.emplace_back(needle);
                sql += QStringLiteral(" OR c.project_id IN (SELECT pf.id FROM projects pf WHERE ")
                       + containsTokenCondition(kProjectNameColumn, needle, caseSensitive) + QStringLiteral(")");
                args.emplace_back(needle);
            }
            sql += QStringLiteral(")\n");
        }
    }
}

}  // namespace

// ----- query pieces -----------------------------------------------------------

// The pending-delete exclusions of a dialog d of a conversation c, after a
// WHERE clause that names both.
void appendVisibleDialogSearchFilter(QString& sql)
{
    query_helpers::appendDialogPendingDeleteExclusions(sql, QStringLiteral("d.conversation_id"), QString(), QString());
}

void appendProjectFilter(QString& sql, SqlArgs& args, const std::optional<QString>& projectId)
{
    if (projectId) {
        sql += QStringLiteral("AND c.project_id = ?\n");
        args.emplace_back(*projectId);
    }
}

// The sources and conditions of the full-text prompt statements: the index
// rows matching the expression, of visible prompts, in the project if given.
void appendFullTextDialogMatch(QString& sql, SqlArgs& args, const QString& expression,
                               const std::optional<QString>& projectId)
{
    sql += QStringLiteral(
        "FROM dialog_fts f\n"
        "JOIN dialogs d ON d.id = f.dialog_id\n"
        "JOIN conversations c ON c.id = f.conversation_id\n"
        "JOIN projects p ON p.id = c.project_id\n"
        "WHERE dialog_fts MATCH ?\n"
        "AND c.archived_at IS NULL\n");
    args.emplace_back(expression);
    appendVisibleDialogSearchFilter(sql);
    appendProjectFilter(sql, args, projectId);
}

// Only quoted tokens of letters, numbers and underscores: no user text can
// become full-text query syntax.
QString ftsQuery(const QString& query, bool wholeWord)
{
    QStringList terms;
    for (const WorkspaceSearchTokenSpan& token : WorkspaceSearchMatcher::tokenize(query)) {
        terms << QLatin1Char('"') + token.text + QLatin1Char('"') + (wholeWord ? QString() : QStringLiteral("*"));
    }
    return terms.isEmpty() ? QStringLiteral("\"\"") : terms.join(QLatin1Char(' '));
}

DialogSearchResult dialogResult(const SqlRow& row, const QString& titleColumn, const QString& preview)
{
    return DialogSearchResult{row.text(QStringLiteral("dialog_id")), row.text(QStringLiteral("conversation_id")),
                              row.text(titleColumn),                 row.text(QStringLiteral("status")),
                              row.text(QStringLiteral("project_name")), preview};
}

// ----- task-level hits ----------------------------------------------------------

void forEachConversationCandidate(SqlConnection& connection, TaskCandidates kind,
                                  const std::optional<QString>& projectId, const QStringList& excludedIds,
                                  const std::function<void(const SqlRow&)>& fn,
                                  const QList<WorkspaceSearchChunk>* prefilterChunks, bool caseSensitive)
{
    QString sql = QStringLiteral(
        "SELECT c.id AS conversation_id,\n"
        "COALESCE(c.title, '') AS conversation_title_raw,\n"
        "COALESCE(NULLIF(c.title, ''), 'Untitled task') AS conversation_title_display,\n");
    if (kind == TaskCandidates::withoutVisibleDialogs) {
        sql += QStringLiteral("COALESCE(c.task_notes, '') AS task_notes,\n");
    }
    sql += QStringLiteral(
        "COALESCE(c.status, 'OPEN') AS status,\n"
        "p.name AS project_name,\n"
        "c.updated_at AS updated_at\n"
        "FROM conversations c\n"
        "JOIN projects p ON p.id = c.project_id\n"
        "WHERE c.archived_at IS NULL\n");
    SqlArgs args;
    // The cheap conditions come first: SQLite tests the terms of one table in
    // the order written, and the sub-selects below cost far more per task.
    if (prefilterChunks) {
        appendTokenPrefilter(sql, args, *prefilterChunks, caseSensitive,
                             kind == TaskCandidates::withoutVisibleDialogs);
    }
    appendProjectFilter(sql, args, projectId);
    query_helpers::appendPendingDeleteExclusion(sql, QStringLiteral("cm"), QStringLiteral("conversation"),
                                                QStringLiteral("c.id"), QString(), QString());
    query_helpers::appendPendingDeleteExclusion(sql, QStringLiteral("pm"), QStringLiteral("project"),
                                                QStringLiteral("c.project_id"), QString(), QString());
    sql += kind == TaskCandidates::withVisibleDialogs ? QStringLiteral("AND EXISTS (\n")
                                                      : QStringLiteral("AND NOT EXISTS (\n");
    sql += QStringLiteral(
        "SELECT 1\n"
        "FROM dialogs d\n"
        "WHERE d.conversation_id = c.id\n");
    query_helpers::appendPendingDeleteExclusion(sql, QStringLiteral("dm"), QStringLiteral("dialog"),
                                                QStringLiteral("d.id"), QString(), QString());
    sql += QStringLiteral(")\n");
    if (!excludedIds.isEmpty()) {
        sql += QStringLiteral("AND c.id NOT ") + inBoundList() + QLatin1Char('\n');
        args.push_back(boundList(excludedIds));
    }
    connection.forEachRow(sql, args, fn);
}

RankedMatch taskLevelMatch(const SqlRow& row, const FieldSearchMatch& match)
{
    return RankedMatch{DialogSearchResult{std::nullopt, row.text(QStringLiteral("conversation_id")),
                                          row.text(QStringLiteral("conversation_title_display")),
                                          row.text(QStringLiteral("status")), row.text(QStringLiteral("project_name")),
                                          match.preview},
                       match.fieldIndex, match.matchStart, row.integer(QStringLiteral("updated_at"))};
}

}  // namespace corvane::search_internal
