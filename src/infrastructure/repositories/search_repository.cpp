#include "infrastructure/repositories/search_repository.h"

#include "core/utils/json.h"
#include "core/utils/text_normalizer.h"
#include "core/workspace_search_matcher.h"
#include "infrastructure/database/app_database_tables.h"
#include "infrastructure/repositories/query_helpers.h"
#include "core/utils/utf8.h"

#include "infrastructure/database/sql_statement.h"

#include <QtCore/QSet>

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <algorithm>

namespace corvane {

namespace {

const QString kEllipsis = QString(QChar(0x2026));
constexpr int kSnippetResultLimit = 16;
constexpr int kLiteralSnippetScanRows = 64;
// Excluded tasks bound one parameter each, up to this many.
constexpr qsizetype kMaxBoundExclusions = 500;

const QString kTaskLabel = QStringLiteral("Task");
const QString kTaskNotesLabel = QStringLiteral("Task notes");
const QString kTagsLabel = QStringLiteral("Tags");
const QString kProjectLabel = QStringLiteral("Project");
const QString kTitleLabel = QStringLiteral("Title");

// The dialog's tag names joined by one space.
const QString kTagsColumn = QStringLiteral(
    "COALESCE((\n"
    "SELECT GROUP_CONCAT(t.name, ' ')\n"
    "FROM dialog_tags dt\n"
    "JOIN tags t ON t.id = dt.tag_id\n"
    "WHERE dt.dialog_id = d.id\n"
    "), '') AS tags,\n");

// ----- previews -------------------------------------------------------------

QString excerptPreview(const QString& text, qsizetype matchStart, qsizetype matchEnd, qsizetype leadingContext = 40,
                       qsizetype trailingContext = 68)
{
    const qsizetype windowStart = std::max<qsizetype>(0, matchStart - leadingContext);
    const qsizetype windowEnd = std::min(text.size(), matchEnd + trailingContext);
    const QString excerpt =
        TextNormalizer::normalizeComparableText(text.mid(windowStart, std::max<qsizetype>(0, windowEnd - windowStart)));
    if (excerpt.isEmpty()) {
        return TextNormalizer::previewText(text);
    }
    QString preview;
    if (windowStart > 0) {
        preview += kEllipsis + QLatin1Char(' ');
    }
    preview += excerpt;
    if (windowEnd < text.size()) {
        preview += QLatin1Char(' ') + kEllipsis;
    }
    return preview;
}

QString labeledPreview(const QString& label, const QString& text, qsizetype matchStart, qsizetype matchEnd)
{
    return label + QStringLiteral(": ") + excerptPreview(text, matchStart, matchEnd, 20, 36);
}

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

struct TextSpan {
    qsizetype start = 0;
    qsizetype end = 0;
};

struct FieldSearchMatch {
    int fieldIndex = 0;
    qsizetype matchStart = 0;
    QString preview;
};

// A labelled field of a task-level or exact-case search; no label for a body.
struct SearchableField {
    WorkspaceSearchableField field;
    QString label;
};

// A hit ordered by the field it matched in, where, and recency.
struct RankedMatch {
    DialogSearchResult result;
    int fieldIndex = 0;
    qsizetype matchStart = 0;
    qint64 updatedAt = 0;
};

void sortRankedMatches(std::vector<RankedMatch>& matches)
{
    std::stable_sort(matches.begin(), matches.end(), [](const RankedMatch& a, const RankedMatch& b) {
        if (a.fieldIndex != b.fieldIndex) {
            return a.fieldIndex < b.fieldIndex;
        }
        if (a.matchStart != b.matchStart) {
            return a.matchStart < b.matchStart;
        }
        return a.updatedAt > b.updatedAt;
    });
}

std::vector<DialogSearchResult> rankedResults(std::vector<RankedMatch> matches)
{
    sortRankedMatches(matches);
    std::vector<DialogSearchResult> results;
    results.reserve(matches.size());
    for (RankedMatch& match : matches) {
        results.push_back(std::move(match.result));
    }
    return results;
}

QList<WorkspaceSearchableField> plainFields(const std::vector<SearchableField>& fields)
{
    QList<WorkspaceSearchableField> plain;
    for (const SearchableField& f : fields) {
        plain << f.field;
    }
    return plain;
}

// The first field, in order, where the chunks match best supplies the
// preview; nothing unless every chunk matches in some field.
std::optional<FieldSearchMatch> findChunkFieldMatch(const std::vector<SearchableField>& fields,
                                                    const QList<WorkspaceSearchChunk>& chunks, bool caseSensitive,
                                                    bool wholeWord)
{
    if (!WorkspaceSearchMatcher::matchesAllChunks(plainFields(fields), chunks, caseSensitive, wholeWord)) {
        return std::nullopt;
    }
    for (size_t i = 0; i < fields.size(); ++i) {
        const SearchableField& f = fields[i];
        const std::optional<TextRange> range =
            WorkspaceSearchMatcher::findBestFieldMatch(f.field, chunks, caseSensitive, wholeWord);
        if (!range) {
            continue;
        }
        const QString preview = f.label.isEmpty() ? excerptPreview(f.field.text, range->start, range->end)
                                                  : labeledPreview(f.label, f.field.text, range->start, range->end);
        return FieldSearchMatch{static_cast<int>(i), range->start, preview};
    }
    return std::nullopt;
}

// ----- task-level hits ----------------------------------------------------------

enum class TaskCandidates { withVisibleDialogs, withoutVisibleDialogs };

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

void forEachConversationCandidate(SqlConnection& connection, TaskCandidates kind,
                                  const std::optional<QString>& projectId, const QStringList& excludedIds,
                                  const std::function<void(const SqlRow&)>& fn,
                                  const QList<WorkspaceSearchChunk>* prefilterChunks = nullptr,
                                  bool caseSensitive = false)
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
    if (!excludedIds.isEmpty() && excludedIds.size() <= kMaxBoundExclusions) {
        sql += QStringLiteral("AND c.id NOT IN (") + query_helpers::placeholders(excludedIds.size())
               + QStringLiteral(")\n");
        for (const QString& id : excludedIds) {
            args.emplace_back(id);
        }
    } else if (!excludedIds.isEmpty()) {
        // SQLite limits the number of bound parameters; a long list travels
        // as one JSON array instead.
        sql += QStringLiteral("AND c.id NOT IN (SELECT value FROM json_each(?))\n");
        OrderedJson ids = OrderedJson::array();
        for (const QString& id : excludedIds) {
            ids.push_back(toJsonString(id));
        }
        args.emplace_back(QString::fromUtf8(dumpJson(ids)));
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

// ----- regular expressions --------------------------------------------------------

std::optional<FieldSearchMatch> findRegexFieldMatch(const UserRegex& pattern,
                                                    const std::vector<std::pair<QString, QString>>& labelledTexts)
{
    for (size_t i = 0; i < labelledTexts.size(); ++i) {
        const auto& [label, text] = labelledTexts[i];
        if (const std::optional<UserRegexMatch> match = pattern.firstMatch(text)) {
            const QString preview = label.isEmpty() ? excerptPreview(text, match->start, match->end)
                                                    : labeledPreview(label, text, match->start, match->end);
            return FieldSearchMatch{static_cast<int>(i), match->start, preview};
        }
    }
    return std::nullopt;
}

std::vector<DialogSearchResult> searchConversationOnlyByRegex(SqlConnection& connection, const UserRegex& pattern,
                                                              const std::optional<QString>& projectId)
{
    std::vector<RankedMatch> matches;
    forEachConversationCandidate(
        connection, TaskCandidates::withoutVisibleDialogs, projectId, {}, [&](const SqlRow& row) {
            const std::optional<FieldSearchMatch> match =
                findRegexFieldMatch(pattern, {{kTaskLabel, row.text(QStringLiteral("conversation_title_raw"))},
                                              {kTaskNotesLabel, row.text(QStringLiteral("task_notes"))},
                                              {kProjectLabel, row.text(QStringLiteral("project_name"))}});
            if (match) {
                matches.push_back(taskLevelMatch(row, *match));
            }
        });
    return rankedResults(std::move(matches));
}

// The regular-expression search reads the visible tasks, the hidden prompts
// and the tag texts once, then scans the prompts alone: the same rows in the
// same order as one statement joining them all, without a sub-select per
// prompt.

// The whole-library scans below read hundreds of thousands of rows: they
// step the statement themselves and decode only the columns they use.
class RowScan {
public:
    RowScan(SqlConnection& connection, const QString& sql, const std::optional<QString>& textArg = std::nullopt)
        : statement_(connection, sql, textArg ? SqlArgs{*textArg} : SqlArgs{})
    {
    }

    bool next() { return statement_.step(); }
    QByteArrayView bytes(int column) const { return statement_.textBytes(column); }
    QString text(int column) const { return decodeUtf8(bytes(column)); }
    std::string_view key(int column) const
    {
        const QByteArrayView view = bytes(column);
        return std::string_view(view.data(), static_cast<size_t>(view.size()));
    }
    qint64 integer(int column) const { return statement_.integer(column); }

private:
    SqlStatement statement_;
};

// Keyed by the stored UTF-8 bytes, compared as SQLite compares text; looked
// up with the bytes of the row at hand, so ids are decoded only for hits.
// (QHash over these ids measured several times slower.)
struct BytesHash {
    using is_transparent = void;
    size_t operator()(std::string_view bytes) const { return std::hash<std::string_view>{}(bytes); }
};
template <class V>
using BytesMap = std::unordered_map<std::string, V, BytesHash, std::equal_to<>>;
using BytesSet = std::unordered_set<std::string, BytesHash, std::equal_to<>>;

// A visible task with the first match of the pattern in its raw title and in
// its project name, found once for all its prompts.
struct RegexTask {
    QString rawTitle;
    QString displayTitle;
    QString status;
    QString projectName;
    std::optional<UserRegexMatch> titleMatch;
    std::optional<UserRegexMatch> projectMatch;
};

// The tasks whose prompts are visible: not archived, neither the task nor its
// project pending delete, in the project if given; by task id.
BytesMap<RegexTask> visibleRegexTasks(SqlConnection& connection, const UserRegex& pattern,
                                     const std::optional<QString>& projectId)
{
    QString sql = QStringLiteral(
        "SELECT c.id AS conversation_id,\n"
        "COALESCE(c.title, '') AS conversation_title_raw,\n"
        "COALESCE(NULLIF(c.title, ''), 'Untitled task') AS conversation_title_display,\n"
        "c.status AS status,\n"
        "p.name AS project_name\n"
        "FROM conversations c\n"
        "JOIN projects p ON p.id = c.project_id\n"
        "WHERE c.archived_at IS NULL\n");
    query_helpers::appendPendingDeleteExclusion(sql, QStringLiteral("cm"), QStringLiteral("conversation"),
                                                QStringLiteral("c.id"), QString(), QString());
    query_helpers::appendPendingDeleteExclusion(sql, QStringLiteral("pm"), QStringLiteral("project"),
                                                QStringLiteral("c.project_id"), QString(), QString());
    if (projectId) {
        sql += QStringLiteral("AND c.project_id = ?\n");
    }
    BytesMap<std::optional<UserRegexMatch>> projectMatches;
    BytesMap<RegexTask> tasks;
    RowScan rows(connection, sql, projectId);
    while (rows.next()) {
        RegexTask task{rows.text(1), rows.text(2), rows.text(3), rows.text(4), std::nullopt, std::nullopt};
        task.titleMatch = pattern.firstMatch(task.rawTitle);
        auto project = projectMatches.find(rows.key(4));
        if (project == projectMatches.end()) {
            project = projectMatches.emplace(rows.key(4), pattern.firstMatch(task.projectName)).first;
        }
        task.projectMatch = project->second;
        tasks.insert_or_assign(std::string(rows.key(0)), std::move(task));
    }
    return tasks;
}

BytesSet pendingDeleteDialogIds(SqlConnection& connection)
{
    BytesSet ids;
    RowScan rows(connection, QStringLiteral("SELECT entity_id FROM entity_sync_meta\n"
                                            "WHERE entity_type = 'dialog' AND pending_delete = 1"));
    while (rows.next()) {
        ids.emplace(rows.key(0));
    }
    return ids;
}

// Each tagged prompt's tag names joined by one space, in tag id order: the
// order in which the per-prompt GROUP_CONCAT visits them through the
// (dialog_id, tag_id) key.
BytesMap<QString> dialogTagTexts(SqlConnection& connection)
{
    BytesMap<QString> texts;
    RowScan rows(connection, QStringLiteral("SELECT dt.dialog_id, t.name\n"
                                            "FROM dialog_tags dt\n"
                                            "JOIN tags t ON t.id = dt.tag_id\n"
                                            "ORDER BY dt.dialog_id, dt.tag_id"));
    std::string lastId;
    QString* lastText = nullptr;
    while (rows.next()) {
        // The rows come grouped by prompt.
        if (lastText && rows.key(0) == lastId) {
            *lastText += QLatin1Char(' ') + rows.text(1);
        } else {
            lastId = rows.key(0);
            lastText = &texts.insert_or_assign(lastId, rows.text(1)).first->second;
        }
    }
    return texts;
}

// Every prompt, visible or not, in the order in which SQLite walks the
// prompts when they are joined to their tasks and projects: by row id over
// all projects; within one project, tasks by last activity (newest first)
// then row id, and each task's prompts by status then row id.
QString regexDialogScanStatement(const std::optional<QString>& projectId)
{
    if (!projectId) {
        return QStringLiteral(
            "SELECT d.id, d.conversation_id, d.draft_text, d.updated_at\n"
            "FROM dialogs d\n"
            "ORDER BY d.rowid");
    }
    return QStringLiteral(
        "SELECT d.id, d.conversation_id, d.draft_text, d.updated_at\n"
        "FROM conversations c\n"
        "JOIN dialogs d ON d.conversation_id = c.id\n"
        "WHERE c.project_id = ?\n"
        "ORDER BY c.last_activity_at DESC, c.rowid, d.status, d.rowid");
}

}  // namespace

// ----- index upkeep -------------------------------------------------------------------

void SearchRepository::syncDialogIndex(SqlConnection& connection, const QString& dialogId)
{
    connection.execute(QStringLiteral("DELETE FROM dialog_fts WHERE dialog_id = ?"), {dialogId}, {});
    static const QString select = [] {
        QString sql = QStringLiteral(
            "SELECT d.id AS dialog_id,\n"
            "d.conversation_id AS conversation_id,\n"
            "d.draft_text AS body,\n"
            "COALESCE(c.title, '') AS conversation_title,\n"
            "p.name AS project_name,\n");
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
    connection.execute(QStringLiteral("DELETE FROM dialog_fts WHERE conversation_id = ?"), {conversationId}, {});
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

std::vector<DialogSearchResult> SearchRepository::searchDialogsByRegex(SqlConnection& connection,
                                                                       const UserRegex& pattern,
                                                                       const std::optional<QString>& projectId)
{
    const BytesMap<RegexTask> tasks = visibleRegexTasks(connection, pattern, projectId);
    const BytesSet hiddenDialogs = pendingDeleteDialogIds(connection);
    const BytesMap<QString> tagsByDialog = dialogTagTexts(connection);
    const std::optional<UserRegexMatch> untaggedMatch = pattern.firstMatch(QString());

    std::vector<RankedMatch> matches;
    RowScan rows(connection, regexDialogScanStatement(projectId), projectId);
    while (rows.next()) {
        const auto found = tasks.find(rows.key(1));
        if (found == tasks.end()) {
            continue;
        }
        const RegexTask* task = &found->second;
        const std::string_view dialogKey = rows.key(0);
        if (!hiddenDialogs.empty() && hiddenDialogs.find(dialogKey) != hiddenDialogs.end()) {
            continue;
        }
        const QString body = rows.text(2);
        std::optional<FieldSearchMatch> match;
        const std::optional<UserRegexMatch> bodyMatch = pattern.firstMatch(body);
        if (bodyMatch) {
            match = FieldSearchMatch{0, bodyMatch->start, excerptPreview(body, bodyMatch->start, bodyMatch->end)};
        } else if (task->titleMatch) {
            match = FieldSearchMatch{1, task->titleMatch->start,
                                     labeledPreview(kTaskLabel, task->rawTitle, task->titleMatch->start,
                                                    task->titleMatch->end)};
        } else {
            const auto tags = tagsByDialog.find(dialogKey);
            const QString tagText = tags == tagsByDialog.end() ? QString() : tags->second;
            const std::optional<UserRegexMatch> tagMatch =
                tags == tagsByDialog.end() ? untaggedMatch : pattern.firstMatch(tagText);
            if (tagMatch) {
                match = FieldSearchMatch{2, tagMatch->start,
                                         labeledPreview(kTagsLabel, tagText, tagMatch->start, tagMatch->end)};
            } else if (task->projectMatch) {
                match = FieldSearchMatch{3, task->projectMatch->start,
                                         labeledPreview(kProjectLabel, task->projectName, task->projectMatch->start,
                                                        task->projectMatch->end)};
            }
        }
        if (match) {
            matches.push_back({DialogSearchResult{rows.text(0), rows.text(1), task->displayTitle, task->status,
                                                  task->projectName, match->preview},
                               match->fieldIndex, match->matchStart, rows.integer(3)});
        }
    }
    std::vector<DialogSearchResult> results = rankedResults(std::move(matches));
    for (auto& hit : searchConversationOnlyByRegex(connection, pattern, projectId)) {
        results.push_back(std::move(hit));
    }
    return results;
}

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

// ----- asynchronous forms -------------------------------------------------------------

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

QCoro::Task<std::vector<DialogSearchResult>> SearchRepository::searchDialogs(QString query, bool caseSensitive,
                                                                             std::optional<QString> projectId,
                                                                             bool wholeWord)
{
    return db_.execute([=](SqlConnection& connection) {
        return searchDialogs(connection, query, caseSensitive, projectId, wholeWord);
    });
}

QCoro::Task<std::vector<SnippetSearchResult>> SearchRepository::searchSnippets(QString query, bool caseSensitive,
                                                                               bool wholeWord)
{
    return db_.execute(
        [=](SqlConnection& connection) { return searchSnippets(connection, query, caseSensitive, wholeWord); });
}

QCoro::Task<std::vector<DialogSearchResult>> SearchRepository::searchDialogsByRegex(UserRegex pattern,
                                                                                    std::optional<QString> projectId)
{
    return db_.execute(
        [pattern, projectId](SqlConnection& connection) { return searchDialogsByRegex(connection, pattern, projectId); });
}

QCoro::Task<std::vector<DialogSearchResult>> SearchRepository::searchDialogsByTagIds(QStringList tagIds,
                                                                                     std::optional<QString> projectId)
{
    return db_.execute(
        [tagIds, projectId](SqlConnection& connection) { return searchDialogsByTagIds(connection, tagIds, projectId); });
}

}  // namespace corvane
