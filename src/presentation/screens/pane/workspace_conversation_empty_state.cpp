#include "presentation/screens/pane/workspace_conversation_empty_state.h"

namespace corvane {

WorkspaceConversationEmptyPresentation WorkspaceConversationEmptyStates::of(Variant variant)
{
    if (variant == Variant::noSelection) {
        return {QStringLiteral("Workspace"), QStringLiteral("Select a task"),
                QStringLiteral("Choose a task from the sidebar or create a new one to start drafting"),
                QStringLiteral("forum"), true};
    }
    return {QStringLiteral("No prompts yet"), QStringLiteral("A clear space for your next prompt"),
            QStringLiteral("Sketch an idea, frame a task, or begin a new line of thinking whenever you are ready."),
            QStringLiteral("editNote"), false};
}

}  // namespace corvane
