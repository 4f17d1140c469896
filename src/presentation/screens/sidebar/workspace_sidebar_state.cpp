#include "presentation/screens/sidebar/workspace_sidebar_state.h"

#include "application/services/conversation_editor_service.h"
#include "application/services/workspace_search_service.h"
#include "presentation/screens/sidebar/sidebar_conversation_list_state.h"
#include "presentation/screens/workspace/workspace_navigation_state.h"
#include "presentation/screens/workspace/workspace_place_controller.h"
#include "presentation/screens/workspace/workspace_project_list_model.h"

#include <QtCore/QVariantMap>

namespace corvane {

WorkspaceSidebarState::WorkspaceSidebarState(Collaborators collaborators, QObject* parent)
    : QObject(parent), c_(std::move(collaborators))
{
    list_ = std::make_unique<SidebarConversationListState>(SidebarConversationListState::Collaborators{
        .editor = c_.editor,
        .conversations = c_.conversations,
        .search = c_.search,
        .quickSearch = c_.quickSearch,
        .quickActions = &quickActions_,
        .projects = c_.projects,
        .navigation = c_.navigation,
        .preferences = c_.preferences,
        .menus = c_.menus,
        .taskCommands = c_.taskCommands,
        .theme = c_.theme,
        .statusColors = c_.statusColors,
        .timers = c_.timers,
        .clock = c_.clock,
        .syncNow = c_.syncNow,
    });
    connect(c_.navigation, &WorkspaceNavigationState::selectionChanged, this,
            &WorkspaceSidebarState::currentProjectChanged);
    connect(c_.projects, &WorkspaceProjectListModel::projectsChanged, this,
            &WorkspaceSidebarState::currentProjectChanged);
}

WorkspaceSidebarState::~WorkspaceSidebarState() = default;

void WorkspaceSidebarState::dispose()
{
    list_->dispose();
    c_.navigation->disconnect(this);
    c_.projects->disconnect(this);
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
    list_->selectAdjacentConversation(offset);
}

WorkspaceSidebarViewState WorkspaceSidebarState::captureViewState() const
{
    WorkspaceSidebarViewState state = quickActions_.snapshot();
    state.conversationListOffset = list_->captureListOffset();
    state.showConversationPriorityBadges = list_->showConversationPriorityBadges();
    return state;
}

void WorkspaceSidebarState::restoreViewState(const WorkspaceSidebarViewState& state)
{
    quickActions_.restoreSnapshot(state);
    if (c_.search) {
        c_.search->setConversationStatusFilter(quickActions_.currentStatusFilter());
    }
    list_->restoreListViewState(state.conversationListOffset, state.showConversationPriorityBadges);
}

}  // namespace corvane
