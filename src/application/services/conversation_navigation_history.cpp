/*
 * Keeps a list of visited ids and an index into it. Registering a selection moves the index or
 * appends, while the two candidate queries only read the neighbours, so a caller completes a step
 * by registering the candidate it took.
 */
#include "application/services/conversation_navigation_history.h"

namespace corvane {

void ConversationNavigationHistory::registerSelection(const QString& conversationId)
{
    if (conversationId.isEmpty()) {
        return;
    }
    if (isValid(currentIndex_) && entries_.at(currentIndex_) == conversationId) {
        return;
    }
    // A step back wins over a step forward when both neighbours match.
    if (isValid(currentIndex_ - 1) && entries_.at(currentIndex_ - 1) == conversationId) {
        --currentIndex_;
        return;
    }
    if (isValid(currentIndex_ + 1) && entries_.at(currentIndex_ + 1) == conversationId) {
        ++currentIndex_;
        return;
    }
    // A new selection made after stepping back drops the forward entries: with A, B, C and the
    // index at 0, selecting D leaves A, D and the index at 1.
    if (currentIndex_ < entries_.size() - 1) {
        entries_.erase(entries_.begin() + (currentIndex_ + 1), entries_.end());
    }
    entries_.append(conversationId);
    currentIndex_ = static_cast<int>(entries_.size()) - 1;
}

void ConversationNavigationHistory::clear()
{
    entries_.clear();
    currentIndex_ = -1;
}

std::optional<QString> ConversationNavigationHistory::previousCandidate() const
{
    return isValid(currentIndex_ - 1) ? std::optional<QString>(entries_.at(currentIndex_ - 1)) : std::nullopt;
}

std::optional<QString> ConversationNavigationHistory::nextCandidate() const
{
    return isValid(currentIndex_ + 1) ? std::optional<QString>(entries_.at(currentIndex_ + 1)) : std::nullopt;
}

}  // namespace corvane
