/*
 * Turns conversation summaries and projects into kanban data: task counts per project, the options
 * of a project filter, the filter that takes effect, and a list model with one row per status. The
 * counts come from one pass over the summaries and are then looked up for each project as the
 * options are built. The model builds a complete new set of columns from each summary list, then
 * passes it to a keyed update of the rows it already holds.
 */
#include "presentation/kanban/workspace_kanban_column_model.h"

#include "core/dialog_status.h"

#include <algorithm>

namespace corvane {

// A status outside these three is not active, and that includes an unknown one, although
// setSummaries puts its card in the open column.
bool isKanbanActiveProjectStatus(const QString& status)
{
    return status == DialogStatus::draft || status == DialogStatus::open || status == DialogStatus::executing;
}

std::map<QString, ProjectConversationCounts> buildKanbanProjectConversationCounts(
    const std::vector<ConversationSummary>& summaries)
{
    std::map<QString, ProjectConversationCounts> counts;
    for (const ConversationSummary& summary : summaries) {
        // The first task of a project creates its entry at zero, so a project without tasks has
        // none. Three tasks that are draft, executing and some non-active status give total 3,
        // active 2.
        ProjectConversationCounts& entry = counts[summary.projectId];
        entry.total += 1;
        if (isKanbanActiveProjectStatus(summary.status)) {
            entry.active += 1;
        }
    }
    return counts;
}

ProjectConversationCounts kanbanProjectCounts(const Project& project,
                                              const std::map<QString, ProjectConversationCounts>& counts)
{
    const auto found = counts.find(project.id);
    return found == counts.end() ? ProjectConversationCounts{} : found->second;
}

// The "All projects" option comes first and is the one without an id. Its numbers are the
// caller's, not a sum over the listed projects.
std::vector<KanbanProjectOption> buildKanbanProjectOptions(const std::vector<Project>& projects,
                                                           const std::map<QString, ProjectConversationCounts>& counts,
                                                           int activeCount, int totalCount)
{
    std::vector<KanbanProjectOption> options;
    options.push_back({std::nullopt, QStringLiteral("All projects"), totalCount, activeCount});
    for (const Project& project : projects) {
        const ProjectConversationCounts c = kanbanProjectCounts(project, counts);
        options.push_back({project.id, project.name, c.total, c.active});
    }
    return options;
}

std::optional<QString> resolveKanbanSelectedProjectId(const std::vector<Project>& projects,
                                                      const std::optional<QString>& projectFilter)
{
    if (!projectFilter) {
        return std::nullopt;
    }
    // A filter naming a project that is not in the list, or any filter while the list is empty,
    // resolves to no filter.
    const bool listed =
        std::any_of(projects.begin(), projects.end(), [&](const Project& p) { return p.id == *projectFilter; });
    return listed ? projectFilter : std::nullopt;
}

WorkspaceKanbanColumnModel::WorkspaceKanbanColumnModel(QObject* parent) : KeyedListModel(parent) {}

int WorkspaceKanbanColumnModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant WorkspaceKanbanColumnModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(columns_.size())) {
        return {};
    }
    const Column& column = columns_[size_t(index.row())];
    switch (role) {
    case StatusRole:
        return column.status;
    case LabelRole:
        return column.label;
    case CountRole:
        return int(column.cards.size());
    case CardsRole:
        return column.cards;
    default:
        return {};
    }
}

QHash<int, QByteArray> WorkspaceKanbanColumnModel::roleNames() const
{
    return {{StatusRole, "status"}, {LabelRole, "label"}, {CountRole, "count"}, {CardsRole, "cards"}};
}

void WorkspaceKanbanColumnModel::setSummaries(const std::vector<ConversationSummary>& summaries,
                                              const std::optional<QString>& projectId)
{
    std::vector<Column> next;
    // Each canonical status gets a column even when it stays empty. Cards are placed by canonical
    // index below, so skipping or reordering a column here would put them under the wrong status.
    for (const QString& status : DialogStatus::canonicalOrder()) {
        next.push_back({status, DialogStatus::displayLabel(status), {}});
    }
    // Cards keep the order of the summaries within their column.
    for (const ConversationSummary& summary : summaries) {
        if (projectId && summary.projectId != *projectId) {
            continue;
        }
        // An unknown status lands in OPEN's column, as it ranks there.
        const int column = DialogStatus::canonicalIndex(summary.status)
                               .value_or(*DialogStatus::canonicalIndex(DialogStatus::open.toString()));
        next[size_t(column)].cards.append(QVariantMap{
            {QStringLiteral("conversationId"), summary.id},
            {QStringLiteral("title"), conversationDisplayTitle(summary.explicitTitle, summary.derivedTitle)},
            {QStringLiteral("projectName"), summary.projectName},
            {QStringLiteral("preview"), summary.previewText},
        });
    }
    // The status identifies a row across updates, so it must stay unique per column.
    applyKeyedRows(*this, columns_, std::move(next), [](const Column& c) { return c.status; });
}

}  // namespace corvane
