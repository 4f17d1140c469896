// Pieces shared by the search operations of SearchRepository, which live in
// one file per concern: labels, previews, ranking of hits, the query pieces
// that hide what is not visible, and the task-level candidates.
#pragma once

#include "core/utils/user_regex.h"
#include "core/workspace_search_matcher.h"
#include "domain/models/search_models.h"
#include "infrastructure/database/read_cache.h"
#include "infrastructure/database/sql_connection.h"

#include <QtCore/QByteArrayView>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <optional>
#include <utility>
#include <vector>

namespace corvane::search_internal {

inline const QString kTaskLabel = QStringLiteral("Task");
inline const QString kTaskNotesLabel = QStringLiteral("Task notes");
inline const QString kTagsLabel = QStringLiteral("Tags");
inline const QString kProjectLabel = QStringLiteral("Project");
inline const QString kTitleLabel = QStringLiteral("Title");

// The dialog's tag names joined by one space.
inline const QString kTagsColumn = QStringLiteral(
    "COALESCE((\n"
    "SELECT GROUP_CONCAT(t.name, ' ')\n"
    "FROM dialog_tags dt\n"
    "JOIN tags t ON t.id = dt.tag_id\n"
    "WHERE dt.dialog_id = d.id\n"
    "), '') AS tags,\n");

// ----- previews (search_previews.cpp) -------------------------------------------

QString excerptPreview(const QString& text, qsizetype matchStart, qsizetype matchEnd, qsizetype leadingContext = 40,
                       qsizetype trailingContext = 68);
QString labeledPreview(const QString& label, const QString& text, qsizetype matchStart, qsizetype matchEnd);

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

void sortRankedMatches(std::vector<RankedMatch>& matches);
std::vector<DialogSearchResult> rankedResults(std::vector<RankedMatch> matches);
QList<WorkspaceSearchableField> plainFields(const std::vector<SearchableField>& fields);

// The first field, in order, where the chunks match best supplies the
// preview; nothing unless every chunk matches in some field.
std::optional<FieldSearchMatch> findChunkFieldMatch(const std::vector<SearchableField>& fields,
                                                    const QList<WorkspaceSearchChunk>& chunks, bool caseSensitive,
                                                    bool wholeWord);
// The pattern's first match in a text of a whole-library search. Throws
// UserRegexTooComplexError when the engine gave up on the text: the search
// would otherwise end incomplete without a word.
inline std::optional<UserRegexMatch> checkedFirstMatch(const UserRegex& pattern, const QString& text)
{
    const UserRegexCheckedMatch checked = pattern.firstMatchChecked(text);
    if (checked.exceededWorkLimit) {
        throw UserRegexTooComplexError();
    }
    return checked.match;
}

// The first labelled text, in order, where the pattern matches.
std::optional<FieldSearchMatch> findRegexFieldMatch(const UserRegex& pattern,
                                                    const std::vector<std::pair<QString, QString>>& labelledTexts);

// ----- query fragments (search_query_fragments.cpp) -----------------------------------

// The pending-delete exclusions of a dialog d of a conversation c, after a
// WHERE clause that names both.
void appendVisibleDialogSearchFilter(QString& sql);
void appendProjectFilter(QString& sql, SqlArgs& args, const std::optional<QString>& projectId);
// The sources and conditions of the full-text prompt statements: the index
// rows matching the expression, of visible prompts, in the project if given.
void appendFullTextDialogMatch(QString& sql, SqlArgs& args, const QString& expression,
                               const std::optional<QString>& projectId);
// Only quoted tokens of letters, numbers and underscores: no user text can
// become full-text query syntax.
QString ftsQuery(const QString& query, bool wholeWord);
DialogSearchResult dialogResult(const SqlRow& row, const QString& titleColumn, const QString& preview);

enum class TaskCandidates { withVisibleDialogs, withoutVisibleDialogs };

// The visible tasks of the kind, in the project if given, minus the excluded
// ones; with chunks, only those whose fields may hold every token.
void forEachConversationCandidate(SqlConnection& connection, TaskCandidates kind,
                                  const std::optional<QString>& projectId, const QStringList& excludedIds,
                                  const std::function<void(const SqlRow&)>& fn,
                                  const QList<WorkspaceSearchChunk>* prefilterChunks = nullptr,
                                  bool caseSensitive = false);
RankedMatch taskLevelMatch(const SqlRow& row, const FieldSearchMatch& match);

// ----- the visible tasks, kept between searches (search_task_index.cpp) ----------------

// Keyed by the stored UTF-8 bytes, compared as SQLite compares text; looked
// up with the bytes of the row at hand, so ids are decoded only for hits.
// (QHash over these ids measured several times slower.)
struct BytesHash {
    using is_transparent = void;
    size_t operator()(std::string_view bytes) const { return std::hash<std::string_view>{}(bytes); }
};
template<class V>
using BytesMap = std::unordered_map<std::string, V, BytesHash, std::equal_to<>>;
using BytesSet = std::unordered_set<std::string, BytesHash, std::equal_to<>>;

inline std::string_view bytesOf(QByteArrayView view)
{
    return std::string_view(view.data(), static_cast<size_t>(view.size()));
}

struct IndexedTask {
    QString id;
    QString rawTitle;
    QString displayTitle;
    QString status;
    QString projectId;
    QString projectName;
    QString notes;
    qint64 updatedAt = 0;
    std::optional<qint64> lastActivityAt;
    qint64 rowId = 0;
    // False once the task left the visible set; its slot waits for a rebuild
    // (or for the task to come back).
    bool live = true;
};

// Tokens, sorted, each with the ascending indexes of the tasks holding it.
struct TokenPostings {
    std::vector<QString> tokens;
    std::vector<std::vector<int>> tasks;

    // The tasks holding a token that starts with `prefix`, ascending.
    std::vector<int> withPrefix(const QString& prefix) const;
    void add(const QString& token, int task);
    void remove(const QString& token, int task);
};

// Every visible task (not archived, neither it nor its project waiting for
// a delete) with its tokens: the title's alone, and those of the title, the
// notes and the project name together, each folded and as written. Kept in
// the read-only connection's cache, built once and then refreshed from the
// rows the writer's commits changed.
struct VisibleTaskIndex : ReadCacheEntry {
    // By row id; slots of tasks that left (live == false) stay in place, so
    // the indexes held by the postings never move.
    std::vector<IndexedTask> tasks;
    // Live tasks only.
    BytesMap<int> byId;
    std::unordered_map<qint64, int> slotByRowId;
    size_t deadSlots = 0;
    // Prompts, tasks and projects waiting for a delete, and the sync rows
    // that say so (to forget them when such a row goes).
    BytesSet pendingDeleteDialogIds;
    BytesSet pendingDeleteTaskIds;
    BytesSet pendingDeleteProjectIds;
    std::unordered_map<qint64, std::pair<QString, std::string>> pendingSyncRows;
    std::unordered_map<qint64, QString> projectIdByRowId;
    // One copy of each status, project id and project name, shared by the
    // tasks: a search copies them into every hit, and shared copies stay in
    // the CPU's cache.
    QSet<QString> sharedTexts;
    TokenPostings foldedTitle;
    TokenPostings rawTitle;
    TokenPostings foldedAll;
    TokenPostings rawAll;

    // The index of the read-only connection; nullptr on any other connection.
    static std::shared_ptr<const VisibleTaskIndex> of(SqlConnection& connection);
    // That index, or on any other connection one built for this search.
    static std::shared_ptr<const VisibleTaskIndex> orBuild(SqlConnection& connection);
    // The live tasks, in the project if given, that may match every chunk in
    // the title (or in any of the three fields), in the order the task
    // statement walks them. A superset: the caller still matches each one.
    std::vector<int> candidates(const QList<WorkspaceSearchChunk>& chunks, bool caseSensitive, bool allFields,
                                const std::optional<QString>& projectId) const;

    bool refresh(SqlConnection& connection, const RowChanges& changes) override;
};

// Each tagged prompt's tag names joined by one space, in tag id order (the
// order in which a per-prompt GROUP_CONCAT visits them through the
// (dialog_id, tag_id) key); kept like the task index, rebuilt when tags change.
struct DialogTagTexts : ReadCacheEntry {
    BytesMap<QString> byDialog;

    static std::shared_ptr<const DialogTagTexts> orBuild(SqlConnection& connection);
    bool refresh(SqlConnection& connection, const RowChanges& changes) override;
};

// Which of the candidate tasks have a prompt that is not waiting for a delete.
QSet<QString> tasksWithVisibleDialogs(SqlConnection& connection, const VisibleTaskIndex& index,
                                      const std::vector<int>& candidates);

}  // namespace corvane::search_internal
