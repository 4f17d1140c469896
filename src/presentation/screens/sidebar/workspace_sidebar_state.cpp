/*
 * Connects the sidebar header and its task list to the screen's shared quick actions, the search
 * and the stored preferences. A header change goes to the quick actions first, then to the search
 * or the list where needed, and reaches the view through quickActionsChanged. The search also
 * drives the other way: its query selects the mode, whose filter is then handed back to it. The
 * coroutines take a lifetime token before their first wait and check it before using members
 * again, because dispose() may run while they are suspended.
 */
#include "presentation/screens/sidebar/workspace_sidebar_state.h"

#include "application/services/conversation_editor_service.h"
#include "application/services/workspace_search_service.h"
#include "core/utils/detached_task.h"
#include "core/utils/app_logger.h"
#include "infrastructure/preferences/preferences_store.h"
#include "infrastructure/repositories/project_repository.h"
#include "presentation/screens/pane/workspace_pane_controller.h"
#include "presentation/screens/sidebar/conversation_status_filter_picker.h"
#include "presentation/screens/sidebar/sidebar_conversation_list_state.h"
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

// The fallback keeps a message such as "Unable to create task: " from ending in a bare colon when
// the exception carries no text.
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
    : QObject(parent), c_(std::move(collaborators))
{
    // The list gets a pointer to the controller's own quick actions, so the header and the list
    // read and change the same modes.
    list_ = std::make_unique<SidebarConversationListState>(SidebarConversationListState::Collaborators{
        .editor = c_.editor,
        .conversations = c_.conversations,
        .search = c_.search,
        .quickSearch = c_.quickSearch,
        .quickActions = &c_.controller->quickActions(),
        .projects = c_.projects,
        .navigation = c_.navigation,
        .preferences = c_.workspacePreferences,
        .menus = c_.menus,
        .taskCommands = c_.taskCommands,
        .theme = c_.theme,
        .statusColors = c_.statusColors,
        .timers = c_.timers,
        .clock = c_.clock,
        .syncNow = c_.syncNow,
    });
    // Group toggles, the done days' menu and a reveal opening a group change
    // the quick actions from inside the list: the header follows.
    connect(list_.get(), &SidebarConversationListState::quickActionsChanged, this,
            &WorkspaceSidebarState::quickActionsChanged);
    // The project name is looked up by the filter's id in the project rows, so both a new
    // selection and changed rows can alter it.
    connect(c_.navigation, &WorkspaceNavigationState::selectionChanged, this,
            &WorkspaceSidebarState::currentProjectChanged);
    connect(c_.projects, &WorkspaceProjectListModel::projectsChanged, this,
            &WorkspaceSidebarState::currentProjectChanged);
    if (c_.search) {
        connect(c_.search, &WorkspaceSearchService::changed, this, &WorkspaceSidebarState::followSearch);
        // The mode follows the query first; then it starts from the filter the
        // search already holds (a restored project view may have set it).
        WorkspaceSidebarQuickActionController& quickActions = c_.controller->quickActions();
        c_.search->hasQuery() ? quickActions.enterSearchMode() : quickActions.exitSearchMode();
        // Has to follow the mode switch: entering search mode resets the search settings and would
        // wipe a filter set before it.
        quickActions.setCurrentStatusFilter(c_.search->conversationStatusFilter());
    }
    hasInitialSnippets_ = c_.editor->watchHasInitialSnippets();
    connect(hasInitialSnippets_.get(), &WatchedQueryBase::changed, this,
            &WorkspaceSidebarState::hasInitialSnippetsChanged);
    // Needs list_ already built, because it reads and sets the list's badge visibility and may
    // refresh it.
    restorePreferences();
}

WorkspaceSidebarState::~WorkspaceSidebarState()
{
    // After an explicit dispose() this returns at once, since the guard has already ended.
    dispose();
}

// The guard ends first, so a suspended coroutine finds its token dead on resuming and leaves the
// members alone. The list's signals are cut before the list is disposed, so nothing it emits while
// closing reaches the header. The list object itself stays allocated until destruction, so list()
// still gives a pointer after this.
void WorkspaceSidebarState::dispose()
{
    if (!guard_.alive()) {
        return;
    }
    guard_.end();
    detachView();
    list_->disconnect(this);
    list_->dispose();
    c_.navigation->disconnect(this);
    c_.projects->disconnect(this);
    if (c_.search) {
        c_.search->disconnect(this);
    }
    hasInitialSnippets_.reset();
}

// Registers with the controller once: a second call while attached does nothing, and after
// dispose() a view can no longer attach.
void WorkspaceSidebarState::attachView()
{
    if (!guard_.alive() || viewAttached_) {
        return;
    }
    viewAttached_ = true;
    c_.controller->attach(this);
}

// Does nothing unless attached, so the view's own call and the one in dispose() together detach
// only once.
void WorkspaceSidebarState::detachView()
{
    if (!viewAttached_) {
        return;
    }
    c_.controller->detach(this);
    viewAttached_ = false;
}

// A key for which the store gives no value leaves its setting as it is. The three results are
// gathered in one flag, so quickActionsUpdated() runs at most once for all of them.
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
        // The restore must run even when changed is already true; |= evaluates its right side
        // regardless, where || would skip it.
        changed |= quickActions.restoreNormalPriorityGroupingEnabled(*grouping);
    }
    if (const std::optional<bool> visible = c_.preferences->getBool(kPriorityBadgeVisibilityKey)) {
        // Compared before the list is set, because showPriorityNumbers() asks the list itself and
        // would otherwise see the new value.
        changed |= showPriorityNumbers() != *visible;
        list_->setShowConversationPriorityBadges(*visible);
    }
    if (changed) {
        quickActionsUpdated();
    }
}

void WorkspaceSidebarState::storeBool(const QString& key, bool value)
{
    // The toggle stays in effect; the store has logged why it did not last.
    if (c_.preferences) {
        whenUnsaved(c_.preferences->setBool(key, value), this,
                    [this] { toast(PreferencesStore::unsavedSettingMessage(), int(AppToastTone::Error)); });
    }
}

void WorkspaceSidebarState::toast(const QString& message, int tone)
{
    // Taking the tone as an int keeps AppToastTone out of the header; it becomes the enum again
    // here.
    AppToastController& toasts = c_.toasts ? *c_.toasts : AppToastController::instance();
    toasts.show(message, AppToastController::defaultDurationMs, AppToastTone::Value(tone));
}

// For changes made on this side. Those made inside the list arrive through its own
// quickActionsChanged and are only passed on, without another refresh from here.
void WorkspaceSidebarState::quickActionsUpdated()
{
    list_->refresh();
    emit quickActionsChanged();
}

void WorkspaceSidebarState::followSearch()
{
    // A query switches the quick actions to their search mode, and clearing
    // it back; the mode's filter is what the search applies.
    WorkspaceSidebarQuickActionController& quickActions = c_.controller->quickActions();
    // The search signals more than the start and end of a query, so the result matters: going from
    // no query to "a" enters search mode and gives true, while going on to "ab" gives false and
    // nothing is refreshed. It also ends the round trip if handing over the filter below makes the
    // search signal again.
    const bool changed = c_.search->hasQuery() ? quickActions.enterSearchMode() : quickActions.exitSearchMode();
    if (changed) {
        syncActiveStatusFilterToSearch();
        quickActionsUpdated();
    }
}

// Also runs when the normal mode is current: once a query is cleared, the search receives the
// normal list's filter. An equal filter is not written again.
void WorkspaceSidebarState::syncActiveStatusFilterToSearch()
{
    const ConversationStatusFilter& selected = c_.controller->quickActions().currentStatusFilter();
    if (c_.search && c_.search->conversationStatusFilter() != selected) {
        c_.search->setConversationStatusFilter(selected);
    }
}

// No filter means all projects. A filter whose project is not among the rows gives an empty name,
// not the "All projects" label, so the two cases stay distinct.
QString WorkspaceSidebarState::currentProjectName() const
{
    const auto& filter = c_.editor->projectFilterId();
    if (!filter) {
        return QStringLiteral("All projects");
    }
    const auto project = c_.projects->projectById(*filter);
    return project ? project->name : QString();
}

// The first entry carries an empty projectId, and selectProject() passes the id it gets on to the
// navigation unchanged.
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

bool WorkspaceSidebarState::showPriorityNumbers() const
{
    return list_->showConversationPriorityBadges();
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
    return onOff(QStringLiteral("Show priority numbers"), showPriorityNumbers());
}

// False until the watched query has delivered its first value, and again after dispose() has
// dropped the query.
bool WorkspaceSidebarState::hasInitialSnippets() const
{
    return hasInitialSnippets_ && hasInitialSnippets_->hasValue() && hasInitialSnippets_->value();
}

void WorkspaceSidebarState::setStatusGroupingEnabled(bool enabled)
{
    WorkspaceSidebarQuickActionController& quickActions = c_.controller->quickActions();
    // An unchanged value stops here, so a control writing back what it has just read causes
    // neither a refresh nor a store write.
    if (!quickActions.setCurrentStatusGroupingEnabled(enabled)) {
        return;
    }
    quickActionsUpdated();
    // Grouping a search's results must not overwrite the normal list's choice, which
    // restorePreferences() reads when this state is next built.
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
    quickActionsUpdated();
    if (!quickActions.isSearchMode()) {
        storeBool(kPriorityGroupingKey, enabled);
    }
}

// The badges belong to the list and have one value for both modes, so unlike the grouping this is
// stored during a search too. The list is set directly, which is why only the signal is sent here
// and no refresh() is asked for.
void WorkspaceSidebarState::setPriorityBadgeVisibility(bool visible)
{
    if (showPriorityNumbers() == visible) {
        return;
    }
    list_->setShowConversationPriorityBadges(visible);
    emit quickActionsChanged();
    storeBool(kPriorityBadgeVisibilityKey, visible);
}

void WorkspaceSidebarState::setConversationStatusFilter(const QStringList& statuses)
{
    // The search gets the filter before the list refreshes, so the list finds the mode and the
    // search in agreement. Unlike the grouping, the filter is not written to the preferences.
    if (c_.controller->quickActions().setCurrentStatusFilter(ConversationStatusFilter::selected(statuses))) {
        syncActiveStatusFilterToSearch();
        quickActionsUpdated();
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
    // Held in the coroutine frame, so it can be read after the wait even when this object no
    // longer exists.
    const LifetimeToken alive = guard_.token();
    ConversationEditorService* editor = c_.editor;
    InitialSnippetComposition composition;
    try {
        composition = co_await editor->loadInitialSnippetComposition();
    } catch (const std::exception& error) {
        // Once the sidebar is disposed the failure passes silently, as toast() would read members.
        if (alive) {
            AppLogger::instance().warning(QStringLiteral("Initial snippets: ") + errorText(error), QStringLiteral("sidebar"));
            toast(QStringLiteral("Copying to the clipboard failed."), int(AppToastTone::Error));
        }
        co_return;
    }
    // With no snippets to copy, the clipboard keeps its content and no toast appears.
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

// Waits up to three times, for the dialog, the creation and the rename, and checks the token after
// each before using members. A cancelled dialog skips straight to handing the focus back. Failure
// to create ends the flow, while failure to rename does not.
QCoro::Task<> WorkspaceSidebarState::handleNewTaskRequested()
{
    const LifetimeToken alive = guard_.token();
    // From the composer the task is made in the background and typing goes
    // on there; from anywhere else the new task is opened.
    const bool fromComposer = c_.pane && c_.pane->hasComposerFocus();
    ConversationEditorService* editor = c_.editor;
    // The composer's focus is read before this wait because the dialog can take the focus, and the
    // answer must describe the moment of the request.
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
                // On this path the id is taken from the editor's selection. If the sidebar was
                // disposed or nothing is selected it stays empty, and an empty id skips both the
                // rename and the reveal below.
                id = alive ? editor->selectedConversationId().value_or(QString()) : QString();
            }
        } catch (const std::exception& error) {
            if (alive) {
                toast(QStringLiteral("Unable to create task: ") + errorText(error), int(AppToastTone::Error));
                // No task will be opened, so the keys go back to where the request came from.
                fromComposer ? c_.pane->revealAndFocusComposer() : c_.navigation->restoreMainShortcutFocus();
            }
            co_return;
        }
        // The workspace closed meanwhile: the task exists, nothing more is written.
        if (!alive) {
            co_return;
        }
        // A title of blanks trims to nothing and skips the rename, so the task keeps the title it
        // was created with; "  Plan " is saved as "Plan".
        const QString title = result->title.trimmed();
        if (!title.isEmpty() && !id.isEmpty()) {
            try {
                // By id: the selection may have moved on while the task was made.
                co_await editor->renameConversation(id, title);
            } catch (const std::exception& error) {
                // There is no return here: the task exists, so one requested from outside the
                // composer is still revealed and opened.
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
        // Reached from outside the composer when the dialog was cancelled or when no id was found
        // for the new task.
        c_.navigation->restoreMainShortcutFocus();
    }
}

void WorkspaceSidebarState::requestNewProject()
{
    runDetached(showProjectDialog(), QStringLiteral("new project"));
}

QCoro::Task<> WorkspaceSidebarState::showProjectDialog()
{
    // The closure below captures these copies in place of this, so it can still run after the
    // sidebar is gone: the project is created all the same, and only the switch to it is skipped.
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
    // The closure is moved into the request because its coroutine reads the captures again after
    // createProject() returns; they live in the closure, not in the coroutine frame, so it has to
    // exist until that coroutine ends.
    co_await showNewProjectDialog(c_.dialogs, std::move(create));
}

void WorkspaceSidebarState::selectProject(const QString& projectId)
{
    c_.navigation->selectProject(projectId);
}

void WorkspaceSidebarState::selectAdjacentConversation(int offset)
{
    list_->selectAdjacentConversation(offset);
}

void WorkspaceSidebarState::requestConversationReveal(const SidebarConversationRevealRequest& request)
{
    // A created task is revealed just like one reached by navigation. With no default branch, the
    // compiler can warn when a new kind is left out here.
    switch (request.kind) {
    case SidebarRevealKind::tagSearch:
        list_->requestReveal(SidebarRevealRequest::tagSearch(request.conversationId));
        return;
    case SidebarRevealKind::creation:
    case SidebarRevealKind::navigation:
        list_->requestReveal(SidebarRevealRequest::navigation(request.conversationId));
        return;
    }
}

void WorkspaceSidebarState::revealQuickSearchMatch(const QString& conversationId)
{
    list_->revealConversation(conversationId, SidebarConversationListState::RevealKind::QuickSearch);
}

WorkspaceSidebarViewState WorkspaceSidebarState::captureViewState() const
{
    WorkspaceSidebarViewState state = c_.controller->quickActions().snapshot();
    // The snapshot carries only fixed values for these two, offset 0 and badges on, because the
    // quick actions do not know them. Without the overwrite, restoring would lose the scroll
    // position and turn the badges on.
    state.conversationListOffset = list_->captureListOffset();
    state.showConversationPriorityBadges = list_->showConversationPriorityBadges();
    return state;
}

// The snapshot goes in first because the search and the list both take their settings from the
// controller's modes. Restoring leaves the current mode as it is, so the search receives the
// restored filter of whichever mode is in force.
void WorkspaceSidebarState::restoreViewState(const WorkspaceSidebarViewState& state)
{
    c_.controller->quickActions().restoreSnapshot(state);
    syncActiveStatusFilterToSearch();
    // The list composes with the restored modes and waits to apply the offset.
    list_->restoreListViewState(state.conversationListOffset, state.showConversationPriorityBadges);
    // Only the signal is needed, not quickActionsUpdated(), since the list has already been given
    // the restored state and a further refresh() would repeat the work.
    emit quickActionsChanged();
}

}  // namespace corvane
