// What the board shows of every task: the chosen project, the chosen
// statuses and the search text narrow the list; nothing here keeps state.
#pragma once

#include "domain/models/conversation_status_filter.h"
#include "domain/models/conversation_summary.h"
#include "presentation/kanban/conversation_kanban_organizer.h"

#include <QtCore/QString>

#include <memory>
#include <optional>
#include <vector>

namespace corvane {

class ConversationKanbanFilters {
public:
    ConversationKanbanFilters() = default;
    ConversationKanbanFilters(ConversationStatusFilter statusFilter, std::optional<QString> projectId, QString query);

    const ConversationStatusFilter& statusFilter() const { return statusFilter_; }
    const std::optional<QString>& projectId() const { return projectId_; }
    const QString& query() const { return query_; }

    // The query's comparable form (trimmed, white-space runs as one space).
    QString normalizedQuery() const;
    bool hasQuery() const { return !normalizedQuery().isEmpty(); }
    bool hasStatusFilter() const { return statusFilter_.selectedStatuses().size() != 5; }

    bool operator==(const ConversationKanbanFilters&) const = default;

private:
    ConversationStatusFilter statusFilter_ = ConversationStatusFilter::all();
    std::optional<QString> projectId_;
    QString query_;
};

struct ConversationKanbanFilterResult {
    ConversationKanbanFilters filters;
    int totalCount = 0;
    // Within project and statuses, input order kept.
    std::vector<ConversationSummary> scoped;
    // The scoped tasks that match the query (all of them without one).
    std::vector<ConversationSummary> matched;
};

// What the board prepares once per task list, aligned with it: per task its
// status as a slot, its searchable texts and its place in the two display
// orders, so that a keystroke or a switch only scans flat arrays. Made from
// the index of the list before, it takes over the status, search text and
// place in the orders of every task (by id) whose fields for them did not
// change: one edited task costs one merge, not a sort. The texts it lacks
// are prepared a few at a time between frames, or all at once when a search
// comes first.
// It points into its list (no copies of the tasks): the list must stay, and
// stay unchanged, while the index lives, and the list before must still be
// there while the next index is made from the one before.
class ConversationKanbanTaskIndex {
public:
    ConversationKanbanTaskIndex() = default;
    explicit ConversationKanbanTaskIndex(const std::vector<ConversationSummary>& tasks);
    // The index of tasks made from the index before (of the list before),
    // which is left empty.
    ConversationKanbanTaskIndex(const std::vector<ConversationSummary>& tasks, ConversationKanbanTaskIndex&& previous);

    size_t size() const { return tasks_.size(); }
    // Prepares the texts of the tasks that have none yet.
    void prepareSearchTexts();
    bool hasSearchTexts() const { return missingTexts_ == 0; }
    // Prepares at most limit of the missing texts; how many are still missing.
    size_t prepareSearchTexts(size_t limit);
    // Where a task's text holds loweredQuery (the normalised query in lower
    // case, not empty) at or after from; -1 when it does not. Needs the texts.
    qsizetype find(size_t index, const QString& loweredQuery, qsizetype from) const;
    // 0 to 4 for the five known statuses in canonical order, -1 for any other text.
    int statusSlot(size_t index) const { return tasks_[index].statusSlot; }
    const QString& projectId(size_t index) const { return tasks_[index].task->projectId; }
    // Every task's index in display order (key: effective last activity).
    const std::vector<int>& activityOrder() const { return activityOrder_; }
    // The DONE tasks' indexes in the order of their day groups (key: done timestamp).
    const std::vector<int>& doneOrder() const { return doneOrder_; }
    // The local days met so far, handed on from index to index.
    ConversationKanbanLocalDays& localDays() const { return *localDays_; }
    // How many search texts the construction took over from the previous index.
    int reusedSearchTexts() const { return reusedTexts_; }

    // The searchable texts of a task: its title (or fallback), derived title,
    // notes, preview and project name in comparable, lower-case form, joined
    // by a line break, which no normalised query can hold, so a match never
    // spans two texts.
    static QString searchTextOf(const ConversationSummary& conversation);

private:
    struct Task {
        const ConversationSummary* task = nullptr;
        QString searchText;  // empty until prepared (a prepared one never is)
        int statusSlot = -1;

        bool sameTexts(const ConversationSummary& other) const;
        void prepare() { searchText = searchTextOf(*task); }
    };
    std::vector<Task> tasks_;
    std::vector<int> activityOrder_;
    std::vector<int> doneOrder_;
    size_t missingTexts_ = 0;
    size_t firstMissingText_ = 0;  // no text is missing before it
    int reusedTexts_ = 0;
    std::shared_ptr<ConversationKanbanLocalDays> localDays_ = std::make_shared<ConversationKanbanLocalDays>();
};

// The filter's answer as flags per task of the list (no copies of tasks).
struct ConversationKanbanFilterMatch {
    ConversationKanbanFilters filters;
    int totalCount = 0;
    int scopedCount = 0;
    int matchedCount = 0;
    std::vector<char> scoped;
    std::vector<char> matched;
    // With a query, where it was first found in each matched task's text
    // (-1 for the others); empty without one.
    std::vector<int> foundAt;
};

class ConversationKanbanFilterEngine {
public:
    // The input is copied; the index, when given, must have been made from
    // this very list (else one is prepared here for this call).
    static ConversationKanbanFilterResult apply(const std::vector<ConversationSummary>& conversations,
                                                const ConversationKanbanFilters& filters,
                                                const ConversationKanbanTaskIndex* index = nullptr);
    // The same rules over a prepared index; with a query the index must have its search texts.
    static ConversationKanbanFilterMatch match(const ConversationKanbanTaskIndex& index,
                                              const ConversationKanbanFilters& filters);
    // The same as match(index, filters), given the match before over the
    // same index: when only the query changed and it holds the query before
    // (a key typed), only the tasks that matched before are searched.
    static ConversationKanbanFilterMatch match(const ConversationKanbanTaskIndex& index,
                                              const ConversationKanbanFilters& filters,
                                              const ConversationKanbanFilterMatch& before);
};

}  // namespace corvane
