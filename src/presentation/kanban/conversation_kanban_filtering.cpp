#include "presentation/kanban/conversation_kanban_filtering.h"

#include "core/dialog_status.h"
#include "core/utils/text_normalizer.h"
#include "presentation/kanban/conversation_kanban_organizer.h"

#include <QtCore/QHash>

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
    const qsizetype start = out.size();
    bool pendingSpace = false;
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c >= 0x80) {
            out.truncate(start);
            out += TextNormalizer::normalizeComparableText(text).toLower();
            return;
        }
        if (c == 0x20 || (c >= 0x09 && c <= 0x0D)) {
            pendingSpace = out.size() > start;
            continue;
        }
        if (pendingSpace) {
            out += QLatin1Char(' ');
            pendingSpace = false;
        }
        out += QChar(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
    }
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

bool ConversationKanbanTaskIndex::Task::sameTexts(const Task& o) const
{
    // Strings shared with the list before compare by pointer.
    const ConversationSummary& a = *task;
    const ConversationSummary& b = *o.task;
    return a.explicitTitle == b.explicitTitle && a.derivedTitle == b.derivedTitle && a.taskNotes == b.taskNotes
           && a.previewText == b.previewText && a.projectName == b.projectName;
}

namespace {

bool sameText(const QString& a, const QString& b)
{
    // Strings shared with the list before compare by pointer.
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

// What the display orders compare, the same in both tasks.
bool sameOrderKeys(const ConversationSummary& a, const ConversationSummary& b)
{
    return a.pinned == b.pinned && a.lastActivityAt == b.lastActivityAt && a.updatedAt == b.updatedAt
           && a.completedAt == b.completedAt && a.priority == b.priority && a.createdAt == b.createdAt
           && a.explicitTitle.has_value() == b.explicitTitle.has_value()
           && (!a.explicitTitle || sameText(*a.explicitTitle, *b.explicitTitle));
}

}  // namespace

ConversationKanbanTaskIndex::ConversationKanbanTaskIndex(const std::vector<ConversationSummary>& tasks,
                                                         const ConversationKanbanTaskIndex* previous)
{
    tasks_.reserve(tasks.size());
    const bool fromPrevious = previous && !previous->tasks_.empty();
    static const std::vector<Task> none;
    const std::vector<Task>& before = fromPrevious ? previous->tasks_ : none;

    // Each task's place in the list before, found by id. Most lists keep
    // their order or move one task: the place the last match suggests is
    // tried before the ids.
    std::vector<int> oldOf(tasks.size(), -1);
    std::vector<int> newOf(before.size(), -1);
    if (fromPrevious) {
        QHash<QString, int> placeOf;
        qsizetype shift = 0;
        for (size_t i = 0; i < tasks.size(); ++i) {
            const QString& id = tasks[i].id;
            int old = -1;
            for (const qsizetype guess : {qsizetype(i) + shift, qsizetype(i)}) {
                if (guess >= 0 && guess < qsizetype(before.size()) && sameText(before[size_t(guess)].task->id, id)) {
                    old = int(guess);
                    break;
                }
            }
            if (old < 0) {
                if (placeOf.isEmpty()) {
                    placeOf.reserve(qsizetype(before.size()));
                    for (size_t j = 0; j < before.size(); ++j) {
                        placeOf.insert(before[j].task->id, int(j));
                    }
                }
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

    // Statuses compare exactly, so DONE is the one slot of that text.
    const int doneSlot = DialogStatus::canonicalIndex(DialogStatus::done.toString()).value_or(-1);
    std::vector<int> done;
    for (size_t i = 0; i < tasks.size(); ++i) {
        const ConversationSummary& c = tasks[i];
        // A task sharing its status text with its self before (both lists
        // alive) has that status: no comparisons.
        int slot = -2;
        if (const int old = oldOf[i]; old >= 0) {
            const QString& was = before[size_t(old)].task->status;
            if (was.constData() == c.status.constData() && was.size() == c.status.size()) {
                slot = before[size_t(old)].statusSlot;
            }
        }
        if (slot == -2) {
            slot = DialogStatus::canonicalIndex(c.status).value_or(-1);
        }
        hasUnknownStatuses_ = hasUnknownStatuses_ || slot < 0;
        if (slot == doneSlot) {
            done.push_back(int(i));
        }
        tasks_.push_back(Task{&c, {}, slot});
    }
    if (!fromPrevious) {
        std::vector<int> all(tasks.size());
        for (size_t i = 0; i < all.size(); ++i) {
            all[i] = int(i);
        }
        activityOrder_ = ConversationKanbanOrganizer::displayOrder(tasks, std::move(all), false);
        doneOrder_ = ConversationKanbanOrganizer::displayOrder(tasks, std::move(done), true);
        return;
    }
    localDays_ = previous->localDays_;

    if (previous->textsReady_) {
        for (size_t i = 0; i < tasks_.size(); ++i) {
            Task& task = tasks_[i];
            const int old = oldOf[i];
            if (old >= 0 && task.sameTexts(before[size_t(old)])) {
                task.searchText = before[size_t(old)].searchText;
                ++reusedTexts_;
            } else {
                task.prepare();
            }
        }
        textsReady_ = true;
    }

    // The orders before, less the tasks whose keys changed, stay sorted:
    // only the changed and new tasks are sorted, then merged in.
    const auto reorder = [&](const std::vector<int>& kept, const std::vector<int>& members, bool byDone) {
        std::vector<char> stays(tasks_.size(), 0);
        std::vector<int> others;
        for (const int i : members) {
            const int old = oldOf[size_t(i)];
            const bool wasMember = old >= 0 && (!byDone || before[size_t(old)].statusSlot == doneSlot);
            if (wasMember && sameOrderKeys(*tasks_[size_t(i)].task, *before[size_t(old)].task)) {
                stays[size_t(i)] = 1;
            } else {
                others.push_back(i);
            }
        }
        std::vector<int> ordered;
        ordered.reserve(members.size() - others.size());
        for (const int old : kept) {
            const int i = newOf[size_t(old)];
            if (i >= 0 && stays[size_t(i)]) {
                ordered.push_back(i);
            }
        }
        if (ordered.size() + others.size() != members.size()) {
            // Not the list the orders before were made from: sort it all.
            return ConversationKanbanOrganizer::displayOrder(tasks, members, byDone);
        }
        return ConversationKanbanOrganizer::mergeDisplayOrder(tasks, std::move(ordered), std::move(others), byDone);
    };
    std::vector<int> all(tasks.size());
    for (size_t i = 0; i < all.size(); ++i) {
        all[i] = int(i);
    }
    activityOrder_ = reorder(previous->activityOrder_, all, false);
    doneOrder_ = reorder(previous->doneOrder_, done, true);
}

void ConversationKanbanTaskIndex::prepareSearchTexts()
{
    if (textsReady_) {
        return;
    }
    for (Task& task : tasks_) {
        if (task.searchText.isEmpty()) {
            task.prepare();
        }
    }
    textsReady_ = true;
}

bool ConversationKanbanTaskIndex::matches(size_t index, const QString& loweredQuery) const
{
    return tasks_[index].searchText.contains(loweredQuery);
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
        if (query.isEmpty() || index.matches(i, query)) {
            result.matched[i] = 1;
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
