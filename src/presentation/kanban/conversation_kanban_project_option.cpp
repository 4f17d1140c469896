/*
 * Counts tasks per project in one pass over the conversations, then lists the projects with their
 * counts and picks the option for a selection. A task whose project is not in the list still
 * counts under "All projects", so that total can exceed the sum of the others.
 */
#include "presentation/kanban/conversation_kanban_project_option.h"

#include "core/dialog_status.h"

#include <QtCore/QHash>

namespace corvane {

namespace {

bool isActiveStatus(const QString& status)
{
    return status == DialogStatus::draft || status == DialogStatus::open || status == DialogStatus::executing;
}

}  // namespace

std::vector<ConversationKanbanProjectOption> buildConversationKanbanProjectOptions(
    const std::vector<Project>& projects, const std::vector<ConversationSummary>& conversations)
{
    ConversationKanbanProjectOption all{std::nullopt, QStringLiteral("All projects"), 0, 0};
    QHash<QString, std::pair<int, int>> counts;
    for (const ConversationSummary& conversation : conversations) {
        const int active = isActiveStatus(conversation.status) ? 1 : 0;
        // A project met for the first time starts at 0 and 0.
        auto& entry = counts[conversation.projectId];
        entry.first += 1;
        entry.second += active;
        all.totalCount += 1;
        all.activeCount += active;
    }
    std::vector<ConversationKanbanProjectOption> options{all};
    for (const Project& project : projects) {
        // A project without tasks gets 0 and 0 here.
        const auto c = counts.value(project.id);
        options.push_back({project.id, project.name, c.first, c.second});
    }
    return options;
}

ConversationKanbanProjectOption selectedConversationKanbanProjectOption(
    const std::vector<ConversationKanbanProjectOption>& options, const std::optional<QString>& selectedProjectId)
{
    for (const auto& option : options) {
        // No selection equals an option without a project id, so it already matches here; the
        // second loop serves a selected project that is not among the options.
        if (option.projectId == selectedProjectId) {
            return option;
        }
    }
    for (const auto& option : options) {
        if (!option.projectId) {
            return option;
        }
    }
    return {std::nullopt, QStringLiteral("All projects"), 0, 0};
}

}  // namespace corvane
