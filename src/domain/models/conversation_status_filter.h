// An immutable selection of task statuses (sidebar quick actions, workspace
// search, tag search, kanban board). It is never empty, holds only known
// statuses, each once, always in canonical order.
#pragma once

#include <QtCore/QHashFunctions>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace corvane {

class ConversationStatusFilter {
public:
    // All five statuses.
    static ConversationStatusFilter all();
    // The known statuses among the given texts, in canonical order; unknown
    // texts are ignored. Throws std::invalid_argument when none is known.
    static ConversationStatusFilter selected(const QStringList& statuses);

    const QStringList& selectedStatuses() const { return statuses_; }
    bool isSelected(const QString& status) const;
    bool areAllSelected() const;
    bool isFiltering() const { return !areAllSelected(); }
    // Adds or removes one status. An unknown status, or removing the only
    // selected one, gives this filter back.
    ConversationStatusFilter toggle(const QString& status) const;
    // selected(statuses), or this filter when that is equal to it.
    ConversationStatusFilter replaceSelection(const QStringList& statuses) const;
    // Whether the set of the given texts is exactly the selection.
    bool selectsExactly(const QStringList& statuses) const;
    std::optional<QString> singleSelectedStatus() const;
    // "All statuses", "3 statuses", or the statuses joined by ", ".
    QString buttonLabel() const;
    // "all statuses" or the statuses joined by ", ".
    QString selectionDescription() const;

    bool operator==(const ConversationStatusFilter& other) const { return statuses_ == other.statuses_; }

private:
    explicit ConversationStatusFilter(QStringList statuses) : statuses_(std::move(statuses)) {}

    QStringList statuses_;
};

inline size_t qHash(const ConversationStatusFilter& filter, size_t seed = 0)
{
    return qHashRange(filter.selectedStatuses().cbegin(), filter.selectedStatuses().cend(), seed);
}

}  // namespace corvane
