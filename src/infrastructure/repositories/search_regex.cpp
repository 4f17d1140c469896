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

// Up to this many tasks whose title or project name matches are looked up
// by id in a set of their own, small enough to stay in the processor's cache.
constexpr size_t kFewTasks = 2048;

// The pattern's first match in a stored text, run on its UTF-8 bytes; text
// that is not valid UTF-8 is decoded first, as everywhere else. Whether the
// engine gave up on it is left to the caller, which knows whether the text
// counts.
UserRegexCheckedMatch firstMatchUtf8(const UserRegex& pattern, QByteArrayView bytes)
{
    std::optional<UserRegexCheckedMatch> checked =
        pattern.firstMatchCheckedUtf8(std::string_view(bytes.data(), static_cast<size_t>(bytes.size())));
    if (!checked) {
        return pattern.firstMatchChecked(decodeUtf8(bytes));
    }
    return *checked;
}

// A short text's first match (a title, a project name), after the quick
// test that spares the engine a text it cannot match in.
std::optional<UserRegexMatch> checkedFirstMatchOfField(const UserRegex& pattern, const QString& text)
{
    return pattern.mayMatch(text) ? checkedFirstMatch(pattern, text) : std::nullopt;
}

// The first match in each distinct tag text, found once per search. A text
// the engine gives up on ends the search only when a visible prompt in scope
// reaches it, as it would if the texts were matched prompt by prompt.
class TagTextMatches {
public:
    TagTextMatches(SqlConnection& connection, const UserRegex& pattern, const DialogTagTexts& texts)
    {
        if (!anyTagTextMayMatch(connection, pattern)) {
            return;
        }
        // The quick test is cheaper than looking a text up, so it comes first;
        // a text that fails it is no match and needs no entry.
        for (const auto& [dialogId, text] : texts.byDialog) {
            if (!pattern.mayMatch(text) || matches_.contains(text)) {
                continue;
            }
            const UserRegexCheckedMatch checked = pattern.firstMatchChecked(text);
            mayHit_ = mayHit_ || checked.match || checked.exceededWorkLimit;
            matches_.insert(text, checked);
        }
    }

    // Whether some tagged prompt may be a hit through its tags.
    bool mayHit() const { return mayHit_; }

    // A tag text is tag names joined by spaces. A run without a space lies
    // within one name, so when the names, joined the same way, lack every
    // run of some entry (and are ASCII), so does every tag text.
    static bool anyTagTextMayMatch(SqlConnection& connection, const UserRegex& pattern)
    {
        if (pattern.requiredAsciiRuns().empty()) {
            return true;
        }
        for (const std::vector<std::string>& anyOf : pattern.requiredAsciiRuns()) {
            for (const std::string& run : anyOf) {
                if (run.find(' ') != std::string::npos) {
                    return true;
                }
            }
        }
        QString names;
        SqlStatement rows(connection, QStringLiteral("SELECT name FROM tags"));
        while (rows.step()) {
            names += rows.text(0) + QLatin1Char(' ');
        }
        return pattern.mayMatch(names);
    }

    std::optional<UserRegexMatch> of(const QString& text) const
    {
        const auto found = matches_.constFind(text);
        if (found == matches_.cend()) {
            return std::nullopt;
        }
        if (found->exceededWorkLimit) {
            throw UserRegexTooComplexError();
        }
        return found->match;
    }

private:
    QHash<QString, UserRegexCheckedMatch> matches_;
    bool mayHit_ = false;
};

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
    size_t tasksMatchingAsWholes = 0;
    for (const int i : tasksInScope) {
        const IndexedTask& task = index->tasks[static_cast<size_t>(i)];
        TaskMatches& matches = taskMatches[static_cast<size_t>(i)];
        matches.inScope = true;
        matches.title = checkedFirstMatchOfField(pattern, task.rawTitle);
        auto project = projectMatches.constFind(task.projectName);
        if (project == projectMatches.cend()) {
            project = projectMatches.insert(task.projectName, checkedFirstMatchOfField(pattern, task.projectName));
        }
        matches.project = *project;
        tasksMatchingAsWholes += matches.title || matches.project ? 1 : 0;
    }
    const std::optional<UserRegexMatch> untaggedMatch = checkedFirstMatch(pattern, QString());
    const TagTextMatches tagTextMatches(connection, pattern, *tagTexts);

    // A prompt whose body does not match is a hit only through its task
    // (every visible prompt of a task whose title or project name matches)
    // or through its tags. When its tags cannot be, and its task is not one
    // of a few such tasks, the row is left right after the body test,
    // without looking anything up.
    const bool tagsMayHit = tagTextMatches.mayHit() || untaggedMatch;
    const bool bodyDecides = !tagsMayHit && tasksMatchingAsWholes == 0;
    std::optional<BytesSet> fewTasksMatchingAsWholes;
    if (!tagsMayHit && tasksMatchingAsWholes > 0 && tasksMatchingAsWholes <= kFewTasks) {
        fewTasksMatchingAsWholes.emplace();
        for (const auto& [key, i] : index->byId) {
            const TaskMatches& matches = taskMatches[static_cast<size_t>(i)];
            if (matches.title || matches.project) {
                fewTasksMatchingAsWholes->insert(key);
            }
        }
    }

    std::vector<RankedMatch> matches;
    RowScan rows(connection, regexDialogScanStatement(projectId), projectId);
    while (rows.next()) {
        // A superseded search stops here, between prompts.
        if (cancel && cancel->isCancelled()) {
            throw OperationCancelledError();
        }
        const UserRegexCheckedMatch body = firstMatchUtf8(pattern, rows.bytes(2));
        if (!body.match && !body.exceededWorkLimit
            && (bodyDecides || (fewTasksMatchingAsWholes && !fewTasksMatchingAsWholes->contains(rows.key(1))))) {
            continue;
        }
        const auto found = index->byId.find(rows.key(1));
        if (found == index->byId.end() || !taskMatches[static_cast<size_t>(found->second)].inScope) {
            continue;
        }
        const std::string_view dialogKey = rows.key(0);
        if (!index->pendingDeleteDialogIds.empty() && index->pendingDeleteDialogIds.contains(dialogKey)) {
            continue;
        }
        if (body.exceededWorkLimit) {
            // Only a visible prompt in scope counts: without it the list would be incomplete.
            throw UserRegexTooComplexError();
        }
        const IndexedTask& task = index->tasks[static_cast<size_t>(found->second)];
        TaskMatches& taskMatch = taskMatches[static_cast<size_t>(found->second)];
        taskMatch.hasVisibleDialog = true;
        std::optional<FieldSearchMatch> match;
        if (body.match) {
            // Only a hit's text is decoded.
            const QString bodyText = rows.text(2);
            match = FieldSearchMatch{0, body.match->start,
                                     excerptPreview(bodyText, body.match->start, body.match->end)};
        } else if (taskMatch.title) {
            match = FieldSearchMatch{1, taskMatch.title->start,
                                     labeledPreview(kTaskLabel, task.rawTitle, taskMatch.title->start,
                                                    taskMatch.title->end)};
        } else {
            const auto tags = tagTexts->byDialog.find(dialogKey);
            const QString tagText = tags == tagTexts->byDialog.end() ? QString() : tags->second;
            const std::optional<UserRegexMatch> tagMatch =
                tags == tagTexts->byDialog.end() ? untaggedMatch : tagTextMatches.of(tagText);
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

    // Task-only hits: the tasks in scope without a visible prompt. The scan
    // saw the prompts of the tasks it had a hit in; for the others, only
    // those whose title, notes or project name match are looked up.
    std::vector<int> candidates;
    for (const int i : tasksInScope) {
        const TaskMatches& matches = taskMatches[static_cast<size_t>(i)];
        if (matches.hasVisibleDialog) {
            continue;
        }
        const QString& notes = index->tasks[static_cast<size_t>(i)].notes;
        bool candidate = matches.title || matches.project;
        if (!candidate && pattern.mayMatch(notes)) {
            const UserRegexCheckedMatch checked = pattern.firstMatchChecked(notes);
            candidate = checked.match || checked.exceededWorkLimit;
        }
        if (candidate) {
            candidates.push_back(i);
        }
    }
    const QSet<QString> withVisibleDialogs = tasksWithVisibleDialogs(connection, *index, candidates);
    std::vector<RankedMatch> taskHits;
    for (const int i : candidates) {
        const IndexedTask& task = index->tasks[static_cast<size_t>(i)];
        if (withVisibleDialogs.contains(task.id)) {
            continue;
        }
        // Throws when the notes of a task without prompts are too complex.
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
