#include "presentation/widgets/conversation_view_model.h"

namespace corvane {

ConversationViewModel ConversationViewModel::fromSummary(const ConversationSummary& s)
{
    return {s.id, s.projectId, s.status, s.derivedTitle, s.taskNotes, s.lastActivityAt, s.pinned, s.priority, s.dialogCount};
}

ConversationViewModel ConversationViewModel::fromListOrderRecord(const ConversationListOrderRecord& r)
{
    return {r.id, r.projectId, r.status, r.derivedTitle, QString(), r.lastActivityAt, r.pinned, r.priority, 0};
}

ConversationViewModel ConversationViewModel::fromConversation(const Conversation& row)
{
    const QString title = row.title.value_or(QString()).trimmed();
    return {row.id,
            row.projectId,
            row.status,
            title.isEmpty() ? QStringLiteral("Untitled task") : title,
            row.taskNotes.value_or(QString()),
            row.lastActivityAt,
            row.pinned,
            row.priority,
            row.dialogCount};
}

}  // namespace corvane
