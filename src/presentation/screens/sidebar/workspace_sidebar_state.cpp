#include "presentation/screens/sidebar/workspace_sidebar_state.h"

#include "application/services/conversation_editor_service.h"
#include "application/services/workspace_search_service.h"
#include "core/utils/detached_task.h"
#include "core/utils/app_logger.h"
#include "infrastructure/preferences/preferences_store.h"
#include "infrastructure/repositories/project_repository.h"
#include "presentation/screens/pane/workspace_pane_controller.h"
#include "presentation/screens/sidebar/conversation_status_filter_picker.h"
#include "presentation/screens/sidebar/workspace_task_list_model.h"
#include "presentation/screens/workspace/workspace_navigation_state.h"
#include "presentation/screens/workspace/workspace_project_list_model.h"
#include "presentation/widgets/app_toast_controller.h"
#include "presentation/widgets/creation_dialogs.h"
#include "presentation/widgets/workspace_menu_host.h"

#include <QtCore/QVariantMap>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

namespace corvane {

namespace {

QString errorText(const std::exception& error)
{
    const QString text = QString::fromUtf8(error.what());
    return text.isEmpty() ? QStringLiteral("Unknown error.") : text;
}

QString onOff(const QString& label, bool on)
{
    return label + (on ? QStringLiteral(" (On)") : QStringLiteral(" (Off)"));
}

}  // namespace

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
    if (c_.search) {
        connect(c_.search, &WorkspaceSearchService::changed, this, &WorkspaceSidebarState::followSearch);
        // The current mode starts from what the search applies.
        c_.controller->quickActions().setCurrentStatusFilter(c_.search->conversationStatusFilter());
        followSearch();
    }
    hasInitialSnippets_ = c_.editor->watchHasInitialSnippets();
    connect(hasInitialSnippets_.get(), &WatchedQueryBase::changed, this,
            &WorkspaceSidebarState::hasInitialSnippetsChanged);
    restorePreferences();
    followSelection();
}

WorkspaceSidebarState::~WorkspaceSidebarState()
{
    dispose();
}

void WorkspaceSidebarState::dispose()
{
    if (!guard_.alive()) {
        return;
    }
    guard_.end();
    detachView();
    tasks_->disconnect(this);
    c_.navigation->disconnect(this);
    c_.projects->disconnect(this);
    if (c_.search) {
        c_.search->disconnect(this);
    }
    hasInitialSnippets_.reset();
    pendingAdjacentStep_.reset();
}

void WorkspaceSidebarState::attachView()
{
    if (!guard_.alive() || viewAttached_) {
        return;
    }
    viewAttached_ = true;
    c_.controller->attach(this);
}

void WorkspaceSidebarState::detachView()
{
    if (!viewAttached_) {
        return;
    }
    c_.controller->detach(this);
    viewAttached_ = false;
}

void WorkspaceSidebarState::restorePreferences()
{
    // The stored choices seed the list's mode, whatever mode is current; a
    // project's stored view restored later replaces them.
    if (!c_.preferences) {
        return;
    }
    WorkspaceSidebarQuickActionController& quickActions = c_.controller->quickActions();
    bool changed = false;
    if (const std::optional<bool> grouping = c_.preferences->getBool(kStatusGroupingKey)) {
        changed |= quickActions.restoreNormalStatusGroupingEnabled(*grouping);
    }
    if (const std::optional<bool> grouping = c_.preferences->getBool(kPriorityGroupingKey)) {
        changed |= quickActions.restoreNormalPriorityGroupingEnabled(*grouping);
    }
    if (const std::optional<bool> visible = c_.preferences->getBool(kPriorityBadgeVisibilityKey)) {
        changed |= showPriorityNumbers_ != *visible;
        showPriorityNumbers_ = *visible;
    }
    if (changed) {
        emit quickActionsChanged();
    }
}

void WorkspaceSidebarState::storeBool(const QString& key, bool value)
{
    if (c_.preferences && !c_.preferences->setBool(key, value)) {
        AppLogger::instance().warning(QStringLiteral("Could not save the preference ") + key, QStringLiteral("sidebar"));
    }
}

void WorkspaceSidebarState::toast(const QString& message, int tone)
{
    AppToastController& toasts = c_.toasts ? *c_.toasts : AppToastController::instance();
    toasts.show(message, AppToastController::defaultDurationMs, AppToastTone::Value(tone));
}

void WorkspaceSidebarState::followSelection()
{
    tasks_->setProjectFilter(c_.editor->projectFilterId());
    tasks_->setKeptId(c_.editor->selectedConversationId());
    emit currentProjectChanged();
}

void WorkspaceSidebarState::followSearch()
{
    // A query switches the quick actions to their search mode, and clearing
    // it back; the mode's filter is what the search applies.
    WorkspaceSidebarQuickActionController& quickActions = c_.controller->quickActions();
    const bool changed = c_.search->hasQuery() ? quickActions.enterSearchMode() : quickActions.exitSearchMode();
    if (changed) {
        syncActiveStatusFilterToSearch();
        emit quickActionsChanged();
    }
}

void WorkspaceSidebarState::syncActiveStatusFilterToSearch()
{
    const ConversationStatusFilter& selected = c_.controller->quickActions().currentStatusFilter();
    if (c_.search && c_.search->conversationStatusFilter() != selected) {
        c_.search->setConversationStatusFilter(selected);
    }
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

QStringList WorkspaceSidebarState::selectedStatuses() const
{
    return c_.controller->quickActions().currentStatusFilter().selectedStatuses();
}

bool WorkspaceSidebarState::statusGroupingEnabled() const
{
    return c_.controller->quickActions().isStatusGroupingEnabled();
}

bool WorkspaceSidebarState::priorityGroupingEnabled() const
{
    return c_.controller->quickActions().isPriorityGroupingEnabled();
}

QString WorkspaceSidebarState::statusGroupingTooltip() const
{
    return onOff(QStringLiteral("Group tasks by status"), statusGroupingEnabled());
}

QString WorkspaceSidebarState::priorityGroupingTooltip() const
{
    return onOff(QStringLiteral("Group tasks by priority"), priorityGroupingEnabled());
}

QString WorkspaceSidebarState::priorityNumbersTooltip() const
{
    return onOff(QStringLiteral("Show priority numbers"), showPriorityNumbers_);
}

bool WorkspaceSidebarState::hasInitialSnippets() const
{
    return hasInitialSnippets_ && hasInitialSnippets_->hasValue() && hasInitialSnippets_->value();
}

void WorkspaceSidebarState::setStatusGroupingEnabled(bool enabled)
{
    WorkspaceSidebarQuickActionController& quickActions = c_.controller->quickActions();
    if (!quickActions.setCurrentStatusGroupingEnabled(enabled)) {
        return;
    }
    emit quickActionsChanged();
    if (!quickActions.isSearchMode()) {
        storeBool(kStatusGroupingKey, enabled);
    }
}

void WorkspaceSidebarState::setPriorityGroupingEnabled(bool enabled)
{
    WorkspaceSidebarQuickActionController& quickActions = c_.controller->quickActions();
    if (!quickActions.setCurrentPriorityGroupingEnabled(enabled)) {
        return;
    }
    emit quickActionsChanged();
    if (!quickActions.isSearchMode()) {
        storeBool(kPriorityGroupingKey, enabled);
    }
}

void WorkspaceSidebarState::setPriorityBadgeVisibility(bool visible)
{
    if (showPriorityNumbers_ == visible) {
        return;
    }
    showPriorityNumbers_ = visible;
    emit quickActionsChanged();
    storeBool(kPriorityBadgeVisibilityKey, visible);
}

void WorkspaceSidebarState::setConversationStatusFilter(const QStringList& statuses)
{
    if (c_.controller->quickActions().setCurrentStatusFilter(ConversationStatusFilter::selected(statuses))) {
        syncActiveStatusFilterToSearch();
        emit quickActionsChanged();
    }
}

void WorkspaceSidebarState::toggleStatusFilterMenu()
{
    if (c_.statusFilterPicker) {
        c_.statusFilterPicker->toggleMenu();
    }
}

void WorkspaceSidebarState::openKanbanBoard()
{
    c_.navigation->openKanbanBoard();
}

void WorkspaceSidebarState::copyInitialSnippetsFromView()
{
    runDetached(copyInitialSnippets(), QStringLiteral("copy initial snippets"));
}

QCoro::Task<> WorkspaceSidebarState::copyInitialSnippets()
{
    const LifetimeToken alive = guard_.token();
    ConversationEditorService* editor = c_.editor;
    InitialSnippetComposition composition;
    try {
        composition = co_await editor->loadInitialSnippetComposition();
    } catch (const std::exception& error) {
        if (alive) {
            AppLogger::instance().warning(QStringLiteral("Initial snippets: ") + errorText(error), QStringLiteral("sidebar"));
            toast(QStringLiteral("Copying to the clipboard failed."), int(AppToastTone::Error));
        }
        co_return;
    }
    if (!alive || composition.snippetTexts.isEmpty()) {
        co_return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        toast(QStringLiteral("Copying to the clipboard failed."), int(AppToastTone::Error));
        co_return;
    }
    clipboard->setText(composition.copyText());
    toast(QStringLiteral("Initial snippets copied."), int(AppToastTone::Success));
}

void WorkspaceSidebarState::requestNewTask()
{
    runDetached(handleNewTaskRequested(), QStringLiteral("new task"));
}

QCoro::Task<> WorkspaceSidebarState::handleNewTaskRequested()
{
    const LifetimeToken alive = guard_.token();
    // From the composer the task is made in the background and typing goes
    // on there; from anywhere else the new task is opened.
    const bool fromComposer = c_.pane && c_.pane->hasComposerFocus();
    ConversationEditorService* editor = c_.editor;
    const std::optional<NewTaskDialogResult> result = co_await showNewTaskDialog(c_.dialogs);
    if (!alive) {
        co_return;
    }
    bool opened = false;
    if (result) {
        QString id;
        try {
            if (fromComposer) {
                id = co_await editor->createConversationWithoutSelection(result->priority);
            } else {
                co_await editor->createConversation(result->priority);
                id = alive ? editor->selectedConversationId().value_or(QString()) : QString();
            }
        } catch (const std::exception& error) {
            if (alive) {
                toast(QStringLiteral("Unable to create task: ") + errorText(error), int(AppToastTone::Error));
                fromComposer ? c_.pane->revealAndFocusComposer() : c_.navigation->restoreMainShortcutFocus();
            }
            co_return;
        }
        // The workspace closed meanwhile: the task exists, nothing more is written.
        if (!alive) {
            co_return;
        }
        const QString title = result->title.trimmed();
        if (!title.isEmpty() && !id.isEmpty()) {
            try {
                // By id: the selection may have moved on while the task was made.
                co_await editor->renameConversation(id, title);
            } catch (const std::exception& error) {
                if (alive) {
                    toast(QStringLiteral("The task was created, but its title was not saved: ") + errorText(error),
                          int(AppToastTone::Error));
                }
            }
            if (!alive) {
                co_return;
            }
        }
        if (!fromComposer && !id.isEmpty()) {
            c_.controller->revealCreatedConversation(id);
            c_.navigation->showPaneInNarrowLayout();
            opened = true;
        }
    }
    // A task just opened is there to be written: its composer takes the keys.
    if (fromComposer || opened) {
        c_.pane->revealAndFocusComposer();
    } else {
        c_.navigation->restoreMainShortcutFocus();
    }
}

void WorkspaceSidebarState::requestNewProject()
{
    runDetached(showProjectDialog(), QStringLiteral("new project"));
}

QCoro::Task<> WorkspaceSidebarState::showProjectDialog()
{
    ProjectRepository* projects = c_.projectRepository;
    WorkspaceNavigationState* navigation = c_.navigation;
    const LifetimeToken alive = guard_.token();
    // The filter switches only once the project exists; the selected task stays.
    NewProjectDialogRequest::CreateOperation create = [projects, navigation, alive](QString name) -> QCoro::Task<> {
        const QString id = co_await projects->createProject(name);
        if (alive) {
            co_await navigation->switchProject(id, false);
        }
    };
    co_await showNewProjectDialog(c_.dialogs, std::move(create));
}

void WorkspaceSidebarState::selectProject(const QString& projectId)
{
    c_.navigation->selectProject(projectId);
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
    emit revealRequested(*target);
    c_.navigation->selectTask(*target);
}

void WorkspaceSidebarState::requestConversationReveal(const SidebarConversationRevealRequest& request)
{
    emit revealRequested(request.conversationId);
}

void WorkspaceSidebarState::revealQuickSearchMatch(const QString& conversationId)
{
    emit revealRequested(conversationId);
}

WorkspaceSidebarViewState WorkspaceSidebarState::captureViewState() const
{
    WorkspaceSidebarViewState state = c_.controller->quickActions().snapshot();
    state.conversationListOffset = listOffset_;
    state.showConversationPriorityBadges = showPriorityNumbers_;
    return state;
}

void WorkspaceSidebarState::restoreViewState(const WorkspaceSidebarViewState& state)
{
    c_.controller->quickActions().restoreSnapshot(state);
    showPriorityNumbers_ = state.showConversationPriorityBadges;
    listOffset_ = state.conversationListOffset;
    syncActiveStatusFilterToSearch();
    emit quickActionsChanged();
    emit viewStateRestored();
}

}  // namespace corvane
