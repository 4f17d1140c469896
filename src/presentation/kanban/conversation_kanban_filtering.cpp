#include "presentation/kanban/conversation_kanban_filtering.h"

#include "core/utils/text_normalizer.h"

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

QString ConversationKanbanSearchTexts::searchTextOf(const ConversationSummary& c)
{
    QString joined;
    for (const QString* text :
         {&c.derivedTitle, &c.taskNotes, &c.previewText, &c.projectName}) {
        joined += QLatin1Char('\n') + TextNormalizer::normalizeComparableText(*text).toLower();
    }
    return TextNormalizer::normalizeComparableText(c.explicitTitleOrFallback()).toLower() + joined;
}

ConversationKanbanSearchTexts::ConversationKanbanSearchTexts(const std::vector<ConversationSummary>& conversations)
{
    texts_.reserve(conversations.size());
    for (const ConversationSummary& conversation : conversations) {
        texts_.push_back(searchTextOf(conversation));
    }
}

bool ConversationKanbanSearchTexts::matches(size_t index, const QString& loweredQuery) const
{
    return texts_[index].contains(loweredQuery);
}

ConversationKanbanFilterResult ConversationKanbanFilterEngine::apply(
    const std::vector<ConversationSummary>& conversations, const ConversationKanbanFilters& filters,
    const ConversationKanbanSearchTexts* searchTexts)
{
    ConversationKanbanFilterResult result;
    result.filters = filters;
    result.totalCount = int(conversations.size());
    const QString query = filters.normalizedQuery().toLower();
    std::optional<ConversationKanbanSearchTexts> prepared;
    if (!query.isEmpty() && (!searchTexts || searchTexts->size() != conversations.size())) {
        prepared.emplace(conversations);
        searchTexts = &*prepared;
    }
    const auto& projectId = filters.projectId();
    // Sized once: growing a list of summaries moves every one it holds.
    result.scoped.reserve(conversations.size());
    if (query.isEmpty()) {
        result.matched.reserve(conversations.size());
    }
    for (size_t i = 0; i < conversations.size(); ++i) {
        const ConversationSummary& conversation = conversations[i];
        if ((projectId && conversation.projectId != *projectId)
            || !filters.statusFilter().isSelected(conversation.status)) {
            continue;
        }
        result.scoped.push_back(conversation);
        if (query.isEmpty() || searchTexts->matches(i, query)) {
            result.matched.push_back(conversation);
        }
    }
    return result;
}

}  // namespace corvane
