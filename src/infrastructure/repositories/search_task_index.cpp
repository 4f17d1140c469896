#include "infrastructure/repositories/search_repository_internal.h"

#include "core/utils/json.h"
#include "infrastructure/database/read_cache.h"
#include "infrastructure/database/sql_statement.h"
#include "infrastructure/repositories/query_helpers.h"

#include <QtCore/QHash>

#include <algorithm>
#include <iterator>
#include <limits>

namespace corvane::search_internal {

namespace {

// Simple case folding code point by code point: what Qt::CaseInsensitive
// compares, so a folded prefix is a prefix without case.
QString folded(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t code = text[i].unicode();
        if (QChar::isHighSurrogate(code) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        const char32_t fold = QChar::toCaseFolded(code);
        if (QChar::requiresSurrogates(fold)) {
            out += QChar(QChar::highSurrogate(fold));
            out += QChar(QChar::lowSurrogate(fold));
        } else {
            out += QChar(static_cast<char16_t>(fold));
        }
    }
    return out;
}

// The texts of the token pattern's matches (runs of letters, numbers and
// underscores) without a regular expression per text: building the index
// tokenizes every title and note. Only candidates come from these tokens;
// each is matched again with the matcher's own tokens.
QStringList tokenTexts(const QString& text)
{
    QStringList tokens;
    qsizetype start = -1;
    for (qsizetype i = 0; i < text.size();) {
        char32_t code = text[i].unicode();
        qsizetype width = 1;
        if (QChar::isHighSurrogate(code) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text[i], text[i + 1]);
            width = 2;
        }
        const bool inToken = code == U'_' || QChar::isLetterOrNumber(code);
        if (inToken && start < 0) {
            start = i;
        } else if (!inToken && start >= 0) {
            tokens << text.mid(start, i - start);
            start = -1;
        }
        i += width;
    }
    if (start >= 0) {
        tokens << text.mid(start);
    }
    return tokens;
}

// Collects token -> tasks while the index is built.
class PostingsBuilder {
public:
    void add(const QString& token, int task)
    {
        std::vector<int>& tasks = map_[token];
        if (tasks.empty() || tasks.back() != task) {
            tasks.push_back(task);
        }
    }

    TokenPostings finish()
    {
        TokenPostings postings;
        postings.tokens.reserve(static_cast<size_t>(map_.size()));
        for (auto it = map_.cbegin(); it != map_.cend(); ++it) {
            postings.tokens.push_back(it.key());
        }
        std::sort(postings.tokens.begin(), postings.tokens.end());
        postings.tasks.reserve(postings.tokens.size());
        for (const QString& token : postings.tokens) {
            postings.tasks.push_back(std::move(map_[token]));
        }
        map_.clear();
        return postings;
    }

private:
    QHash<QString, std::vector<int>> map_;
};

std::shared_ptr<const VisibleTaskIndex> buildVisibleTaskIndex(SqlConnection& connection)
{
    auto index = std::make_shared<VisibleTaskIndex>();
    QString sql = QStringLiteral(
        "SELECT c.id,\n"
        "COALESCE(c.title, ''),\n"
        "COALESCE(NULLIF(c.title, ''), 'Untitled task'),\n"
        "COALESCE(c.status, 'OPEN'),\n"
        "c.project_id,\n"
        "p.name,\n"
        "COALESCE(c.task_notes, ''),\n"
        "c.updated_at,\n"
        "c.last_activity_at\n"
        "FROM conversations c\n"
        "JOIN projects p ON p.id = c.project_id\n"
        "WHERE c.archived_at IS NULL\n");
    query_helpers::appendPendingDeleteExclusion(sql, QStringLiteral("cm"), QStringLiteral("conversation"),
                                                QStringLiteral("c.id"), QString(), QString());
    query_helpers::appendPendingDeleteExclusion(sql, QStringLiteral("pm"), QStringLiteral("project"),
                                                QStringLiteral("c.project_id"), QString(), QString());
    sql += QStringLiteral("ORDER BY c.rowid");
    PostingsBuilder foldedTitle, rawTitle, foldedAll, rawAll;
    // Tokens of each project name, found once.
    QHash<QString, QStringList> projectTokens;
    SqlStatement rows(connection, sql);
    while (rows.step()) {
        IndexedTask task{rows.text(0), rows.text(1), rows.text(2), rows.text(3), rows.text(4),
                         rows.text(5), rows.text(6), rows.integer(7), rows.integerOrNull(8)};
        const int at = static_cast<int>(index->tasks.size());
        for (const QString& token : tokenTexts(task.rawTitle)) {
            const QString fold = folded(token);
            foldedTitle.add(fold, at);
            rawTitle.add(token, at);
            foldedAll.add(fold, at);
            rawAll.add(token, at);
        }
        for (const QString& token : tokenTexts(task.notes)) {
            foldedAll.add(folded(token), at);
            rawAll.add(token, at);
        }
        auto project = projectTokens.find(task.projectName);
        if (project == projectTokens.end()) {
            project = projectTokens.insert(task.projectName, tokenTexts(task.projectName));
        }
        for (const QString& token : *project) {
            foldedAll.add(folded(token), at);
            rawAll.add(token, at);
        }
        index->byId.emplace(bytesOf(rows.textBytes(0)), at);
        index->tasks.push_back(std::move(task));
    }
    SqlStatement pending(connection, QStringLiteral("SELECT entity_type, entity_id FROM entity_sync_meta\n"
                                                    "WHERE pending_delete = 1\n"
                                                    "AND entity_type IN ('dialog', 'conversation')"));
    while (pending.step()) {
        (pending.textBytes(0) == QByteArrayView("dialog") ? index->pendingDeleteDialogIds
                                                          : index->pendingDeleteTaskIds)
            .emplace(bytesOf(pending.textBytes(1)));
    }
    index->foldedTitle = foldedTitle.finish();
    index->rawTitle = rawTitle.finish();
    index->foldedAll = foldedAll.finish();
    index->rawAll = rawAll.finish();
    return index;
}

std::vector<int> intersect(const std::vector<int>& a, const std::vector<int>& b)
{
    std::vector<int> out;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

}  // namespace

std::vector<int> TokenPostings::withPrefix(const QString& prefix) const
{
    std::vector<int> out;
    for (auto it = std::lower_bound(tokens.begin(), tokens.end(), prefix);
         it != tokens.end() && it->startsWith(prefix); ++it) {
        const std::vector<int>& found = tasks[static_cast<size_t>(it - tokens.begin())];
        out.insert(out.end(), found.begin(), found.end());
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::shared_ptr<const VisibleTaskIndex> VisibleTaskIndex::of(SqlConnection& connection)
{
    ReadCache* cache = readCacheFor(connection);
    if (!cache) {
        return nullptr;
    }
    std::shared_ptr<const VisibleTaskIndex> index = cache->find<VisibleTaskIndex>();
    if (!index) {
        index = buildVisibleTaskIndex(connection);
        cache->put(index);
    }
    return index;
}

std::shared_ptr<const VisibleTaskIndex> VisibleTaskIndex::orBuild(SqlConnection& connection)
{
    std::shared_ptr<const VisibleTaskIndex> index = of(connection);
    return index ? index : buildVisibleTaskIndex(connection);
}

std::shared_ptr<const DialogTagTexts> DialogTagTexts::orBuild(SqlConnection& connection)
{
    ReadCache* cache = readCacheFor(connection);
    if (cache) {
        if (std::shared_ptr<const DialogTagTexts> kept = cache->find<DialogTagTexts>()) {
            return kept;
        }
    }
    auto texts = std::make_shared<DialogTagTexts>();
    SqlStatement rows(connection, QStringLiteral("SELECT dt.dialog_id, t.name\n"
                                                 "FROM dialog_tags dt\n"
                                                 "JOIN tags t ON t.id = dt.tag_id\n"
                                                 "ORDER BY dt.dialog_id, dt.tag_id"));
    std::string lastId;
    QString* lastText = nullptr;
    while (rows.step()) {
        const std::string_view id = bytesOf(rows.textBytes(0));
        // The rows come grouped by prompt.
        if (lastText && id == lastId) {
            *lastText += QLatin1Char(' ') + rows.text(1);
        } else {
            lastId = id;
            lastText = &texts->byDialog.insert_or_assign(lastId, rows.text(1)).first->second;
        }
    }
    if (cache) {
        cache->put(std::shared_ptr<const DialogTagTexts>(texts));
    }
    return texts;
}

std::vector<int> VisibleTaskIndex::candidates(const QList<WorkspaceSearchChunk>& chunks, bool caseSensitive,
                                              bool allFields, const std::optional<QString>& projectId) const
{
    const TokenPostings& postings = allFields ? (caseSensitive ? rawAll : foldedAll)
                                              : (caseSensitive ? rawTitle : foldedTitle);
    // Each token of a chunk is a prefix of some token of a matching field
    // (whole or a prefix for the last, whole for the others), so a task
    // that lacks one cannot match. Chunks without tokens narrow nothing.
    std::optional<std::vector<int>> narrowed;
    QSet<QString> seen;
    for (const WorkspaceSearchChunk& chunk : chunks) {
        for (const QString& token : chunk.tokens) {
            const QString key = caseSensitive ? token : folded(token);
            if (seen.contains(key)) {
                continue;
            }
            seen.insert(key);
            std::vector<int> tasksWithToken = postings.withPrefix(key);
            narrowed = narrowed ? intersect(*narrowed, tasksWithToken) : std::move(tasksWithToken);
            if (narrowed->empty()) {
                return {};
            }
        }
    }
    std::vector<int> result;
    if (narrowed) {
        result = std::move(*narrowed);
    } else {
        result.resize(tasks.size());
        for (size_t i = 0; i < tasks.size(); ++i) {
            result[i] = static_cast<int>(i);
        }
    }
    if (projectId) {
        std::erase_if(result, [&](int i) { return tasks[static_cast<size_t>(i)].projectId != *projectId; });
        // The task statement walks one project's tasks through its index:
        // newest activity first (no activity last), then by row.
        const auto activity = [&](int i) {
            return tasks[static_cast<size_t>(i)].lastActivityAt.value_or(std::numeric_limits<qint64>::min());
        };
        std::stable_sort(result.begin(), result.end(), [&](int a, int b) { return activity(a) > activity(b); });
    }
    return result;
}

QSet<QString> tasksWithVisibleDialogs(SqlConnection& connection, const VisibleTaskIndex& index,
                                      const std::vector<int>& candidates)
{
    QSet<QString> found;
    if (candidates.empty()) {
        return found;
    }
    OrderedJson ids = OrderedJson::array();
    for (const int i : candidates) {
        ids.push_back(toJsonString(index.tasks[static_cast<size_t>(i)].id));
    }
    QString sql = QStringLiteral(
        "SELECT j.value\n"
        "FROM json_each(?) j\n"
        "WHERE EXISTS (\n"
        "SELECT 1\n"
        "FROM dialogs d\n"
        "WHERE d.conversation_id = j.value\n");
    query_helpers::appendPendingDeleteExclusion(sql, QStringLiteral("dm"), QStringLiteral("dialog"),
                                                QStringLiteral("d.id"), QString(), QString());
    sql += QStringLiteral(")");
    SqlStatement rows(connection, sql, {QString::fromUtf8(dumpJson(ids))});
    while (rows.step()) {
        found.insert(rows.text(0));
    }
    return found;
}

}  // namespace corvane::search_internal
