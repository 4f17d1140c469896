/*
 * Turns the id of a board group into its accent colour: status ids go to the caller's function,
 * the others are parsed as priority keys. The grouping mode names the dimension of the columns, so
 * one mode takes opposite branches for a column and for its sections.
 */
#include "presentation/kanban/conversation_kanban_accents.h"

#include "core/conversation_priority.h"

namespace corvane {

int kanbanPriorityFromBoardKey(const QString& id)
{
    static const QLatin1String prefix("priority-");
    if (!id.startsWith(prefix)) {
        return ConversationPriority::defaultPriority;
    }
    bool ok = false;
    const qint64 value = id.mid(prefix.size()).toLongLong(&ok);
    // A rest that is no number, as in "priority-x", is passed on as nullopt, not as the 0 that
    // toLongLong returns on failure.
    return ConversationPriority::normalize(ok ? std::optional<qint64>(value) : std::nullopt);
}

namespace {

QColor priorityAccent(const QString& id)
{
    return QColor::fromRgba(ConversationPriority::accentColorHex(kanbanPriorityFromBoardKey(id)));
}

}  // namespace

QColor kanbanColumnAccentColor(ConversationKanbanGroupingMode grouping, const QString& columnId,
                               const KanbanStatusAccent& statusAccent)
{
    return grouping == ConversationKanbanGroupingMode::status ? statusAccent(columnId) : priorityAccent(columnId);
}

QColor kanbanSectionAccentColor(ConversationKanbanGroupingMode grouping, const QString& sectionId,
                                const KanbanStatusAccent& statusAccent)
{
    return grouping == ConversationKanbanGroupingMode::priority ? statusAccent(sectionId) : priorityAccent(sectionId);
}

}  // namespace corvane
