#include "infrastructure/repositories/search_repository.h"

#include "core/utils/text_normalizer.h"
#include "core/workspace_search_matcher.h"
#include "infrastructure/database/app_database_tables.h"
#include "infrastructure/repositories/search_repository_internal.h"

#include <QtCore/QSet>

namespace corvane {

using namespace search_internal;

namespace {

constexpr int kSnippetResultLimit = 16;
constexpr int kLiteralSnippetScanRows = 64;

// ----- task-level hits ----------------------------------------------------------

// Tasks with visible dialogs but no dialog hit, whose title holds every chunk.
std::vector<DialogSearchResult> searchDialogConversationTitlesByChunks(SqlConnection& connection,
                                                                       const QString& query, bool caseSensitive,
                                                                       const QStringList& excludedIds,
                                                                       const std::optional<QString>& projectId,
                                                                       bool wholeWord)
{
    const QList<WorkspaceSearchChunk> chunks = WorkspaceSearchMatcher::searchChunks(query);
    if (chunks.isEmpty()) {
        return {};
    }
    std::vector<RankedMatch> matches;
    forEachConversationCandidate(
        connection, TaskCandidates::withVisibleDialogs, projectId, excludedIds,
        [&](const SqlRow& row) {
            const std::vector<SearchableField> fields = {
                {WorkspaceSearchableField::of(row.text(QStringLiteral("conversation_title_raw"))), kTaskLabel}};
            if (const auto match = findChunkFieldMatch(fields, chunks, caseSensitive, wholeWord)) {
                matches.push_back(taskLevelMatch(row, *match));
            }
        },
        &chunks, caseSensitive);
    return rankedResults(std::move(matches));
}

// Tasks without any visible dialog, matched in title, notes and project name.
std::vector<DialogSearchResult> searchConversationOnlyByChunks(SqlConnection& connection, const QString& query,
                                                               bool caseSensitive,
                                                               const std::optional<QString>& projectId, bool wholeWord)
{
    const QList<WorkspaceSearchChunk> chunks = WorkspaceSearchMatcher::searchChunks(query);
    if (chunks.isEmpty()) {
        return {};
    }
    std::vector<RankedMatch> matches;
    forEachConversationCandidate(
        connection, TaskCandidates::withoutVisibleDialogs, projectId, {},
        [&](const SqlRow& row) {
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

std::vector<DialogSearchResult> searchDialogsByFts(SqlConnection& connection, const QString& query,
                                                   const std::optional<QString>& projectId, bool wholeWord)
{
    const QString normalized = TextNormalizer::normalizeComparableText(query);
    if (normalized.isEmpty()) {
        return {};
    }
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
    std::vector<DialogSearchResult> results;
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
        if (static_cast<qsizetype>(page.size()) < SearchRepository::candidatePageSize) {
            break;
        }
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
    const std::vector<Snippet> snippets = connection.selectRows<Snippet>(
        QStringLiteral("SELECT * FROM snippets WHERE archived_at IS NULL ORDER BY updated_at DESC LIMIT ?"),
        {qint64{kLiteralSnippetScanRows}});
    std::vector<SnippetSearchResult> results;
    for (const Snippet& snippet : snippets) {
        QString preview;
        if (const qsizetype inTitle = WorkspaceSearchMatcher::indexOfText(snippet.title, query, caseSensitive);
            inTitle >= 0) {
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
                if (!WorkspaceSearchMatcher::matchesAllChunks(plainFields(fields), chunks, true, wholeWord)) {
                    return std::nullopt;
                }
                for (const SearchableField& f : fields) {
                    if (const auto range = WorkspaceSearchMatcher::findBestFieldMatch(f.field, chunks, true, wholeWord)) {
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
                                                                bool caseSensitive,
                                                                const std::optional<QString>& projectId,
                                                                bool wholeWord)
{
    const QString normalized = TextNormalizer::normalizeComparableText(query);
    if (normalized.isEmpty() || WorkspaceSearchMatcher::hasQuotedTokenQuery(normalized)) {
        return {};
    }
    if (!WorkspaceSearchMatcher::usesTokenMatching(normalized)) {
        return searchDialogsByRegex(connection, UserRegex::compile(UserRegex::escape(normalized), caseSensitive),
                                    projectId);
    }
    std::vector<DialogSearchResult> results = caseSensitive
                                                  ? searchDialogsCaseSensitive(connection, normalized, projectId, wholeWord)
                                                  : searchDialogsByFts(connection, normalized, projectId, wholeWord);
    QStringList hitTasks;
    QSet<QString> seen;
    for (const DialogSearchResult& hit : results) {
        if (!seen.contains(hit.conversationId)) {
            seen.insert(hit.conversationId);
            hitTasks << hit.conversationId;
        }
    }
    for (auto& hit : searchDialogConversationTitlesByChunks(connection, normalized, caseSensitive, hitTasks, projectId,
                                                            wholeWord)) {
        results.push_back(std::move(hit));
    }
    for (auto& hit : searchConversationOnlyByChunks(connection, normalized, caseSensitive, projectId, wholeWord)) {
        results.push_back(std::move(hit));
    }
    return results;
}

std::vector<SnippetSearchResult> SearchRepository::searchSnippets(SqlConnection& connection, const QString& query,
                                                                  bool caseSensitive, bool wholeWord)
{
    const QString normalized = TextNormalizer::normalizeComparableText(query);
    if (normalized.isEmpty() || WorkspaceSearchMatcher::hasQuotedTokenQuery(normalized)) {
        return {};
    }
    if (!WorkspaceSearchMatcher::usesTokenMatching(normalized)) {
        return searchSnippetsByLiteral(connection, normalized, caseSensitive);
    }
    return caseSensitive ? searchSnippetsCaseSensitive(connection, normalized, wholeWord)
                         : searchSnippetsByFts(connection, normalized, wholeWord);
}

}  // namespace corvane
