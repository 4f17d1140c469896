/*
 * Keeps a non-empty choice of statuses as a list and answers questions about it. Choices built
 * from texts pass through selected(), which brings them into canonical order, so equal choices
 * have equal lists, and operator== and the size checks can rely on the list alone. Changing a
 * choice returns a filter and leaves the present one as it was.
 */
#include "domain/models/conversation_status_filter.h"

#include "core/dialog_status.h"

#include <QtCore/QSet>

#include <stdexcept>

namespace corvane {

ConversationStatusFilter ConversationStatusFilter::all()
{
    return ConversationStatusFilter(DialogStatus::canonicalOrder());
}

ConversationStatusFilter ConversationStatusFilter::selected(const QStringList& statuses)
{
    QStringList result;
    // Walking the canonical order instead of the input sorts, drops unknown texts and removes
    // duplicates in one pass: "OPEN", "x", "OPEN" gives just "OPEN".
    for (const QString& status : DialogStatus::canonicalOrder()) {
        if (statuses.contains(status)) {
            result.append(status);
        }
    }
    if (result.isEmpty()) {
        throw std::invalid_argument("At least one conversation status must be selected.");
    }
    return ConversationStatusFilter(std::move(result));
}

bool ConversationStatusFilter::isSelected(const QString& status) const
{
    return statuses_.contains(status);
}

bool ConversationStatusFilter::areAllSelected() const
{
    // Comparing sizes is enough because the list holds only known statuses, each once.
    return statuses_.size() == DialogStatus::canonicalOrder().size();
}

ConversationStatusFilter ConversationStatusFilter::toggle(const QString& status) const
{
    if (!DialogStatus::isKnown(status)) {
        return *this;
    }
    QStringList statuses = statuses_;
    if (isSelected(status)) {
        // Removing the last status would leave an empty list, on which selected() throws.
        if (statuses_.size() == 1) {
            return *this;
        }
        statuses.removeAll(status);
    } else {
        statuses.append(status);
    }
    // The added status stands at the end of the list until selected() puts it in its canonical
    // place.
    return selected(statuses);
}

ConversationStatusFilter ConversationStatusFilter::replaceSelection(const QStringList& statuses) const
{
    ConversationStatusFilter replacement = selected(statuses);
    return replacement == *this ? *this : replacement;
}

bool ConversationStatusFilter::selectsExactly(const QStringList& statuses) const
{
    // The set drops repeated texts but keeps unknown ones, so an unknown text makes the answer
    // false. Once the sizes agree, checking containment one way proves equality.
    const QSet<QString> given(statuses.cbegin(), statuses.cend());
    if (given.size() != statuses_.size()) {
        return false;
    }
    for (const QString& status : statuses_) {
        if (!given.contains(status)) {
            return false;
        }
    }
    return true;
}

std::optional<QString> ConversationStatusFilter::singleSelectedStatus() const
{
    if (statuses_.size() != 1) {
        return std::nullopt;
    }
    return statuses_.first();
}

QString ConversationStatusFilter::buttonLabel() const
{
    if (areAllSelected()) {
        return QStringLiteral("All statuses");
    }
    // Reached only when some status is left out, so of five statuses three or four show as a
    // number, and one or two by name.
    if (statuses_.size() >= 3) {
        return QString::number(statuses_.size()) + QStringLiteral(" statuses");
    }
    return statuses_.join(QStringLiteral(", "));
}

QString ConversationStatusFilter::selectionDescription() const
{
    if (areAllSelected()) {
        return QStringLiteral("all statuses");
    }
    return statuses_.join(QStringLiteral(", "));
}

}  // namespace corvane
