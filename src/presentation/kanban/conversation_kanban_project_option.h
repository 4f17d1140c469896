// One choice of the board's project picker, and the list the workspace
// hands the board: "All projects" with the counts of every task, then each
// project in the list's order with its own counts (active = DRAFT, OPEN or
// EXECUTING).
#pragma once

#include "domain/models/conversation_summary.h"
#include "infrastructure/database/app_database_tables.h"

#include <QtCore/QString>

#include <optional>
#include <vector>

namespace corvane {

struct ConversationKanbanProjectOption {
    std::optional<QString> projectId{};  // none for "All projects"
    QString name{};
    int totalCount = 0;
    int activeCount = 0;
    bool operator==(const ConversationKanbanProjectOption&) const = default;
};

std::vector<ConversationKanbanProjectOption> buildConversationKanbanProjectOptions(
    const std::vector<Project>& projects, const std::vector<ConversationSummary>& conversations);

// The option of the selected project; else the first without a project id;
// else a built-in "All projects" with no tasks.
ConversationKanbanProjectOption selectedConversationKanbanProjectOption(
    const std::vector<ConversationKanbanProjectOption>& options, const std::optional<QString>& selectedProjectId);

}  // namespace corvane
