// What the board shows of every task: the chosen project, the chosen
// statuses and the search text narrow the list; nothing here keeps state.
#pragma once

#include "domain/models/conversation_status_filter.h"
#include "domain/models/conversation_summary.h"

#include <QtCore/QString>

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

// The searchable texts of each task of one list, prepared once per list so
// that a keystroke only scans: per task its title (or fallback), derived
// title, notes, preview and project name in comparable, lower-case form,
// joined by a line break, which no normalised query can hold, so a match
// never spans two texts.
class ConversationKanbanSearchTexts {
public:
    ConversationKanbanSearchTexts() = default;
    explicit ConversationKanbanSearchTexts(const std::vector<ConversationSummary>& conversations);

    size_t size() const { return texts_.size(); }
    // loweredQuery: the normalised query in lower case, not empty.
    bool matches(size_t index, const QString& loweredQuery) const;

    static QString searchTextOf(const ConversationSummary& conversation);

private:
    std::vector<QString> texts_;
};

class ConversationKanbanFilterEngine {
public:
    // The input is copied; searchTexts, when given, must have been made from
    // this very list (else the texts are prepared here for this call).
    static ConversationKanbanFilterResult apply(const std::vector<ConversationSummary>& conversations,
                                                const ConversationKanbanFilters& filters,
                                                const ConversationKanbanSearchTexts* searchTexts = nullptr);
};

}  // namespace corvane
