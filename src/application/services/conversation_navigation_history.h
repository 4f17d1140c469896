// The back and forward history of selected tasks, like a browser's: a
// selection that comes back to a neighbour only moves the current index.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace corvane {

class ConversationNavigationHistory {
public:
    void registerSelection(const QString& conversationId);
    void clear();

    const QStringList& entries() const { return entries_; }
    int currentIndex() const { return currentIndex_; }
    std::optional<QString> previousCandidate() const;
    std::optional<QString> nextCandidate() const;

private:
    bool isValid(int index) const { return index >= 0 && index < entries_.size(); }

    QStringList entries_;
    int currentIndex_ = -1;
};

}  // namespace corvane
