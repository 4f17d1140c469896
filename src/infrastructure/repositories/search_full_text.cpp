/*
 * Finds prompts, tasks and snippets for a typed query. A dialog search goes to the regex search
 * when regex mode is on or the text cannot be matched by tokens; otherwise the full-text table
 * supplies ranked prompts, and hits on tasks alone are appended after them. Where the connection
 * has a kept index of visible tasks, visibility is decided in memory; without one, SQL joins and
 * conditions do that work. Exact-case searches use full text just to narrow the candidates and
 * then match every candidate again with case. Snippets follow the same split, with a capped number
 * of results and no regex mode.
 */
#include "infrastructure/repositories/search_repository.h"

#include "core/utils/text_normalizer.h"
#include "core/workspace_search_matcher.h"
#include "infrastructure/database/app_database_tables.h"
#include "infrastructure/database/sql_statement.h"
#include "infrastructure/repositories/search_repository_internal.h"

#include <QtCore/QSet>

namespace corvane {

using namespace search_internal;

namespace {

// Shared by the full-text, literal and exact-case snippet searches, so switching modes does not
// change how many results can appear.
constexpr int kSnippetResultLimit = 16;
// Bounds the literal search, which has no index to lean on: a match in a snippet older than the 64
// most recently updated ones is not found.
constexpr int kLiteralSnippetScanRows = 64;

// ----- task-level hits ----------------------------------------------------------

RankedMatch indexedTaskMatch(const IndexedTask& task, const FieldSearchMatch& match)
{
    // The empty prompt id marks a hit on the task itself. The field index, match position and
    // update time travel along for rankedResults to order by.
    return RankedMatch{DialogSearchResult{std::nullopt, task.id, task.displayTitle, task.status, task.projectName,
                                          match.preview},
                       match.fieldIndex, match.matchStart, task.updatedAt};
}

// The task-level hits from the kept index of visible tasks: only the tasks
// holding every token are looked at, and only they are checked for prompts.
std::vector<DialogSearchResult> indexedTaskHits(SqlConnection& connection, const VisibleTaskIndex& index,
                                                const QList<WorkspaceSearchChunk>& chunks, bool caseSensitive,
                                                bool wholeWord, const std::optional<QString>& projectId,
                                                TaskCandidates kind, const QSet<QString>& excludedIds)
{
    // Doubles as the switch for which fields are searched and, further down, for which tasks are
    // kept: tasks without visible prompts are matched in title, notes and project name, the others
    // in the title alone.
    const bool allFields = kind == TaskCandidates::withoutVisibleDialogs;
    std::vector<int> candidates = index.candidates(chunks, caseSensitive, allFields, projectId);
    // Candidates are positions in index.tasks, not ids. Dropping the excluded ones now spares them
    // the field matching and the prompt lookup.
    if (!excludedIds.isEmpty()) {
        std::erase_if(candidates,
                      [&](int i) { return excludedIds.contains(index.tasks[static_cast<size_t>(i)].id); });
    }
    // The fields are matched in memory first; only the tasks that match are
    // asked whether they still have a visible prompt.
    std::vector<std::pair<int, FieldSearchMatch>> matched;
    for (const int i : candidates) {
        const IndexedTask& task = index.tasks[static_cast<size_t>(i)];
        // The raw title is matched, not the display title, so a title made up for display cannot
        // produce a hit. Keep the field order in step with the SQL variants below, since the field
        // index of a match goes into its ranking.
        std::vector<SearchableField> fields = {{WorkspaceSearchableField::of(task.rawTitle), kTaskLabel}};
        if (allFields) {
            fields.push_back({WorkspaceSearchableField::of(task.notes), kTaskNotesLabel});
            fields.push_back({WorkspaceSearchableField::of(task.projectName), kProjectLabel});
        }
        if (std::optional<FieldSearchMatch> match = findChunkFieldMatch(fields, chunks, caseSensitive, wholeWord)) {
            matched.emplace_back(i, std::move(*match));
        }
    }
    std::vector<int> matchedTasks;
    matchedTasks.reserve(matched.size());
    for (const auto& entry : matched) {
        matchedTasks.push_back(entry.first);
    }
    // Asked once for all matched tasks together instead of once per task inside the loop.
    const QSet<QString> withDialogs = tasksWithVisibleDialogs(connection, index, matchedTasks);
    std::vector<RankedMatch> matches;
    for (const auto& [i, match] : matched) {
        const IndexedTask& task = index.tasks[static_cast<size_t>(i)];
        // One comparison covers both kinds. With allFields false a task stays if it has visible
        // prompts (true != false); with allFields true it stays if it has none (false != true).
        if (withDialogs.contains(task.id) != allFields) {
            matches.push_back(indexedTaskMatch(task, match));
        }
    }
    return rankedResults(std::move(matches));
}

// Tasks with visible dialogs but no dialog hit, whose title holds every chunk.
std::vector<DialogSearchResult> searchDialogConversationTitlesByChunks(SqlConnection& connection,
                                                                       const VisibleTaskIndex* index,
                                                                       const QList<WorkspaceSearchChunk>& chunks,
                                                                       bool caseSensitive,
                                                                       const QSet<QString>& excludedIds,
                                                                       const std::optional<QString>& projectId,
                                                                       bool wholeWord)
{
    // The index and the SQL path below must pick the same tasks. The index pointer may be null,
    // which is what selects the SQL path.
    if (index) {
        return indexedTaskHits(connection, *index, chunks, caseSensitive, wholeWord, projectId,
                               TaskCandidates::withVisibleDialogs, excludedIds);
    }
    std::vector<RankedMatch> matches;
    forEachConversationCandidate(
        connection, TaskCandidates::withVisibleDialogs, projectId, QStringList(excludedIds.begin(), excludedIds.end()),
        [&](const SqlRow& row) {
            const std::vector<SearchableField> fields = {
                {WorkspaceSearchableField::of(row.text(QStringLiteral("conversation_title_raw"))), kTaskLabel}};
            // The chunks are also handed to the candidate query, but the decision is made here,
            // where the whole-word rule is applied to the raw title.
            if (const auto match = findChunkFieldMatch(fields, chunks, caseSensitive, wholeWord)) {
                matches.push_back(taskLevelMatch(row, *match));
            }
        },
        &chunks, caseSensitive);
    return rankedResults(std::move(matches));
}

// Tasks without any visible dialog, matched in title, notes and project name.
std::vector<DialogSearchResult> searchConversationOnlyByChunks(SqlConnection& connection,
                                                               const VisibleTaskIndex* index,
                                                               const QList<WorkspaceSearchChunk>& chunks,
                                                               bool caseSensitive,
                                                               const std::optional<QString>& projectId, bool wholeWord)
{
    // The empty exclusion set relies on tasks with a prompt hit having a visible prompt, which
    // already puts them outside this kind.
    if (index) {
        return indexedTaskHits(connection, *index, chunks, caseSensitive, wholeWord, projectId,
                               TaskCandidates::withoutVisibleDialogs, {});
    }
    std::vector<RankedMatch> matches;
    forEachConversationCandidate(
        connection, TaskCandidates::withoutVisibleDialogs, projectId, {},
        [&](const SqlRow& row) {
            // The same three fields in the same order as in indexedTaskHits, so that a hit gets
            // the same field index and label on either path.
            const std::vector<SearchableField> fields = {
                {WorkspaceSearchableField::of(row.text(QStringLiteral("conversation_title_raw"))), kTaskLabel},
                {WorkspaceSearchableField::of(row.text(QStringLiteral("task_notes"))), kTaskNotesLabel},
                {WorkspaceSearchableField::of(row.text(QStringLiteral("project_name"))), kProjectLabel}};
            if (const auto match = findChunkFieldMatch(fields, chunks, caseSensitive, wholeWord)) {
                matches.push_back(taskLevelMatch(row, *match));
            }
        },
        &chunks, caseSensitive);
    return rankedResults(std::move(matches));
}

// ----- dialog hits by full text -------------------------------------------------

// The task of a full-text row (dialog id, index row's task id, prompt's task
// id, ...) when the prompt, its task and its project are visible and in the
// project if given; else nullptr.
const IndexedTask* visibleFullTextRowTask(const VisibleTaskIndex& index, const SqlStatement& rows,
                                          const std::optional<QString>& projectId)
{
    // Columns are read by position, so the first three columns of indexedFullTextStatement must
    // keep their order. Comparing raw bytes avoids building a QString for rows that are dropped.
    const std::string_view taskId = bytesOf(rows.textBytes(1));
    const auto task = index.byId.find(taskId);
    // The index holds visible tasks, so a missing id means the task or its project is hidden, and
    // the row is skipped.
    if (task == index.byId.end()) {
        return nullptr;
    }
    const IndexedTask& found = index.tasks[static_cast<size_t>(task->second)];
    if (projectId && found.projectId != *projectId) {
        return nullptr;
    }
    if (index.pendingDeleteDialogIds.contains(bytesOf(rows.textBytes(0)))) {
        return nullptr;
    }
    // The prompt's own task, should the index row name another.
    const std::string_view dialogTask = bytesOf(rows.textBytes(2));
    // Equal ids need no second lookup, as the task was just found among the visible ones. Should
    // the index row name task A while the prompt belongs to task B, a pending delete of B hides
    // the prompt even though A is visible.
    if (dialogTask != taskId && index.pendingDeleteTaskIds.contains(dialogTask)) {
        return nullptr;
    }
    return &found;
}

// The full-text rows joined to their prompts only, best first; columns: prompt
// id, the index row's task id, the prompt's task id, `fourth`, rank.
QString indexedFullTextStatement(const QString& fourth)
{
    // The fourth column is spliced into the SQL as text, so it has to be a fixed expression from
    // the code and never user input; the search expression itself is bound. FTS5 gives better
    // matches a smaller bm25 value, which is why ascending order puts the best first.
    return QStringLiteral("SELECT f.dialog_id,\n"
                          "f.conversation_id,\n"
                          "d.conversation_id,\n")
           + fourth
           + QStringLiteral(",\n"
                            "bm25(dialog_fts, 4.0, 1.5, 1.0, 0.6) AS rank\n"
                            "FROM dialog_fts f\n"
                            "JOIN dialogs d ON d.id = f.dialog_id\n"
                            "WHERE dialog_fts MATCH ?\n"
                            "ORDER BY rank\n");
}

// The full-text statement joined to the prompts alone; whether the prompt,
// its task and its project are visible comes from the kept index. The same
// rows in the same order as the statement joining tasks and projects.
std::vector<DialogSearchResult> searchDialogsByFtsIndexed(SqlConnection& connection, const VisibleTaskIndex& index,
                                                          const QString& expression,
                                                          const std::optional<QString>& projectId)
{
    // Built on the first call and reused, which works because the project filter is applied to the
    // rows and never becomes part of the text.
    static const QString sql =
        indexedFullTextStatement(QStringLiteral("snippet(dialog_fts, 2, '<mark>', '</mark>', ' \u2026 ', 18)"));
    SqlStatement rows(connection, sql, {expression});
    std::vector<DialogSearchResult> results;
    // The statement has no LIMIT because hidden prompts and other projects are filtered out here:
    // a limit in SQL would count those rows too and could cut off visible hits.
    while (rows.step()) {
        if (const IndexedTask* task = visibleFullTextRowTask(index, rows, projectId)) {
            results.push_back(DialogSearchResult{rows.text(0), task->id, task->displayTitle, task->status,
                                                 task->projectName, rows.text(3)});
        }
    }
    return results;
}

// The same candidates for the exact-case search, all in one statement,
// matched again with case against the body, title, tags and project name.
std::vector<DialogSearchResult> searchDialogsCaseSensitiveIndexed(SqlConnection& connection,
                                                                  const VisibleTaskIndex& index,
                                                                  const QList<WorkspaceSearchChunk>& chunks,
                                                                  const QString& expression,
                                                                  const std::optional<QString>& projectId,
                                                                  bool wholeWord)
{
    // Held for the whole loop, because the tag lookups below refer into this object.
    const std::shared_ptr<const DialogTagTexts> tagTexts = DialogTagTexts::orBuild(connection);
    static const QString sql = indexedFullTextStatement(QStringLiteral("d.draft_text"));
    SqlStatement rows(connection, sql, {expression});
    std::vector<DialogSearchResult> results;
    while (rows.step()) {
        const IndexedTask* task = visibleFullTextRowTask(index, rows, projectId);
        if (!task) {
            continue;
        }
        // A prompt without an entry has no tags and is matched with an empty tag text, not
        // skipped.
        const auto tags = tagTexts->byDialog.find(bytesOf(rows.textBytes(0)));
        const std::vector<SearchableField> fields = {
            {WorkspaceSearchableField::of(rows.text(3)), QString()},
            {WorkspaceSearchableField::of(task->rawTitle), kTaskLabel},
            {WorkspaceSearchableField::of(tags == tagTexts->byDialog.end() ? QString() : tags->second), kTagsLabel},
            {WorkspaceSearchableField::of(task->projectName), kProjectLabel}};
        // The MATCH expression only narrows the candidates; this check, with case sensitivity
        // fixed to true, decides. A row that fails is dropped, and the rest keep their full-text
        // rank order. The preview comes from the matched field, not from the snippet function.
        if (const std::optional<FieldSearchMatch> match = findChunkFieldMatch(fields, chunks, true, wholeWord)) {
            results.push_back(DialogSearchResult{rows.text(0), task->id, task->displayTitle, task->status,
                                                 task->projectName, match->preview});
        }
    }
    return results;
}

std::vector<DialogSearchResult> searchDialogsByFts(SqlConnection& connection, const QString& query,
                                                   const std::optional<QString>& projectId, bool wholeWord)
{
    const QString normalized = TextNormalizer::normalizeComparableText(query);
    if (normalized.isEmpty()) {
        return {};
    }
    // Without an index the statement below joins tasks and projects itself. Both paths have to
    // return the same prompts in the same order.
    if (const auto index = VisibleTaskIndex::of(connection)) {
        return searchDialogsByFtsIndexed(connection, *index, ftsQuery(normalized, wholeWord), projectId);
    }
    // Just the column list: appendFullTextDialogMatch adds the rest up to the ordering, along with
    // its arguments. An empty or NULL title is shown as 'Untitled task' and a missing status as
    // 'OPEN'.
    QString sql = QStringLiteral(
        "SELECT f.dialog_id,\n"
        "f.conversation_id,\n"
        "COALESCE(NULLIF(c.title, ''), 'Untitled task') AS conversation_title,\n"
        "COALESCE(c.status, 'OPEN') AS status,\n"
        "p.name AS project_name,\n"
        "snippet(dialog_fts, 2, '<mark>', '</mark>', ' \u2026 ', 18) AS preview,\n"
        "bm25(dialog_fts, 4.0, 1.5, 1.0, 0.6) AS rank\n");
    SqlArgs args;
    appendFullTextDialogMatch(sql, args, ftsQuery(normalized, wholeWord), projectId);
    sql += QStringLiteral("ORDER BY rank\n");
    std::vector<DialogSearchResult> results;
    connection.forEachRow(sql, args, [&](const SqlRow& row) {
        results.push_back(dialogResult(row, QStringLiteral("conversation_title"), row.text(QStringLiteral("preview"))));
    });
    return results;
}

// ----- dialog hits with exact case ------------------------------------------------

std::vector<SqlRow> selectDialogCaseSensitiveCandidates(SqlConnection& connection, const QString& expression,
                                                        const std::optional<QString>& projectId, qint64 offset)
{
    // The title is selected twice on purpose. The raw one is matched and the display one is shown;
    // matching the display title would let a search for "Untitled" hit every task without a title.
    QString sql = QStringLiteral(
        "SELECT f.dialog_id,\n"
        "f.conversation_id,\n"
        "COALESCE(c.title, '') AS conversation_title_raw,\n"
        "COALESCE(NULLIF(c.title, ''), 'Untitled task') AS conversation_title_display,\n"
        "COALESCE(c.status, 'OPEN') AS status,\n"
        "p.name AS project_name,\n");
    sql += kTagsColumn;
    sql += QStringLiteral(
        "COALESCE(d.draft_text, '') AS body,\n"
        "bm25(dialog_fts, 4.0, 1.5, 1.0, 0.6) AS rank\n");
    SqlArgs args;
    appendFullTextDialogMatch(sql, args, expression, projectId);
    sql += QStringLiteral("ORDER BY rank\nLIMIT ? OFFSET ?\n");
    // LIMIT and OFFSET are the last placeholders in the text, so their values must be added after
    // those of the match condition, in this order.
    args.emplace_back(qint64{SearchRepository::candidatePageSize});
    args.emplace_back(offset);
    return connection.select(sql, args);
}

std::vector<DialogSearchResult> searchDialogsCaseSensitive(SqlConnection& connection, const QString& query,
                                                           const std::optional<QString>& projectId, bool wholeWord)
{
    const QList<WorkspaceSearchChunk> chunks = WorkspaceSearchMatcher::searchChunks(query);
    if (chunks.isEmpty()) {
        return {};
    }
    const QString expression = ftsQuery(query, wholeWord);
    if (const auto index = VisibleTaskIndex::of(connection)) {
        return searchDialogsCaseSensitiveIndexed(connection, *index, chunks, expression, projectId, wholeWord);
    }
    std::vector<DialogSearchResult> results;
    // Reads the candidates page by page, since it is unknown beforehand how many survive the case
    // check. There is no cap on the hits: the loop runs until the candidates are used up.
    for (qint64 offset = 0;;) {
        const std::vector<SqlRow> page = selectDialogCaseSensitiveCandidates(connection, expression, projectId, offset);
        for (const SqlRow& row : page) {
            const std::vector<SearchableField> fields = {
                {WorkspaceSearchableField::of(row.text(QStringLiteral("body"))), QString()},
                {WorkspaceSearchableField::of(row.text(QStringLiteral("conversation_title_raw"))), kTaskLabel},
                {WorkspaceSearchableField::of(row.text(QStringLiteral("tags"))), kTagsLabel},
                {WorkspaceSearchableField::of(row.text(QStringLiteral("project_name"))), kProjectLabel}};
            if (const std::optional<FieldSearchMatch> match = findChunkFieldMatch(fields, chunks, true, wholeWord)) {
                results.push_back(dialogResult(row, QStringLiteral("conversation_title_display"), match->preview));
            }
        }
        // A page that is not full is the last one. With pages of 100 and 250 candidates, the third
        // page holds 50 and ends the loop; with exactly 200, a third and empty page does.
        if (static_cast<qsizetype>(page.size()) < SearchRepository::candidatePageSize) {
            break;
        }
        // Counts rows read, not hits kept; advancing by hits would read the same candidates again.
        offset += static_cast<qint64>(page.size());
    }
    return results;
}

// ----- snippets ---------------------------------------------------------------------

std::vector<SnippetSearchResult> searchSnippetsByFts(SqlConnection& connection, const QString& query, bool wholeWord)
{
    const QString normalized = TextNormalizer::normalizeComparableText(query);
    if (normalized.isEmpty()) {
        return {};
    }
    std::vector<SnippetSearchResult> results;
    // The limit can sit in the SQL here because no row is filtered out afterwards, unlike in the
    // exact-case search.
    const std::vector<SqlRow> rows = connection.select(
        QStringLiteral("SELECT f.snippet_id,\n"
                       "s.title,\n"
                       "snippet(snippet_fts, 2, '<mark>', '</mark>', ' \u2026 ', 18) AS preview,\n"
                       "bm25(snippet_fts, 3.0, 1.2) AS rank\n"
                       "FROM snippet_fts f\n"
                       "JOIN snippets s ON s.id = f.snippet_id\n"
                       "WHERE snippet_fts MATCH ?\n"
                       "ORDER BY rank\n"
                       "LIMIT ?\n"),
        {ftsQuery(normalized, wholeWord), qint64{kSnippetResultLimit}});
    for (const SqlRow& row : rows) {
        results.push_back({row.text(QStringLiteral("snippet_id")), row.text(QStringLiteral("title")),
                           row.text(QStringLiteral("preview"))});
    }
    return results;
}

std::vector<SnippetSearchResult> searchSnippetsByLiteral(SqlConnection& connection, const QString& query,
                                                         bool caseSensitive)
{
    // Newest first, so both the scan bound and the result cap favour recently changed snippets.
    // Results stay in that order; there is no relevance ranking here.
    const std::vector<Snippet> snippets = connection.selectRows<Snippet>(
        QStringLiteral("SELECT * FROM snippets WHERE archived_at IS NULL ORDER BY updated_at DESC LIMIT ?"),
        {qint64{kLiteralSnippetScanRows}});
    std::vector<SnippetSearchResult> results;
    for (const Snippet& snippet : snippets) {
        QString preview;
        // The title is tried first and the content only if the title has no match, so a snippet
        // appears once at most. A title preview carries the label to tell it from a content
        // excerpt.
        if (const qsizetype inTitle = WorkspaceSearchMatcher::indexOfText(snippet.title, query, caseSensitive);
            inTitle >= 0) {
            // A literal match is as long as the query, so its end is start plus query size: "++"
            // found at 1 in "C++" covers 1 up to 3.
            preview = kTitleLabel + QStringLiteral(": ")
                      + excerptPreview(snippet.title, inTitle, inTitle + query.size(), 20, 36);
        } else if (const qsizetype inContent = WorkspaceSearchMatcher::indexOfText(snippet.content, query, caseSensitive);
                   inContent >= 0) {
            preview = excerptPreview(snippet.content, inContent, inContent + query.size());
        } else {
            continue;
        }
        results.push_back({snippet.id, snippet.title, preview});
        if (static_cast<int>(results.size()) == kSnippetResultLimit) {
            break;
        }
    }
    return results;
}

std::vector<SnippetSearchResult> searchSnippetsCaseSensitive(SqlConnection& connection, const QString& query,
                                                             bool wholeWord)
{
    const QList<WorkspaceSearchChunk> chunks = WorkspaceSearchMatcher::searchChunks(query);
    if (chunks.isEmpty()) {
        return {};
    }
    const QString expression = ftsQuery(query, wholeWord);
    std::vector<SnippetSearchResult> results;
    // Fetches further pages until enough snippets pass the case check or the candidates run out.
    // Limiting the SQL to 16 rows would return too few whenever some of them differ in case.
    for (qint64 offset = 0; static_cast<int>(results.size()) < kSnippetResultLimit;) {
        const std::vector<SqlRow> page =
            connection.select(QStringLiteral("SELECT f.snippet_id,\n"
                                             "s.title,\n"
                                             "COALESCE(s.content, '') AS content,\n"
                                             "bm25(snippet_fts, 3.0, 1.2) AS rank\n"
                                             "FROM snippet_fts f\n"
                                             "JOIN snippets s ON s.id = f.snippet_id\n"
                                             "WHERE snippet_fts MATCH ?\n"
                                             "ORDER BY rank\n"
                                             "LIMIT ? OFFSET ?\n"),
                              {expression, qint64{SearchRepository::candidatePageSize}, offset});
        for (const SqlRow& row : page) {
            const QString title = row.text(QStringLiteral("title"));
            const QString content = row.text(QStringLiteral("content"));
            const std::vector<SearchableField> fields = {{WorkspaceSearchableField::of(content), QString()},
                                                         {WorkspaceSearchableField::of(title), QString()}};
            const std::optional<FieldSearchMatch> match = [&]() -> std::optional<FieldSearchMatch> {
                // All chunks are checked against both fields first. A range found in one field
                // alone does not prove that the whole query matches.
                if (!WorkspaceSearchMatcher::matchesAllChunks(plainFields(fields), chunks, true, wholeWord)) {
                    return std::nullopt;
                }
                // Content comes before the title in the list, so the preview shows the content
                // when both have a match.
                for (const SearchableField& f : fields) {
                    if (const auto range = WorkspaceSearchMatcher::findBestFieldMatch(f.field, chunks, true, wholeWord)) {
                        // Told apart by text, not by position: a snippet whose content equals its
                        // title gets the title form of the excerpt. The field index of 0 has no
                        // effect, as only the preview is read below.
                        const bool isTitle = f.field.text == title;
                        return FieldSearchMatch{0, range->start,
                                                isTitle ? excerptPreview(f.field.text, range->start, range->end, 20, 36)
                                                        : excerptPreview(f.field.text, range->start, range->end)};
                    }
                }
                return std::nullopt;
            }();
            if (match) {
                results.push_back({row.text(QStringLiteral("snippet_id")), title, match->preview});
                // Returns from within the page, leaving both loops, so the cap holds exactly even
                // if the page has more matches.
                if (static_cast<int>(results.size()) == kSnippetResultLimit) {
                    return results;
                }
            }
        }
        if (static_cast<qsizetype>(page.size()) < SearchRepository::candidatePageSize) {
            break;
        }
        offset += static_cast<qint64>(page.size());
    }
    return results;
}

}  // namespace

// ----- searches ------------------------------------------------------------------------

std::vector<DialogSearchResult> SearchRepository::searchDialogs(SqlConnection& connection, const QString& query,
                                                                const SearchModes& modes,
                                                                const std::optional<QString>& projectId)
{
    // The pattern is compiled as typed, before any normalization, which could change its meaning.
    // The whole-word mode plays no part on this path, and no task-level hits are added here.
    if (modes.regex) {
        return searchDialogsByRegex(connection, UserRegex::compile(query, modes.caseSensitive), projectId);
    }
    const bool caseSensitive = modes.caseSensitive;
    const bool wholeWord = modes.wholeWord;
    const QString normalized = TextNormalizer::normalizeComparableText(query);
    if (normalized.isEmpty() || WorkspaceSearchMatcher::hasQuotedTokenQuery(normalized)) {
        return {};
    }
    // Text that cannot be searched by tokens is escaped and run as a regex, so its special
    // characters stand for themselves: "a.b" matches the dot and not just any character.
    if (!WorkspaceSearchMatcher::usesTokenMatching(normalized)) {
        return searchDialogsByRegex(connection, UserRegex::compile(UserRegex::escape(normalized), caseSensitive),
                                    projectId);
    }
    std::vector<DialogSearchResult> results = caseSensitive
                                                  ? searchDialogsCaseSensitive(connection, normalized, projectId, wholeWord)
                                                  : searchDialogsByFts(connection, normalized, projectId, wholeWord);
    const QList<WorkspaceSearchChunk> chunks = WorkspaceSearchMatcher::searchChunks(normalized);
    if (chunks.isEmpty()) {
        return results;
    }
    // Tasks already represented by a prompt hit are left out of the title search, so a task is not
    // listed again for its title.
    QSet<QString> hitTasks;
    for (const DialogSearchResult& hit : results) {
        hitTasks.insert(hit.conversationId);
    }
    // Fetched once for both task-level searches and held here while they use the bare pointer. It
    // may be null, in which case both take their SQL path.
    const std::shared_ptr<const VisibleTaskIndex> index = VisibleTaskIndex::of(connection);
    // Appended after the prompt hits, and the tasks without prompts after these. Each group is
    // ranked by itself, so the order of these steps is the order of the result.
    for (auto& hit : searchDialogConversationTitlesByChunks(connection, index.get(), chunks, caseSensitive, hitTasks,
                                                            projectId, wholeWord)) {
        results.push_back(std::move(hit));
    }
    for (auto& hit : searchConversationOnlyByChunks(connection, index.get(), chunks, caseSensitive, projectId,
                                                    wholeWord)) {
        results.push_back(std::move(hit));
    }
    return results;
}

std::vector<SnippetSearchResult> SearchRepository::searchSnippets(SqlConnection& connection, const QString& query,
                                                                  const SearchModes& modes)
{
    // Regex mode has no snippet search, so the result is empty and no error is raised.
    if (modes.regex) {
        return {};
    }
    const bool caseSensitive = modes.caseSensitive;
    const bool wholeWord = modes.wholeWord;
    const QString normalized = TextNormalizer::normalizeComparableText(query);
    if (normalized.isEmpty() || WorkspaceSearchMatcher::hasQuotedTokenQuery(normalized)) {
        return {};
    }
    // The counterpart of the escaped regex in searchDialogs. The whole-word mode is not passed on,
    // so a literal hit may lie inside a longer word.
    if (!WorkspaceSearchMatcher::usesTokenMatching(normalized)) {
        return searchSnippetsByLiteral(connection, normalized, caseSensitive);
    }
    return caseSensitive ? searchSnippetsCaseSensitive(connection, normalized, wholeWord)
                         : searchSnippetsByFts(connection, normalized, wholeWord);
}

}  // namespace corvane
