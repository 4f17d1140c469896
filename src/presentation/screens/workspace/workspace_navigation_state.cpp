#include "presentation/screens/workspace/workspace_navigation_state.h"

#include "presentation/screens/pane/workspace_pane_controller.h"

#include "application/services/conversation_editor_service.h"
#include "application/services/workspace_quick_search_service.h"
#include "core/utils/detached_task.h"
#include "presentation/screens/sidebar/sidebar_controller.h"
#include "presentation/shortcuts/workspace_shortcut_router.h"
#include "presentation/widgets/app_toast_controller.h"

namespace corvane {

WorkspaceNavigationState::WorkspaceNavigationState(Collaborators collaborators, QObject* parent)
    : QObject(parent), c_(std::move(collaborators))
{
    connect(c_.editor, &ConversationEditorService::changed, this, &WorkspaceNavigationState::refreshSelection);
}

WorkspaceNavigationState::~WorkspaceNavigationState()
{
    dispose();
}

void WorkspaceNavigationState::dispose()
{
    if (!guard_.alive()) {
        return;
    }
    guard_.end();
    c_.editor->disconnect(this);
}

bool WorkspaceNavigationState::ready() const
{
    return c_.editor->isInitialized() && !c_.editor->isInitializing();
}

QString WorkspaceNavigationState::selectedConversationIdText() const
{
    return c_.editor->selectedConversationId().value_or(QString());
}

QString WorkspaceNavigationState::selectedDialogIdText() const
{
    const auto& context = c_.editor->context();
    return context ? context->dialogId : QString();
}

QString WorkspaceNavigationState::projectFilterIdText() const
{
    return c_.editor->projectFilterId().value_or(QString());
}

void WorkspaceNavigationState::applyLayoutFlags(const WorkspaceLayoutFlags& flags)
{
    if (flags == layout_) {
        return;
    }
    const bool opening = flags.showKanbanBoard && !layout_.showKanbanBoard;
    layout_ = flags;
    if (opening) {
        emit kanbanBoardOpening();
    }
    emit layoutChanged();
}

void WorkspaceNavigationState::refreshSelection()
{
    if (!guard_.alive()) {
        return;
    }
    const std::optional<QString>& selected = c_.editor->selectedConversationId();
    if (!selected) {
        if (preserveNavigationHistoryOnClear_) {
            navigationAnchorConversationId_.reset();
        } else {
            history_.clear();
        }
    } else if (selected != navigationAnchorConversationId_) {
        navigationAnchorConversationId_.reset();
        preserveNavigationHistoryOnClear_ = false;
        history_.registerSelection(*selected);
    }
    emit selectionChanged();
}

void WorkspaceNavigationState::preserveConversationNavigationHistory()
{
    navigationAnchorConversationId_ = c_.editor->selectedConversationId();
    preserveNavigationHistoryOnClear_ = true;
    restoreMainShortcutFocus();
}

void WorkspaceNavigationState::clearSelectionFromSidebar()
{
    preserveConversationNavigationHistory();
    runDetached(c_.editor->resetSelectedConversationView(), QStringLiteral("clear selection"));
}

void WorkspaceNavigationState::navigateToNextConversation()
{
    const auto next = history_.nextCandidate();
    if (!next) {
        return;
    }
    c_.sidebar->revealNavigatedConversation(*next);
    runDetached(c_.editor->selectConversation(*next), QStringLiteral("navigate to next task"));
}

void WorkspaceNavigationState::navigateToPreviousConversation()
{
    const auto previous = history_.previousCandidate();
    if (!previous) {
        return;
    }
    c_.sidebar->revealNavigatedConversation(*previous);
    runDetached(c_.editor->selectConversation(*previous), QStringLiteral("navigate to previous task"));
}

void WorkspaceNavigationState::selectTask(const QString& conversationId)
{
    if (conversationId.isEmpty()) {
        return;
    }
    runDetached(c_.editor->selectConversation(conversationId), QStringLiteral("select task"));
    // Narrow layout: picking a task shows the pane.
    setMobileShowsWorkspace(true);
}

void WorkspaceNavigationState::openPrompt(const QString& dialogId)
{
    if (dialogId.isEmpty()) {
        return;
    }
    runDetached(c_.editor->openDialogForEditing(dialogId), QStringLiteral("open prompt"));
    c_.pane->revealAndFocusComposer();
}

void WorkspaceNavigationState::startNewPrompt()
{
    if (!c_.editor->selectedConversationId()) {
        return;
    }
    runDetached(c_.editor->startNewDialogInSelectedConversation(), QStringLiteral("new prompt"));
    c_.pane->revealAndFocusComposer();
}

void WorkspaceNavigationState::selectProject(const QString& projectId)
{
    std::optional<QString> target = projectId.isEmpty() ? std::nullopt : std::optional<QString>(projectId);
    const bool changes = target != c_.editor->projectFilterId();
    runDetached(switchProject(std::move(target), changes), QStringLiteral("switch project"));
}

QCoro::Task<> WorkspaceNavigationState::switchProject(std::optional<QString> projectId, bool resetConversationView)
{
    const LifetimeToken alive = guard_.token();
    // The hooks are shared: they stay valid while this switch runs.
    std::shared_ptr<WorkspaceViewStateHooks> hooks = c_.viewState;
    co_await hooks->switchProject(std::move(projectId), resetConversationView);
    if (alive) {
        refreshSelection();
    }
}

void WorkspaceNavigationState::selectPreviousProject(bool fromBoard)
{
    if (c_.switcher) {
        runDetached(c_.switcher->selectPreviousProject(fromBoard), QStringLiteral("previous project"));
    }
}

void WorkspaceNavigationState::showSidebarInNarrowLayout()
{
    setMobileShowsWorkspace(false);
}

void WorkspaceNavigationState::showPaneInNarrowLayout()
{
    setMobileShowsWorkspace(true);
}

void WorkspaceNavigationState::setMobileShowsWorkspace(bool value)
{
    if (layout_.mobileShowsWorkspace != value) {
        layout_.mobileShowsWorkspace = value;
        emit layoutChanged();
    }
}

void WorkspaceNavigationState::restoreMainShortcutFocus()
{
    emit mainShortcutFocusRequested();
    if (shortcuts_) {
        shortcuts_->restoreMainShortcutFocus();
    }
}

void WorkspaceNavigationState::openNavigationDrawer()
{
    if (guard_.alive() && !layout_.showKanbanBoard) {
        emit navigationDrawerRequested();
    }
}

void WorkspaceNavigationState::openKanbanBoard()
{
    c_.quickSearch->close();
    layout_.mobileShowsWorkspaceBeforeKanban = layout_.mobileShowsWorkspace;
    const bool opening = !layout_.showKanbanBoard;
    layout_.showKanbanBoard = true;
    if (opening) {
        emit kanbanBoardOpening();
    }
    emit layoutChanged();
    restoreMainShortcutFocus();
}

void WorkspaceNavigationState::closeKanbanBoard()
{
    layout_.showKanbanBoard = false;
    layout_.mobileShowsWorkspace = layout_.mobileShowsWorkspaceBeforeKanban;
    emit layoutChanged();
    restoreMainShortcutFocus();
}

QCoro::Task<> WorkspaceNavigationState::openConversationFromKanbanTask(QString conversationId, bool wide)
{
    const LifetimeToken alive = guard_.token();
    co_await c_.editor->selectConversation(conversationId);
    if (!alive) {
        co_return;
    }
    c_.sidebar->revealKanbanConversation(conversationId);
    layout_.showKanbanBoard = false;
    if (!wide) {
        layout_.mobileShowsWorkspace = true;
    }
    emit layoutChanged();
    restoreMainShortcutFocus();
}

}  // namespace corvane
