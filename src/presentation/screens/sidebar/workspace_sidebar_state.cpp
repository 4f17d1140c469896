#include "presentation/screens/sidebar/workspace_sidebar_state.h"

#include "application/services/conversation_editor_service.h"
#include "presentation/screens/sidebar/workspace_task_list_model.h"
#include "presentation/screens/workspace/workspace_navigation_state.h"
#include "presentation/screens/workspace/workspace_place_controller.h"
#include "presentation/screens/workspace/workspace_project_list_model.h"

#include <QtCore/QVariantMap>

namespace corvane {

WorkspaceSidebarState::WorkspaceSidebarState(Collaborators collaborators, QObject* parent)
    : QObject(parent), c_(std::move(collaborators)),
      tasks_(std::make_unique<WorkspaceTaskListModel>(*c_.conversations))
{
    connect(tasks_.get(), &WorkspaceTaskListModel::countChanged, this, [this] {
        if (const std::optional<PendingAdjacentStep> step = std::exchange(pendingAdjacentStep_, std::nullopt)) {
            const auto& selected = c_.editor->selectedConversationId();
            if (selected && *selected == step->from) {
                selectAdjacentConversation(step->offset);
            }
        }
    });
    connect(c_.navigation, &WorkspaceNavigationState::selectionChanged, this, &WorkspaceSidebarState::followSelection);
    connect(c_.projects, &WorkspaceProjectListModel::projectsChanged, this,
            &WorkspaceSidebarState::currentProjectChanged);
    followSelection();
}

WorkspaceSidebarState::~WorkspaceSidebarState() = default;

void WorkspaceSidebarState::dispose()
{
    tasks_->disconnect(this);
    c_.navigation->disconnect(this);
    c_.projects->disconnect(this);
    pendingAdjacentStep_.reset();
}

void WorkspaceSidebarState::followSelection()
{
    tasks_->setProjectFilter(c_.editor->projectFilterId());
    tasks_->setKeptId(c_.editor->selectedConversationId());
    emit currentProjectChanged();
}

QString WorkspaceSidebarState::currentProjectName() const
{
    const auto& filter = c_.editor->projectFilterId();
    if (!filter) {
        return QStringLiteral("All projects");
    }
    const auto project = c_.projects->projectById(*filter);
    return project ? project->name : QString();
}

QVariantList WorkspaceSidebarState::projectChoices() const
{
    QVariantList list;
    list.append(QVariantMap{{QStringLiteral("projectId"), QString()}, {QStringLiteral("name"), QStringLiteral("All projects")}});
    for (const Project& project : c_.projects->rows()) {
        list.append(QVariantMap{{QStringLiteral("projectId"), project.id}, {QStringLiteral("name"), project.name}});
    }
    return list;
}

void WorkspaceSidebarState::selectAdjacentConversation(int offset)
{
    const auto& selected = c_.editor->selectedConversationId();
    if (!selected) {
        return;
    }
    const auto target = tasks_->adjacentId(*selected, offset);
    if (!target) {
        // Keys held down can outrun the rows read past the selection: the
        // step waits for them instead of being lost.
        const int row = tasks_->rowOf(*selected);
        if (offset > 0 && row >= 0 && tasks_->rowCount() < tasks_->totalCount()) {
            pendingAdjacentStep_ = PendingAdjacentStep{*selected, offset};
        }
        return;
    }
    pendingAdjacentStep_.reset();
    c_.controller->request(WorkspacePlaceController::Command::RevealConversation, *target);
    c_.navigation->selectTask(*target);
}

void WorkspaceSidebarState::restoreViewState(const WorkspaceSidebarViewState& state)
{
    viewState_ = state;
    emit viewStateRestored();
}

}  // namespace corvane
