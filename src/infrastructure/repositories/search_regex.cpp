#include "infrastructure/repositories/search_repository.h"

#include "core/utils/utf8.h"
#include "infrastructure/repositories/query_helpers.h"
#include "infrastructure/repositories/search_repository_internal.h"

#include <sqlite3.h>

#include <QtCore/QHash>

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace corvane {

using namespace search_internal;

namespace {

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
        : db_(connection.handle())
    {
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(db_, utf8.constData(), static_cast<int>(utf8.size()), &stmt_, nullptr) != SQLITE_OK) {
            fail();
        }
        if (textArg) {
            const QByteArray arg = textArg->toUtf8();
            if (sqlite3_bind_text(stmt_, 1, arg.constData(), static_cast<int>(arg.size()), SQLITE_TRANSIENT)
                != SQLITE_OK) {
                fail();
            }
        }
    }
    ~RowScan() { sqlite3_finalize(stmt_); }
    RowScan(const RowScan&) = delete;
    RowScan& operator=(const RowScan&) = delete;

    bool next()
    {
        const int rc = sqlite3_step(stmt_);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            fail();
        }
        return rc == SQLITE_ROW;
    }
    QByteArrayView bytes(int column) const
    {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return QByteArrayView(text, sqlite3_column_bytes(stmt_, column));
    }
    QString text(int column) const { return decodeUtf8(bytes(column)); }
    std::string_view key(int column) const
    {
        const QByteArrayView view = bytes(column);
        return std::string_view(view.data(), static_cast<size_t>(view.size()));
    }
    qint64 integer(int column) const { return sqlite3_column_int64(stmt_, column); }

private:
    [[noreturn]] void fail()
    {
        const SqlError error(sqlite3_errmsg(db_), sqlite3_extended_errcode(db_));
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        throw error;
    }

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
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
        task.titleMatch = checkedFirstMatch(pattern, task.rawTitle);
        auto project = projectMatches.find(rows.key(4));
        if (project == projectMatches.end()) {
            project = projectMatches.emplace(rows.key(4), checkedFirstMatch(pattern, task.projectName)).first;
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

// ----- the search ----------------------------------------------------------------------

std::vector<DialogSearchResult> SearchRepository::searchDialogsByRegex(SqlConnection& connection,
                                                                       const UserRegex& pattern,
                                                                       const std::optional<QString>& projectId,
                                                                       const CancellationFlag* cancel)
{
    const BytesMap<RegexTask> tasks = visibleRegexTasks(connection, pattern, projectId);
    const BytesSet hiddenDialogs = pendingDeleteDialogIds(connection);
    const BytesMap<QString> tagsByDialog = dialogTagTexts(connection);
    const std::optional<UserRegexMatch> untaggedMatch = checkedFirstMatch(pattern, QString());

    // Many prompts share a few tag texts: each is matched once.
    QHash<QString, std::optional<UserRegexMatch>> tagTextMatches;
    std::vector<RankedMatch> matches;
    RowScan rows(connection, regexDialogScanStatement(projectId), projectId);
    while (rows.next()) {
        // A superseded search stops here, between prompts.
        if (cancel && cancel->isCancelled()) {
            throw OperationCancelledError();
        }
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
        const std::optional<UserRegexMatch> bodyMatch = checkedFirstMatch(pattern, body);
        if (bodyMatch) {
            match = FieldSearchMatch{0, bodyMatch->start, excerptPreview(body, bodyMatch->start, bodyMatch->end)};
        } else if (task->titleMatch) {
            match = FieldSearchMatch{1, task->titleMatch->start,
                                     labeledPreview(kTaskLabel, task->rawTitle, task->titleMatch->start,
                                                    task->titleMatch->end)};
        } else {
            const auto tags = tagsByDialog.find(dialogKey);
            const QString tagText = tags == tagsByDialog.end() ? QString() : tags->second;
            std::optional<UserRegexMatch> tagMatch = untaggedMatch;
            if (tags != tagsByDialog.end()) {
                auto known = tagTextMatches.constFind(tagText);
                if (known == tagTextMatches.cend()) {
                    known = tagTextMatches.insert(tagText, checkedFirstMatch(pattern, tagText));
                }
                tagMatch = *known;
            }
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

}  // namespace corvane
