#include "presentation/widgets/conversation_view_model.h"

namespace corvane {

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
