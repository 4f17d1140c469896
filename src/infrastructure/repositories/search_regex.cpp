#include "infrastructure/repositories/search_repository.h"

#include "core/utils/utf8.h"
#include "infrastructure/database/sql_statement.h"
#include "infrastructure/repositories/query_helpers.h"
#include "infrastructure/repositories/search_repository_internal.h"


#include <QtCore/QHash>

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace corvane {

using namespace search_internal;

namespace {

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
    std::string_view key(int column) const { return bytesOf(bytes(column)); }
    qint64 integer(int column) const { return statement_.integer(column); }

private:
    SqlStatement statement_;
};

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

// The pattern's first match in a stored text, run on its UTF-8 bytes; text
// that is not valid UTF-8 is decoded first, as everywhere else.
std::optional<UserRegexMatch> checkedFirstMatchUtf8(const UserRegex& pattern, QByteArrayView bytes)
{
    const std::optional<UserRegexCheckedMatch> checked =
        pattern.firstMatchCheckedUtf8(std::string_view(bytes.data(), static_cast<size_t>(bytes.size())));
    if (!checked) {
        return checkedFirstMatch(pattern, decodeUtf8(bytes));
    }
    if (checked->exceededWorkLimit) {
        throw UserRegexTooComplexError();
    }
    return checked->match;
}

}  // namespace

// ----- the search ----------------------------------------------------------------------

std::vector<DialogSearchResult> SearchRepository::searchDialogsByRegex(SqlConnection& connection,
                                                                       const UserRegex& pattern,
                                                                       const std::optional<QString>& projectId,
                                                                       const CancellationFlag* cancel)
{
    // The visible tasks, the hidden prompts and the tag texts are read once
    // and kept between searches; each search scans the prompts alone: the
    // same rows in the same order as one statement joining them all.
    const std::shared_ptr<const VisibleTaskIndex> index = VisibleTaskIndex::orBuild(connection);
    const std::shared_ptr<const DialogTagTexts> tagTexts = DialogTagTexts::orBuild(connection);
    const std::vector<int> tasksInScope = index->candidates({}, false, false, projectId);

    // The first match in each task's title and project name, found once for
    // all its prompts (a project name once for all its tasks).
    struct TaskMatches {
        bool inScope = false;
        bool hasVisibleDialog = false;
        std::optional<UserRegexMatch> title;
        std::optional<UserRegexMatch> project;
    };
    std::vector<TaskMatches> taskMatches(index->tasks.size());
    QHash<QString, std::optional<UserRegexMatch>> projectMatches;
    for (const int i : tasksInScope) {
        const IndexedTask& task = index->tasks[static_cast<size_t>(i)];
        TaskMatches& matches = taskMatches[static_cast<size_t>(i)];
        matches.inScope = true;
        matches.title = checkedFirstMatch(pattern, task.rawTitle);
        auto project = projectMatches.constFind(task.projectName);
        if (project == projectMatches.cend()) {
            project = projectMatches.insert(task.projectName, checkedFirstMatch(pattern, task.projectName));
        }
        matches.project = *project;
    }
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
        const auto found = index->byId.find(rows.key(1));
        if (found == index->byId.end() || !taskMatches[static_cast<size_t>(found->second)].inScope) {
            continue;
        }
        const std::string_view dialogKey = rows.key(0);
        if (!index->pendingDeleteDialogIds.empty() && index->pendingDeleteDialogIds.contains(dialogKey)) {
            continue;
        }
        const IndexedTask& task = index->tasks[static_cast<size_t>(found->second)];
        TaskMatches& taskMatch = taskMatches[static_cast<size_t>(found->second)];
        taskMatch.hasVisibleDialog = true;
        std::optional<FieldSearchMatch> match;
        const std::optional<UserRegexMatch> bodyMatch = checkedFirstMatchUtf8(pattern, rows.bytes(2));
        if (bodyMatch) {
            // Only a hit's text is decoded.
            const QString body = rows.text(2);
            match = FieldSearchMatch{0, bodyMatch->start, excerptPreview(body, bodyMatch->start, bodyMatch->end)};
        } else if (taskMatch.title) {
            match = FieldSearchMatch{1, taskMatch.title->start,
                                     labeledPreview(kTaskLabel, task.rawTitle, taskMatch.title->start,
                                                    taskMatch.title->end)};
        } else {
            const auto tags = tagTexts->byDialog.find(dialogKey);
            const QString tagText = tags == tagTexts->byDialog.end() ? QString() : tags->second;
            std::optional<UserRegexMatch> tagMatch = untaggedMatch;
            if (tags != tagTexts->byDialog.end()) {
                auto known = tagTextMatches.constFind(tagText);
                if (known == tagTextMatches.cend()) {
                    known = tagTextMatches.insert(tagText, checkedFirstMatch(pattern, tagText));
                }
                tagMatch = *known;
            }
            if (tagMatch) {
                match = FieldSearchMatch{2, tagMatch->start,
                                         labeledPreview(kTagsLabel, tagText, tagMatch->start, tagMatch->end)};
            } else if (taskMatch.project) {
                match = FieldSearchMatch{3, taskMatch.project->start,
                                         labeledPreview(kProjectLabel, task.projectName, taskMatch.project->start,
                                                        taskMatch.project->end)};
            }
        }
        if (match) {
            matches.push_back({DialogSearchResult{rows.text(0), task.id, task.displayTitle, task.status,
                                                  task.projectName, match->preview},
                               match->fieldIndex, match->matchStart, rows.integer(3)});
        }
    }
    std::vector<DialogSearchResult> results = rankedResults(std::move(matches));

    // Task-only hits: the tasks in scope that the scan met no visible prompt of.
    std::vector<RankedMatch> taskHits;
    for (const int i : tasksInScope) {
        if (taskMatches[static_cast<size_t>(i)].hasVisibleDialog) {
            continue;
        }
        const IndexedTask& task = index->tasks[static_cast<size_t>(i)];
        const std::optional<FieldSearchMatch> match = findRegexFieldMatch(
            pattern, {{kTaskLabel, task.rawTitle}, {kTaskNotesLabel, task.notes}, {kProjectLabel, task.projectName}});
        if (match) {
            taskHits.push_back(RankedMatch{DialogSearchResult{std::nullopt, task.id, task.displayTitle, task.status,
                                                              task.projectName, match->preview},
                                           match->fieldIndex, match->matchStart, task.updatedAt});
        }
    }
    for (auto& hit : rankedResults(std::move(taskHits))) {
        results.push_back(std::move(hit));
    }
    return results;
}

}  // namespace corvane
