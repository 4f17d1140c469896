/*
 * Keeps an in-memory index of the visible tasks and the joined tag names of prompts, so that
 * searches need not read and tokenize them again. A build walks the task rows in row id order,
 * gives each task a slot number and files its tokens into four posting lists; candidates() then
 * intersects those lists. After commits, refresh() patches the same structures from the changed
 * row ids, or returns false when a rebuild is cheaper or the slot order would break. Slot numbers
 * are what the postings and maps share, so a slot must never move.
 */
#include "infrastructure/repositories/search_repository_internal.h"

#include "core/utils/json.h"
#include "infrastructure/database/read_cache.h"
#include "infrastructure/database/sql_statement.h"
#include "infrastructure/repositories/query_helpers.h"

#include <QtCore/QHash>

#include <algorithm>
#include <array>
#include <iterator>
#include <limits>

namespace corvane::search_internal {

namespace {

// Simple case folding code point by code point: what Qt::CaseInsensitive
// compares, so a folded prefix is a prefix without case.
QString folded(const QString& text)
{
    // Surrogate pairs are joined before folding and split again after, because half a pair has no
    // case of its own. An unpaired surrogate goes through as a single unit.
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
    // A negative start means no token is open. For "fix_bug 42" a token opens at 0, closes at the
    // space at 7 as "fix_bug", and another opens at 8; it is still open when the loop ends, so the
    // check after the loop adds "42".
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
    // Tasks must arrive in ascending order. Then comparing with the last entry is enough to drop a
    // token repeated within one task, and the list is already sorted for the binary searches and
    // intersections that follow.
    void add(const QString& token, int task)
    {
        std::vector<int>& tasks = map_[token];
        if (tasks.empty() || tasks.back() != task) {
            tasks.push_back(task);
        }
    }

    // The hash has no useful order, so the tokens are sorted first and the task lists are then
    // moved out in that order. This keeps position i of tokens and position i of tasks describing
    // the same token. The builder is left empty.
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

// The tokens of one task: its title's, and the rest (notes, project name)
// that only the all-fields postings hold.
struct TaskTokens {
    QStringList title;
    QStringList others;
};

// The build passes projectTokens, so a project name shared by many tasks is tokenized once. A
// refresh touches few tasks and leaves it null. The result must depend on the task's texts alone,
// because removal works out the tokens again instead of storing them.
TaskTokens taskTokens(const IndexedTask& task, QHash<QString, QStringList>* projectTokens = nullptr)
{
    TaskTokens tokens{tokenTexts(task.rawTitle), tokenTexts(task.notes)};
    if (projectTokens) {
        auto project = projectTokens->find(task.projectName);
        if (project == projectTokens->end()) {
            project = projectTokens->insert(task.projectName, tokenTexts(task.projectName));
        }
        tokens.others += *project;
    } else {
        tokens.others += tokenTexts(task.projectName);
    }
    return tokens;
}

// The visible tasks (restricted by `condition` when given), in row order.
QString visibleTaskStatement(const QString& condition)
{
    QString sql = QStringLiteral(
        "SELECT c.id,\n"
        "COALESCE(c.title, ''),\n"
        "COALESCE(NULLIF(c.title, ''), 'Untitled task'),\n"
        "COALESCE(c.status, 'OPEN'),\n"
        "c.project_id,\n"
        "p.name,\n"
        "COALESCE(c.task_notes, ''),\n"
        "c.updated_at,\n"
        "c.last_activity_at,\n"
        "c.rowid\n"
        "FROM conversations c\n"
        "JOIN projects p ON p.id = c.project_id\n"
        "WHERE c.archived_at IS NULL\n");
    // The condition is appended as a further AND term, so a refresh reads its few rows under the
    // same visibility rules as the full build. Both pending-delete exclusions follow: a task is
    // hidden by its own mark or by its project's.
    if (!condition.isEmpty()) {
        sql += QStringLiteral("AND ") + condition + QLatin1Char('\n');
    }
    query_helpers::appendPendingDeleteExclusion(sql, QStringLiteral("cm"), QStringLiteral("conversation"),
                                                QStringLiteral("c.id"), QString(), QString());
    query_helpers::appendPendingDeleteExclusion(sql, QStringLiteral("pm"), QStringLiteral("project"),
                                                QStringLiteral("c.project_id"), QString(), QString());
    // Slots are handed out in this order, so ascending slot numbers mean ascending row ids. The
    // order of candidates() and the append check in refresh() both rest on that.
    return sql + QStringLiteral("ORDER BY c.rowid");
}

QString shared(QSet<QString>& texts, const QString& text)
{
    // QSet::insert leaves an equal element in place and returns an iterator to it, so the returned
    // copy shares the character data of the first such text. Texts no longer used stay in the set
    // until a rebuild.
    return *texts.insert(text);
}

IndexedTask indexedTaskOf(const SqlStatement& rows, QSet<QString>& sharedTexts)
{
    // The initializers follow both the column order of visibleTaskStatement and the member order
    // of IndexedTask; changing one of the three means changing the others.
    return IndexedTask{rows.text(0),
                       rows.text(1),
                       rows.text(2),
                       shared(sharedTexts, rows.text(3)),
                       shared(sharedTexts, rows.text(4)),
                       shared(sharedTexts, rows.text(5)),
                       rows.text(6),
                       rows.integer(7),
                       rows.integerOrNull(8),
                       rows.integer(9),
                       true};
}

// The sync rows that hide something, as (row id, entity type, entity id).
const QString kPendingSyncRowsStatement = QStringLiteral(
    "SELECT rowid, entity_type, entity_id, pending_delete FROM entity_sync_meta\n"
    "WHERE pending_delete = 1\n"
    "AND entity_type IN ('dialog', 'conversation', 'project')");

// A type other than dialog or conversation falls through to projects, so callers must pass only
// the three types that the sync statements select.
BytesSet& pendingSetOf(VisibleTaskIndex& index, QByteArrayView type)
{
    if (type == QByteArrayView("dialog")) {
        return index.pendingDeleteDialogIds;
    }
    return type == QByteArrayView("conversation") ? index.pendingDeleteTaskIds : index.pendingDeleteProjectIds;
}

// The four posting lists a task's tokens go into.
enum class Posting { foldedTitle, rawTitle, foldedAll, rawAll };

// Calls fn(posting, token) for every token of the task in every list it
// belongs to: the title's in all four, the rest in the all-fields lists.
template<class Fn>
void forEachTaskPosting(const TaskTokens& tokens, Fn&& fn)
{
    // The fold is computed once per title token and used for two lists. Title tokens go into the
    // all-fields lists too, so that a search over the three fields needs a single lookup per
    // token.
    for (const QString& token : tokens.title) {
        const QString fold = folded(token);
        fn(Posting::foldedTitle, fold);
        fn(Posting::rawTitle, token);
        fn(Posting::foldedAll, fold);
        fn(Posting::rawAll, token);
    }
    for (const QString& token : tokens.others) {
        fn(Posting::foldedAll, folded(token));
        fn(Posting::rawAll, token);
    }
}

TokenPostings& postingsOf(VisibleTaskIndex& index, Posting posting)
{
    switch (posting) {
    case Posting::foldedTitle:
        return index.foldedTitle;
    case Posting::rawTitle:
        return index.rawTitle;
    case Posting::foldedAll:
        return index.foldedAll;
    case Posting::rawAll:
        break;
    }
    return index.rawAll;
}

void addTaskTokens(VisibleTaskIndex& index, const TaskTokens& tokens, int at)
{
    forEachTaskPosting(tokens, [&](Posting posting, const QString& token) { postingsOf(index, posting).add(token, at); });
}

// Pass the tokens of the texts that were indexed, not of the new ones; otherwise stale postings
// would keep pointing at the slot.
void removeTaskTokens(VisibleTaskIndex& index, const TaskTokens& tokens, int at)
{
    forEachTaskPosting(tokens,
                       [&](Posting posting, const QString& token) { postingsOf(index, posting).remove(token, at); });
}

std::shared_ptr<VisibleTaskIndex> buildVisibleTaskIndex(SqlConnection& connection)
{
    auto index = std::make_shared<VisibleTaskIndex>();
    // One builder per Posting value, indexed by the enumerator's number, so the array size has to
    // follow the enum.
    std::array<PostingsBuilder, 4> builders;
    // Tokens of each project name, found once.
    QHash<QString, QStringList> projectTokens;
    SqlStatement rows(connection, visibleTaskStatement(QString()));
    while (rows.step()) {
        IndexedTask task = indexedTaskOf(rows, index->sharedTexts);
        // The slot number is the size before the push, and the tokens are filed before the task is
        // moved from. The first row gets slot 0, the next slot 1.
        const int at = static_cast<int>(index->tasks.size());
        forEachTaskPosting(taskTokens(task, &projectTokens), [&](Posting posting, const QString& token) {
            builders[static_cast<size_t>(posting)].add(token, at);
        });
        index->slotByRowId.emplace(task.rowId, at);
        index->tasks.push_back(std::move(task));
    }
    // Filled after the loop, so that its nodes and keys lie together in
    // memory: each full-text hit looks its task up here.
    index->byId.reserve(index->tasks.size());
    for (size_t i = 0; i < index->tasks.size(); ++i) {
        index->byId.emplace(index->tasks[i].id.toStdString(), static_cast<int>(i));
    }
    // Each hiding row is remembered with its type and entity id under its row id. When such a row
    // is deleted later, the table can no longer tell what it hid, and refresh() looks it up here.
    SqlStatement pending(connection, kPendingSyncRowsStatement);
    while (pending.step()) {
        const std::string id(bytesOf(pending.textBytes(2)));
        pendingSetOf(*index, pending.textBytes(1)).insert(id);
        index->pendingSyncRows.emplace(pending.integer(0), std::make_pair(pending.text(1), id));
    }
    // Hidden and empty projects are included, because this map only serves to turn a changed or
    // deleted row id back into the project id it had.
    SqlStatement projects(connection, QStringLiteral("SELECT rowid, id FROM projects"));
    while (projects.step()) {
        index->projectIdByRowId.emplace(projects.integer(0), projects.text(1));
    }
    for (const Posting posting : {Posting::foldedTitle, Posting::rawTitle, Posting::foldedAll, Posting::rawAll}) {
        postingsOf(*index, posting) = builders[static_cast<size_t>(posting)].finish();
    }
    return index;
}

QString jsonArrayOf(const std::vector<qint64>& values)
{
    OrderedJson array = OrderedJson::array();
    for (const qint64 value : values) {
        array.push_back(value);
    }
    return QString::fromUtf8(dumpJson(array));
}

QString jsonArrayOf(const QSet<QString>& values)
{
    OrderedJson array = OrderedJson::array();
    for (const QString& value : values) {
        array.push_back(toJsonString(value));
    }
    return QString::fromUtf8(dumpJson(array));
}

// A set has no order. Ascending row ids let refresh() append new tasks one after another without
// breaking the slot order.
std::vector<qint64> sortedRowIds(const std::unordered_set<qint64>& rows)
{
    std::vector<qint64> sorted(rows.begin(), rows.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

std::vector<int> intersect(const std::vector<int>& a, const std::vector<int>& b)
{
    std::vector<int> out;
    // Both inputs must be sorted ascending, as the posting lists are; the output then is as well.
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

}  // namespace

std::vector<int> TokenPostings::withPrefix(const QString& prefix) const
{
    std::vector<int> out;
    // Tokens sharing a prefix stand next to each other in sorted order, starting at the lower
    // bound. With "fix" (tasks 0, 3), "fixed" (1, 3) and "flow", the prefix "fix" collects 0, 3,
    // 1, 3 and stops at "flow". Sorting and removing duplicates gives 0, 1, 3, ready for
    // intersect().
    for (auto it = std::lower_bound(tokens.begin(), tokens.end(), prefix);
         it != tokens.end() && it->startsWith(prefix); ++it) {
        const std::vector<int>& found = tasks[static_cast<size_t>(it - tokens.begin())];
        out.insert(out.end(), found.begin(), found.end());
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

void TokenPostings::add(const QString& token, int task)
{
    auto it = std::lower_bound(tokens.begin(), tokens.end(), token);
    // The position is taken before the insert, which invalidates the iterator. A new token needs
    // an entry at the same position in both vectors, or every later token would be paired with the
    // wrong tasks.
    const auto at = it - tokens.begin();
    if (it == tokens.end() || *it != token) {
        tokens.insert(it, token);
        tasks.insert(tasks.begin() + at, std::vector<int>{});
    }
    std::vector<int>& holders = tasks[static_cast<size_t>(at)];
    const auto slot = std::lower_bound(holders.begin(), holders.end(), task);
    if (slot == holders.end() || *slot != task) {
        holders.insert(slot, task);
    }
}

void TokenPostings::remove(const QString& token, int task)
{
    const auto it = std::lower_bound(tokens.begin(), tokens.end(), token);
    // Removing an unknown token, or a task that is not among the token's holders, does nothing.
    // That matters because a word repeated in a task's texts is removed once per occurrence.
    if (it == tokens.end() || *it != token) {
        return;
    }
    // An emptied token stays: it narrows to nothing, as an absent one does.
    std::vector<int>& holders = tasks[static_cast<size_t>(it - tokens.begin())];
    const auto slot = std::lower_bound(holders.begin(), holders.end(), task);
    if (slot != holders.end() && *slot == task) {
        holders.erase(slot);
    }
}

std::shared_ptr<const VisibleTaskIndex> VisibleTaskIndex::of(SqlConnection& connection)
{
    // A connection without a read cache gets nullptr instead of a costly build, which lets the
    // caller choose a plain statement. With a cache, the first call builds the index and stores it
    // for later searches.
    ReadCache* cache = readCacheFor(connection);
    if (!cache) {
        return nullptr;
    }
    if (std::shared_ptr<const VisibleTaskIndex> kept = cache->find<VisibleTaskIndex>()) {
        return kept;
    }
    std::shared_ptr<VisibleTaskIndex> built = buildVisibleTaskIndex(connection);
    cache->put(built);
    return built;
}

std::shared_ptr<const VisibleTaskIndex> VisibleTaskIndex::orBuild(SqlConnection& connection)
{
    // An index built here is not stored anywhere; it lives as long as the caller holds the
    // pointer.
    std::shared_ptr<const VisibleTaskIndex> index = of(connection);
    return index ? index : buildVisibleTaskIndex(connection);
}

namespace {

// Adds each prompt's tag text from rows of (prompt id, tag name) grouped by
// prompt in tag id order.
void collectTagTexts(SqlStatement& rows, BytesMap<QString>& byDialog)
{
    // The id is copied because the row's bytes do not outlast the next step. The text pointer
    // stays valid while the map grows, since an unordered_map does not move its elements. Rows
    // (p1, ui), (p1, bug), (p2, ui) give "ui bug" for p1 and "ui" for p2; rows not grouped by
    // prompt would overwrite earlier names.
    std::string lastId;
    QString* lastText = nullptr;
    while (rows.step()) {
        const std::string_view id = bytesOf(rows.textBytes(0));
        if (lastText && id == lastId) {
            *lastText += QLatin1Char(' ') + rows.text(1);
        } else {
            lastId = id;
            lastText = &byDialog.insert_or_assign(lastId, rows.text(1)).first->second;
        }
    }
}

const QString kTagTextRows = QStringLiteral(
    "SELECT dt.dialog_id, t.name\n"
    "FROM dialog_tags dt\n"
    "JOIN tags t ON t.id = dt.tag_id\n");

}  // namespace

std::shared_ptr<const DialogTagTexts> DialogTagTexts::orBuild(SqlConnection& connection)
{
    ReadCache* cache = readCacheFor(connection);
    if (cache) {
        if (std::shared_ptr<const DialogTagTexts> kept = cache->find<DialogTagTexts>()) {
            return kept;
        }
    }
    auto texts = std::make_shared<DialogTagTexts>();
    SqlStatement rows(connection, kTagTextRows + QStringLiteral("ORDER BY dt.dialog_id, dt.tag_id"));
    collectTagTexts(rows, texts->byDialog);
    if (cache) {
        cache->put(texts);
    }
    return texts;
}

bool DialogTagTexts::refresh(SqlConnection& connection, const RowChanges& changes)
{
    const auto& changedLinks = changes.of(QStringLiteral("dialog_tags"));
    const auto& changedTags = changes.of(QStringLiteral("tags"));
    // Nothing that feeds the texts has changed, so the kept ones stay as they are. Returning false
    // further down asks for a rebuild.
    if (changedLinks.empty() && changedTags.empty()) {
        return true;
    }
    constexpr size_t kRebuildAbove = 4096;
    if (changedLinks.size() + changedTags.size() > kRebuildAbove) {
        return false;
    }
    // The prompts whose tag text may have changed: those a changed link
    // belonged to or belongs to, and those linked to a renamed or new tag
    // (a deleted tag's links go with it, and are changed links).
    const auto& oldKeys = changes.oldKeysOf(QStringLiteral("dialog_tags"));
    // A deleted link can no longer be read from the table, so its prompt comes from the old keys
    // reported with the change. The two queries below add the prompts that the current rows point
    // to.
    BytesSet dialogs(oldKeys.begin(), oldKeys.end());
    const auto addDialogsOf = [&](const QString& sql, const std::unordered_set<qint64>& rows) {
        if (rows.empty()) {
            return;
        }
        // The row ids travel as one JSON array in a single bound parameter, so the statement text
        // stays the same however many there are.
        SqlStatement found(connection, sql, {jsonArrayOf(sortedRowIds(rows))});
        while (found.step()) {
            dialogs.emplace(bytesOf(found.textBytes(0)));
        }
    };
    addDialogsOf(QStringLiteral("SELECT dialog_id FROM dialog_tags WHERE rowid IN (SELECT value FROM json_each(?))"),
                 changedLinks);
    addDialogsOf(QStringLiteral("SELECT dt.dialog_id FROM tags t JOIN dialog_tags dt ON dt.tag_id = t.id\n"
                                "WHERE t.rowid IN (SELECT value FROM json_each(?))"),
                 changedTags);
    // Checked again because one renamed tag may be linked to thousands of prompts even though it
    // counts as a single changed row.
    if (dialogs.size() > kRebuildAbove) {
        return false;
    }
    OrderedJson ids = OrderedJson::array();
    for (const std::string& id : dialogs) {
        // Old texts are erased before the new ones are read. A prompt that lost its last tag
        // yields no row below and so rightly stays absent.
        byDialog.erase(id);
        ids.push_back(id);
    }
    SqlStatement rows(connection,
                      kTagTextRows
                          + QStringLiteral("WHERE dt.dialog_id IN (SELECT value FROM json_each(?))\n"
                                           "ORDER BY dt.dialog_id, dt.tag_id"),
                      {QString::fromUtf8(dumpJson(ids))});
    collectTagTexts(rows, byDialog);
    return true;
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
            // The key must be made the way the chosen postings were: folded for a search without
            // case, as written otherwise. Folded, "Fix" and "fix" become one key, and the second
            // is skipped.
            const QString key = caseSensitive ? token : folded(token);
            if (seen.contains(key)) {
                continue;
            }
            seen.insert(key);
            std::vector<int> tasksWithToken = postings.withPrefix(key);
            // An unset value means no token has narrowed the list yet, unlike an empty list, which
            // ends the search at once. If "fix" gives 0, 3, 5 and "log" gives 3, 4, only task 3
            // remains.
            narrowed = narrowed ? intersect(*narrowed, tasksWithToken) : std::move(tasksWithToken);
            if (narrowed->empty()) {
                return {};
            }
        }
    }
    std::vector<int> result;
    // Narrowed lists need no check for live slots, because a task that leaves has its tokens taken
    // out of the postings. The walk over the slots does need it.
    if (narrowed) {
        result = std::move(*narrowed);
    } else {
        result.reserve(tasks.size() - deadSlots);
        for (size_t i = 0; i < tasks.size(); ++i) {
            if (tasks[i].live) {
                result.push_back(static_cast<int>(i));
            }
        }
    }
    if (projectId) {
        std::erase_if(result, [&](int i) { return tasks[static_cast<size_t>(i)].projectId != *projectId; });
        // The task statement walks one project's tasks through its index:
        // newest activity first (no activity last), then by row.
        const auto activity = [&](int i) {
            return tasks[static_cast<size_t>(i)].lastActivityAt.value_or(std::numeric_limits<qint64>::min());
        };
        // A stable sort keeps row order among equal times. Slots 0 to 3 with activities 5, none, 9
        // and 5 come out as 2, 0, 3, 1.
        std::stable_sort(result.begin(), result.end(), [&](int a, int b) { return activity(a) > activity(b); });
    }
    return result;
}

// Works from causes to effects: sync rows and projects first, then the task rows they touch, then
// departures, then arrivals and updates. Some false returns come after sets, slots or postings
// have been changed, so after false this object must be replaced, not searched.
bool VisibleTaskIndex::refresh(SqlConnection& connection, const RowChanges& changes)
{
    const auto& changedTasks = changes.of(QStringLiteral("conversations"));
    const auto& changedProjects = changes.of(QStringLiteral("projects"));
    const auto& changedSyncRows = changes.of(QStringLiteral("entity_sync_meta"));
    if (changedTasks.empty() && changedProjects.empty() && changedSyncRows.empty()) {
        return true;
    }
    // Past this many rows a rebuild is cheaper than row-by-row work.
    const size_t rebuildAbove = std::max<size_t>(512, tasks.size() / 8);
    if (changedTasks.size() + changedProjects.size() + changedSyncRows.size() > rebuildAbove) {
        return false;
    }

    // Tasks and projects whose visibility may have changed with a sync row.
    QSet<QString> affectedTaskIds;
    QSet<QString> affectedProjectIds;
    const auto noteAffected = [&](const QString& type, const QString& id) {
        if (type == QLatin1String("conversation")) {
            affectedTaskIds.insert(id);
        } else if (type == QLatin1String("project")) {
            affectedProjectIds.insert(id);
        }
    };
    if (!changedSyncRows.empty()) {
        const std::vector<qint64> rows = sortedRowIds(changedSyncRows);
        // One sync row per entity: a replaced row is reported as deleted
        // and then as inserted, so forgetting first and adding after is right.
        for (const qint64 row : rows) {
            // What the row used to hide is forgotten from the remembered entry, and its task or
            // project is noted as affected so that it can become visible again.
            const auto known = pendingSyncRows.find(row);
            if (known != pendingSyncRows.end()) {
                pendingSetOf(*this, known->second.first.toUtf8()).erase(known->second.second);
                noteAffected(known->second.first, QString::fromStdString(known->second.second));
                pendingSyncRows.erase(known);
            }
        }
        SqlStatement current(connection,
                             QStringLiteral("SELECT rowid, entity_type, entity_id, pending_delete\n"
                                            "FROM entity_sync_meta\n"
                                            "WHERE rowid IN (SELECT value FROM json_each(?))\n"
                                            "AND entity_type IN ('dialog', 'conversation', 'project')"),
                             {jsonArrayOf(rows)});
        while (current.step()) {
            const QString type = current.text(1);
            const std::string id(bytesOf(current.textBytes(2)));
            if (current.integer(3) == 1) {
                pendingSetOf(*this, current.textBytes(1)).insert(id);
                pendingSyncRows.insert_or_assign(current.integer(0), std::make_pair(type, id));
            }
            // Noted whether or not the mark is set, since clearing it changes visibility as much
            // as setting it. Prompts need no note: they are filtered through their pending set and
            // have no slot here.
            noteAffected(type, current.text(2));
        }
    }
    if (!changedProjects.empty()) {
        const std::vector<qint64> rows = sortedRowIds(changedProjects);
        for (const qint64 row : rows) {
            // The id the row had before comes from the kept map, as a deleted project cannot be
            // queried. The query after this loop adds the id it has now, which covers new and
            // renamed projects.
            const auto known = projectIdByRowId.find(row);
            if (known != projectIdByRowId.end()) {
                affectedProjectIds.insert(known->second);
                projectIdByRowId.erase(known);
            }
        }
        SqlStatement current(connection,
                             QStringLiteral("SELECT rowid, id FROM projects\n"
                                            "WHERE rowid IN (SELECT value FROM json_each(?))"),
                             {jsonArrayOf(rows)});
        while (current.step()) {
            projectIdByRowId.insert_or_assign(current.integer(0), current.text(1));
            affectedProjectIds.insert(current.text(1));
        }
    }

    // Every task row to read again: the changed ones, and those of the
    // affected tasks and projects, as they were and as they are now.
    std::unordered_set<qint64> rereadRows = changedTasks;
    if (!affectedTaskIds.isEmpty() || !affectedProjectIds.isEmpty()) {
        // The kept tasks supply those that were visible under an affected id. The query after this
        // loop adds those there now, including hidden tasks without a live slot that may be coming
        // back.
        for (const IndexedTask& task : tasks) {
            if (task.live && (affectedTaskIds.contains(task.id) || affectedProjectIds.contains(task.projectId))) {
                rereadRows.insert(task.rowId);
            }
        }
        SqlStatement current(connection,
                             QStringLiteral("SELECT rowid FROM conversations\n"
                                            "WHERE id IN (SELECT value FROM json_each(?1))\n"
                                            "OR project_id IN (SELECT value FROM json_each(?2))"),
                             {jsonArrayOf(affectedTaskIds), jsonArrayOf(affectedProjectIds)});
        while (current.step()) {
            rereadRows.insert(current.integer(0));
        }
    }
    // Reached when, for example, only prompts were marked for deletion: the pending sets above are
    // already up to date and no task has to be read.
    if (rereadRows.empty()) {
        return true;
    }
    // The limit is tested a second time because a single project row can pull in all of its tasks.
    if (rereadRows.size() > rebuildAbove) {
        return false;
    }
    const std::vector<qint64> rows = sortedRowIds(rereadRows);
    // A row id missing from this map after the query belongs to a task that was deleted, archived
    // or hidden, so its slot has to be given up.
    std::unordered_map<qint64, IndexedTask> visibleNow;
    SqlStatement current(connection, visibleTaskStatement(QStringLiteral("c.rowid IN (SELECT value FROM json_each(?))")),
                         {jsonArrayOf(rows)});
    while (current.step()) {
        IndexedTask task = indexedTaskOf(current, sharedTexts);
        visibleNow.emplace(task.rowId, std::move(task));
    }

    // Tasks that left first, so that a task whose row was replaced (a new
    // row id for the same id) keeps its entry by id.
    const auto leave = [&](int at) {
        IndexedTask& task = tasks[static_cast<size_t>(at)];
        // The tokens come from the texts still stored in the slot, so this must run before they
        // are overwritten. The texts stay there afterwards, but the slot is marked dead and holds
        // no postings.
        removeTaskTokens(*this, taskTokens(task), at);
        const auto byIdEntry = byId.find(bytesOf(QByteArrayView(task.id.toUtf8())));
        // The entry is dropped only if it points at this slot; another slot may own the id by now.
        if (byIdEntry != byId.end() && byIdEntry->second == at) {
            byId.erase(byIdEntry);
        }
        task.live = false;
        ++deadSlots;
    };
    for (const qint64 row : rows) {
        const auto slot = slotByRowId.find(row);
        if (slot == slotByRowId.end() || !tasks[static_cast<size_t>(slot->second)].live) {
            continue;
        }
        const auto now = visibleNow.find(row);
        const IndexedTask& was = tasks[static_cast<size_t>(slot->second)];
        // A row that now carries another id counts as a departure. Its slot is dead for the
        // moment, and the next loop fills it again with the new task.
        if (now == visibleNow.end() || now->second.id != was.id) {
            leave(slot->second);
        }
    }
    for (const qint64 row : rows) {
        const auto now = visibleNow.find(row);
        if (now == visibleNow.end()) {
            continue;
        }
        IndexedTask& task = now->second;
        auto slot = slotByRowId.find(row);
        if (slot == slotByRowId.end()) {
            // A new row comes after every kept one (row ids only grow at the
            // end); anything else reorders the slots: rebuild.
            if (!tasks.empty() && row < tasks.back().rowId) {
                return false;
            }
            slot = slotByRowId.emplace(row, static_cast<int>(tasks.size())).first;
            tasks.push_back(IndexedTask{});
            // A new slot starts out dead and counted as such, so the branch below treats new and
            // returning tasks alike and its decrement balances the count.
            tasks.back().live = false;
            ++deadSlots;
        }
        const int at = slot->second;
        // Taken after the push_back, which may move the vector's storage and leave earlier
        // references dangling.
        IndexedTask& was = tasks[static_cast<size_t>(at)];
        if (was.live) {
            // Postings depend on these three texts alone. A change of status, time or project id
            // skips the token work and is picked up when the whole task is moved in below.
            if (was.rawTitle != task.rawTitle || was.notes != task.notes || was.projectName != task.projectName) {
                removeTaskTokens(*this, taskTokens(was), at);
                addTaskTokens(*this, taskTokens(task), at);
            }
        } else {
            addTaskTokens(*this, taskTokens(task), at);
            --deadSlots;
        }
        const QByteArray id = task.id.toUtf8();
        const auto other = byId.find(bytesOf(QByteArrayView(id)));
        if (other != byId.end() && other->second != at) {
            // The same id on another row the commits left unreported: the
            // kept state is no longer trusted.
            return false;
        }
        byId.insert_or_assign(std::string(id.constData(), static_cast<size_t>(id.size())), at);
        // The move comes last, because the removal of old tokens above still reads the previous
        // texts from this slot.
        was = std::move(task);
    }
    // Mostly slots of tasks that left: rebuild rather than walk them.
    return deadSlots <= std::max<size_t>(1024, tasks.size() / 4);
}

QSet<QString> tasksWithVisibleDialogs(SqlConnection& connection, const VisibleTaskIndex& index,
                                      const std::vector<int>& candidates)
{
    QSet<QString> found;
    // Without candidates there is nothing to ask, and the statement is not run.
    if (candidates.empty()) {
        return found;
    }
    OrderedJson ids = OrderedJson::array();
    for (const int i : candidates) {
        ids.push_back(toJsonString(index.tasks[static_cast<size_t>(i)].id));
    }
    // The text is assembled on the first call and reused, since nothing in it depends on the
    // arguments. EXISTS can stop at a task's first visible prompt, so a task with many prompts
    // costs little more than one with a few.
    static const QString sql = [] {
        QString text = QStringLiteral(
            "SELECT j.value\n"
            "FROM json_each(?) j\n"
            "WHERE EXISTS (\n"
            "SELECT 1\n"
            "FROM dialogs d\n"
            "WHERE d.conversation_id = j.value\n");
        query_helpers::appendPendingDeleteExclusion(text, QStringLiteral("dm"), QStringLiteral("dialog"),
                                                    QStringLiteral("d.id"), QString(), QString());
        return text + QStringLiteral(")");
    }();
    SqlStatement rows(connection, sql, {QString::fromUtf8(dumpJson(ids))});
    // The result holds ids rather than slot numbers, so callers compare it with IndexedTask::id.
    // Tasks with no prompts, or with none but those pending a delete, are absent.
    while (rows.step()) {
        found.insert(rows.text(0));
    }
    return found;
}

}  // namespace corvane::search_internal
