#include "presentation/kanban/conversation_kanban_filtering.h"

#include "core/dialog_status.h"
#include "core/utils/text_normalizer.h"
#include "presentation/kanban/conversation_kanban_organizer.h"

#include <QtCore/QHash>

#include <algorithm>

namespace corvane {

ConversationKanbanFilters::ConversationKanbanFilters(ConversationStatusFilter statusFilter,
                                                     std::optional<QString> projectId, QString query)
    : statusFilter_(std::move(statusFilter)), projectId_(std::move(projectId)), query_(std::move(query))
{
}

QString ConversationKanbanFilters::normalizedQuery() const
{
    return TextNormalizer::normalizeComparableText(query_);
}

namespace {

// Appends normalizeComparableText(text).toLower() to out. Text of ASCII
// only (nearly all of it) takes one pass with no temporary strings; for
// ASCII the steps reduce to: white-space runs become one space, none at
// either end, A-Z lowered. Anything else takes the general path.
void appendFolded(QString& out, const QString& text)
{
    // Written through a pointer into room made once (folding never
    // lengthens ASCII): appending character by character checked the
    // string's capacity and sharing on every one, most of the texts' cost.
    const qsizetype start = out.size();
    out.resize(start + text.size());
    char16_t* const begin = reinterpret_cast<char16_t*>(out.data()) + start;
    char16_t* end = begin;
    bool pendingSpace = false;
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c >= 0x80) {
            out.truncate(start);
            out += TextNormalizer::normalizeComparableText(text).toLower();
            return;
        }
        if (c == 0x20 || (c >= 0x09 && c <= 0x0D)) {
            pendingSpace = end != begin;
            continue;
        }
        if (pendingSpace) {
            *end++ = u' ';
            pendingSpace = false;
        }
        *end++ = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    }
    out.truncate(start + (end - begin));
}

}  // namespace

QString ConversationKanbanTaskIndex::searchTextOf(const ConversationSummary& c)
{
    const QString title = c.explicitTitleOrFallback();
    QString joined;
    joined.reserve(title.size() + c.derivedTitle.size() + c.taskNotes.size() + c.previewText.size()
                   + c.projectName.size() + 4);
    appendFolded(joined, title);
    for (const QString* text : {&c.derivedTitle, &c.taskNotes, &c.previewText, &c.projectName}) {
        joined += QLatin1Char('\n');
        appendFolded(joined, *text);
    }
    return joined;
}

namespace {

bool sameText(const QString& a, const QString& b)
{
    // Strings shared with the list before compare by pointer.
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

bool sameText(const std::optional<QString>& a, const std::optional<QString>& b)
{
    return a.has_value() == b.has_value() && (!a || sameText(*a, *b));
}

// Ids compared while looking for a task's place before: most are other
// tasks' ids, told apart by their ends before the whole is compared.
bool sameId(const QString& a, const QString& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    if (a.constData() == b.constData() || a.isEmpty()) {
        return true;
    }
    return a.front() == b.front() && a.back() == b.back() && a == b;
}

// What the display orders compare, the same in both tasks.
bool sameOrderKeys(const ConversationSummary& a, const ConversationSummary& b)
{
    return a.pinned == b.pinned && a.lastActivityAt == b.lastActivityAt && a.updatedAt == b.updatedAt
           && a.completedAt == b.completedAt && a.priority == b.priority && a.createdAt == b.createdAt
           && sameText(a.explicitTitle, b.explicitTitle);
}

// Each task's place in the list before (-1 for a new one) and each place
// before's task now. Most lists keep their order or move one task: the
// place the last match suggests is tried first, then the places around
// it, nearest first; only a list with many new or far-moved tasks pays
// for a table of every id.
template <typename IdBefore>
void matchPlaces(const std::vector<ConversationSummary>& tasks, size_t beforeCount, IdBefore idBefore,
                 std::vector<int>& oldOf, std::vector<int>& newOf)
{
    const qsizetype n = qsizetype(beforeCount);
    oldOf.assign(tasks.size(), -1);
    newOf.assign(beforeCount, -1);
    QHash<QString, int> placeOf;
    bool hashed = false;
    qsizetype budget = 2 * n + 64;  // places looked at around a guess, for the whole list
    qsizetype shift = 0;
    for (size_t i = 0; i < tasks.size(); ++i) {
        const QString& id = tasks[i].id;
        const qsizetype guess = qsizetype(i) + shift;
        int old = -1;
        for (const qsizetype at : {guess, qsizetype(i)}) {
            if (at >= 0 && at < n && sameId(idBefore(at), id)) {
                old = int(at);
                break;
            }
        }
        if (old < 0 && !hashed) {
            const qsizetype reach = std::max(guess, n - 1 - guess);
            for (qsizetype d = 1; d <= reach && old < 0 && budget > 0; ++d) {
                for (const qsizetype at : {guess - d, guess + d}) {
                    if (at >= 0 && at < n) {
                        --budget;
                        if (sameId(idBefore(at), id)) {
                            old = int(at);
                            break;
                        }
                    }
                }
            }
            if (old < 0 && budget <= 0) {
                placeOf.reserve(n);
                for (qsizetype j = n - 1; j >= 0; --j) {
                    placeOf.insert(idBefore(j), int(j));  // the first of a repeated id
                }
                hashed = true;
            }
        }
        if (old < 0 && hashed) {
            old = placeOf.value(id, -1);
        }
        if (old >= 0) {
            shift = old - qsizetype(i);
            // A repeated id keeps its first place only.
            if (newOf[size_t(old)] < 0) {
                oldOf[i] = old;
                newOf[size_t(old)] = int(i);
            }
        }
    }
}

std::vector<int> allPlaces(size_t count)
{
    std::vector<int> all(count);
    for (size_t i = 0; i < count; ++i) {
        all[i] = int(i);
    }
    return all;
}

// Statuses compare exactly, so DONE is the one slot of that text.
int doneStatusSlot()
{
    static const int slot = DialogStatus::canonicalIndex(DialogStatus::done.toString()).value_or(-1);
    return slot;
}

}  // namespace

bool ConversationKanbanTaskIndex::Task::sameTexts(const ConversationSummary& other) const
{
    const ConversationSummary& a = *task;
    return sameText(a.explicitTitle, other.explicitTitle) && sameText(a.derivedTitle, other.derivedTitle)
           && sameText(a.taskNotes, other.taskNotes) && sameText(a.previewText, other.previewText)
           && sameText(a.projectName, other.projectName);
}

ConversationKanbanTaskIndex::ConversationKanbanTaskIndex(const std::vector<ConversationSummary>& tasks)
{
    tasks_.reserve(tasks.size());
    std::vector<int> done;
    for (size_t i = 0; i < tasks.size(); ++i) {
        const int slot = DialogStatus::canonicalIndex(tasks[i].status).value_or(-1);
        if (slot == doneStatusSlot()) {
            done.push_back(int(i));
        }
        tasks_.push_back(Task{&tasks[i], {}, slot});
    }
    missingTexts_ = tasks.size();
    activityOrder_ = ConversationKanbanOrganizer::displayOrder(tasks, allPlaces(tasks.size()), false);
    doneOrder_ = ConversationKanbanOrganizer::displayOrder(tasks, std::move(done), true);
}

ConversationKanbanTaskIndex::ConversationKanbanTaskIndex(const std::vector<ConversationSummary>& tasks,
                                                         ConversationKanbanTaskIndex&& previous)
{
    // What is kept of the index before: its entries are read for their
    // tasks (the list before) and give up their texts to the same tasks now.
    std::vector<Task> before = std::move(previous.tasks_);
    const std::vector<int> activityBefore = std::move(previous.activityOrder_);
    const std::vector<int> doneBefore = std::move(previous.doneOrder_);
    std::shared_ptr<ConversationKanbanLocalDays> days = std::move(previous.localDays_);
    previous = ConversationKanbanTaskIndex();
    if (before.empty()) {
        *this = ConversationKanbanTaskIndex(tasks);
        if (days) {
            localDays_ = std::move(days);
        }
        return;
    }
    if (days) {
        localDays_ = std::move(days);
    }
    std::vector<int> oldOf;
    std::vector<int> newOf;
    matchPlaces(
        tasks, before.size(), [&](qsizetype at) -> const QString& { return before[size_t(at)].task->id; }, oldOf,
        newOf);

    // One pass: status slots, texts and whether each task keeps its place
    // in the orders before; only the tasks whose keys changed are sorted.
    const int doneSlot = doneStatusSlot();
    tasks_.reserve(tasks.size());
    std::vector<char> keepsActivity(tasks.size(), 0);
    std::vector<char> keepsDone(tasks.size(), 0);
    std::vector<int> movedActivity;
    std::vector<int> movedDone;
    size_t doneCount = 0;
    for (size_t i = 0; i < tasks.size(); ++i) {
        const ConversationSummary& c = tasks[i];
        Task& task = tasks_.emplace_back(Task{&c, {}, -1});
        const int old = oldOf[i];
        Task* was = old >= 0 ? &before[size_t(old)] : nullptr;
        task.statusSlot = was && sameText(was->task->status, c.status)
                              ? was->statusSlot
                              : DialogStatus::canonicalIndex(c.status).value_or(-1);
        // The others are left to be made off the UI thread.
        if (was && !was->searchText.isEmpty() && was->sameTexts(c)) {
            task.searchText = std::move(was->searchText);
            ++reusedTexts_;
        } else {
            ++missingTexts_;
        }
        const bool sameKeys = was && sameOrderKeys(*was->task, c);
        if (sameKeys) {
            keepsActivity[i] = 1;
        } else {
            movedActivity.push_back(int(i));
        }
        if (task.statusSlot == doneSlot) {
            ++doneCount;
            if (sameKeys && was->statusSlot == doneSlot) {
                keepsDone[i] = 1;
            } else {
                movedDone.push_back(int(i));
            }
        }
    }

    // The orders before, less the tasks whose keys changed, stay sorted:
    // the changed and new tasks are sorted and merged in.
    const auto reorder = [&](const std::vector<int>& kept, const std::vector<char>& keeps, std::vector<int> moved,
                             size_t members, bool byDone) {
        std::vector<int> ordered;
        ordered.reserve(members - moved.size());
        for (const int old : kept) {
            const int i = newOf[size_t(old)];
            if (i >= 0 && keeps[size_t(i)]) {
                ordered.push_back(i);
            }
        }
        if (ordered.size() + moved.size() != members) {
            // Not the list the orders before were made from: sort it all.
            std::vector<int> all;
            for (size_t i = 0; i < tasks_.size(); ++i) {
                if (!byDone || tasks_[i].statusSlot == doneSlot) {
                    all.push_back(int(i));
                }
            }
            return ConversationKanbanOrganizer::displayOrder(tasks, std::move(all), byDone);
        }
        return ConversationKanbanOrganizer::mergeDisplayOrder(tasks, std::move(ordered), std::move(moved), byDone);
    };
    activityOrder_ = reorder(activityBefore, keepsActivity, std::move(movedActivity), tasks.size(), false);
    doneOrder_ = reorder(doneBefore, keepsDone, std::move(movedDone), doneCount, true);
}

void ConversationKanbanTaskIndex::prepareSearchTexts()
{
    prepareSearchTexts(missingTexts_);
}

size_t ConversationKanbanTaskIndex::prepareSearchTexts(size_t limit)
{
    for (; firstMissingText_ < tasks_.size() && limit > 0 && missingTexts_ > 0; ++firstMissingText_) {
        Task& task = tasks_[firstMissingText_];
        if (task.searchText.isEmpty()) {
            task.prepare();
            --missingTexts_;
            --limit;
        }
    }
    return missingTexts_;
}

namespace {

// Where text holds needle (not empty) at or after from; -1 when nowhere.
// A plain loop over the characters: the texts are short (a task's fields)
// and their first characters frequent, so calling the library's vectorised
// character search and string comparison at each candidate cost more, in
// call and set-up overhead, than comparing in place.
qsizetype findIn(QStringView text, QStringView needle, qsizetype from)
{
    const qsizetype size = needle.size();
    if (size == 0) {
        return from;
    }
    const char16_t* const t = text.utf16();
    const char16_t* const q = needle.utf16();
    const char16_t first = q[0];
    const char16_t lastChar = q[size - 1];
    const qsizetype last = text.size() - size;
    for (qsizetype at = std::max<qsizetype>(from, 0); at <= last; ++at) {
        if (t[at] != first || t[at + size - 1] != lastChar) {
            continue;
        }
        qsizetype k = 1;
        while (k < size - 1 && t[at + k] == q[k]) {
            ++k;
        }
        if (k >= size - 1) {
            return at;
        }
    }
    return -1;
}

}  // namespace

qsizetype ConversationKanbanTaskIndex::find(size_t index, const QString& loweredQuery, qsizetype from) const
{
    return findIn(tasks_[index].searchText, loweredQuery, from);
}

ConversationKanbanFilterMatch ConversationKanbanFilterEngine::match(const ConversationKanbanTaskIndex& index,
                                                                    const ConversationKanbanFilters& filters)
{
    ConversationKanbanFilterMatch result;
    result.filters = filters;
    const size_t n = index.size();
    result.totalCount = int(n);
    result.scoped.assign(n, 0);
    result.matched.assign(n, 0);
    const QString query = filters.normalizedQuery().toLower();
    if (!query.isEmpty()) {
        result.foundAt.assign(n, -1);
    }
    bool selected[5] = {};
    for (const QString& status : filters.statusFilter().selectedStatuses()) {
        if (const auto slot = DialogStatus::canonicalIndex(status)) {
            selected[*slot] = true;
        }
    }
    const auto& projectId = filters.projectId();
    for (size_t i = 0; i < n; ++i) {
        // A status outside the five is never selected.
        const int slot = index.statusSlot(i);
        if (slot < 0 || !selected[slot] || (projectId && index.projectId(i) != *projectId)) {
            continue;
        }
        result.scoped[i] = 1;
        ++result.scopedCount;
        if (query.isEmpty()) {
            result.matched[i] = 1;
            ++result.matchedCount;
        } else if (const qsizetype at = index.find(i, query, 0); at >= 0) {
            result.matched[i] = 1;
            result.foundAt[i] = int(at);
            ++result.matchedCount;
        }
    }
    return result;
}

ConversationKanbanFilterMatch ConversationKanbanFilterEngine::match(const ConversationKanbanTaskIndex& index,
                                                                    const ConversationKanbanFilters& filters,
                                                                    const ConversationKanbanFilterMatch& before)
{
    const size_t n = index.size();
    const QString query = filters.normalizedQuery().toLower();
    const QString queryBefore = before.filters.normalizedQuery().toLower();
    // A text holding the longer query holds the shorter one it contains.
    if (query.isEmpty() || before.totalCount != int(n) || before.matched.size() != n
        || !(filters.statusFilter() == before.filters.statusFilter())
        || filters.projectId() != before.filters.projectId() || !query.contains(queryBefore)) {
        return match(index, filters);
    }
    ConversationKanbanFilterMatch result;
    result.filters = filters;
    result.totalCount = int(n);
    result.scoped = before.scoped;
    result.scopedCount = before.scopedCount;
    result.matched.assign(n, 0);
    result.foundAt.assign(n, -1);
    // A key typed at the end: the longer query starts where the shorter one
    // was first found, or later, so the search starts there.
    const bool extended = query.startsWith(queryBefore) && before.foundAt.size() == n;
    for (size_t i = 0; i < n; ++i) {
        if (!before.matched[i]) {
            continue;
        }
        const qsizetype at = index.find(i, query, extended ? qsizetype(before.foundAt[i]) : 0);
        if (at >= 0) {
            result.matched[i] = 1;
            result.foundAt[i] = int(at);
            ++result.matchedCount;
        }
    }
    return result;
}

ConversationKanbanFilterResult ConversationKanbanFilterEngine::apply(
    const std::vector<ConversationSummary>& conversations, const ConversationKanbanFilters& filters,
    const ConversationKanbanTaskIndex* index)
{
    std::optional<ConversationKanbanTaskIndex> prepared;
    if (!index || index->size() != conversations.size() || (filters.hasQuery() && !index->hasSearchTexts())) {
        prepared.emplace(conversations);
        if (filters.hasQuery()) {
            prepared->prepareSearchTexts();
        }
        index = &*prepared;
    }
    const ConversationKanbanFilterMatch found = match(*index, filters);
    ConversationKanbanFilterResult result;
    result.filters = filters;
    result.totalCount = found.totalCount;
    result.scoped.reserve(size_t(found.scopedCount));
    result.matched.reserve(size_t(found.matchedCount));
    for (size_t i = 0; i < conversations.size(); ++i) {
        if (found.scoped[i]) {
            result.scoped.push_back(conversations[i]);
        }
        if (found.matched[i]) {
            result.matched.push_back(conversations[i]);
        }
    }
    return result;
}

}  // namespace corvane
