/*
 * Passes the screen's requests on to the attached sidebar state, or settles what becomes of them
 * while there is none. The four reveal methods with a kind meet in revealConversation(), which
 * hands the request over or keeps it for attach(); view states take the same two ways. The toggles
 * read the current value and send its opposite through the state. The state is held by a plain
 * pointer, so a sidebar has to call detach() while it can still be captured.
 */
#include "presentation/screens/sidebar/sidebar_controller.h"

#include "presentation/screens/sidebar/workspace_sidebar_state.h"

#include <utility>

namespace corvane {

namespace {

// The co_return makes this a coroutine, so a caller with no sidebar still gets a task it can
// await.
QCoro::Task<> nothingToDo()
{
    co_return;
}

}  // namespace

SidebarController::SidebarController(QObject* parent) : QObject(parent) {}

SidebarController::~SidebarController() = default;

void SidebarController::attach(WorkspaceSidebarState* state)
{
    // A different sidebar takes over without the earlier one detaching first. The earlier one's
    // late detach() is then ignored and cannot clear the new pointer.
    if (!state || state_ == state) {
        return;
    }
    state_ = state;
    // The exchange empties the slot before the call, so a waiting request is delivered once even
    // if the call leads back here.
    if (std::optional<WorkspaceSidebarViewState> waiting = std::exchange(pendingViewState_, std::nullopt)) {
        state_->restoreViewState(*waiting);
    }
    if (std::optional<SidebarConversationRevealRequest> reveal = std::exchange(pendingReveal_, std::nullopt)) {
        state_->requestConversationReveal(*reveal);
    }
    emit attachedChanged();
}

void SidebarController::detach(WorkspaceSidebarState* state)
{
    if (!state || state_ != state) {
        return;
    }
    // Captured before the pointer is cleared, since captureViewState() answers from this copy
    // until another sidebar attaches.
    lastKnownViewState_ = state->captureViewState();
    state_ = nullptr;
    emit attachedChanged();
}

WorkspaceSidebarViewState SidebarController::captureViewState()
{
    if (state_) {
        lastKnownViewState_ = state_->captureViewState();
    }
    return lastKnownViewState_;
}

void SidebarController::restoreViewState(const WorkspaceSidebarViewState& state)
{
    // Recorded in both cases, so a capture made before the next sidebar attaches returns this
    // state and not an older one.
    lastKnownViewState_ = state;
    if (state_) {
        pendingViewState_.reset();
        state_->restoreViewState(state);
    } else {
        pendingViewState_ = state;
    }
}

void SidebarController::revealConversation(SidebarConversationRevealRequest request)
{
    if (state_) {
        // A reveal made while attach() is still restoring the view state drops the older waiting
        // one, which would otherwise run after it and win.
        pendingReveal_.reset();
        state_->requestConversationReveal(request);
    } else {
        pendingReveal_ = std::move(request);
    }
}

void SidebarController::revealKanbanConversation(const QString& conversationId)
{
    revealConversation({SidebarRevealKind::tagSearch, conversationId});
}

void SidebarController::revealTagSearchConversation(const QString& conversationId)
{
    revealConversation({SidebarRevealKind::tagSearch, conversationId});
}

void SidebarController::revealCreatedConversation(const QString& conversationId)
{
    revealConversation({SidebarRevealKind::creation, conversationId});
}

void SidebarController::revealNavigatedConversation(const QString& conversationId)
{
    revealConversation({SidebarRevealKind::navigation, conversationId});
}

void SidebarController::revealQuickSearchMatch(const QString& conversationId)
{
    // Unlike the other reveals, a quick search match is not kept for a later sidebar.
    if (state_) {
        state_->revealQuickSearchMatch(conversationId);
    }
}

QCoro::Task<> SidebarController::copyInitialSnippets()
{
    // The state's own task is returned, so awaiting it covers the work itself. The toggles below
    // make their change before they return and hand back an empty task.
    return state_ ? state_->copyInitialSnippets() : nothingToDo();
}

QCoro::Task<> SidebarController::togglePriorityNumbers()
{
    if (state_) {
        state_->setPriorityBadgeVisibility(!state_->showPriorityNumbers());
    }
    return nothingToDo();
}

QCoro::Task<> SidebarController::togglePriorityGrouping()
{
    // The current value comes from the quick actions, which exist without a sidebar, but the
    // change goes through the state.
    if (state_) {
        state_->setPriorityGroupingEnabled(!quickActions_.isPriorityGroupingEnabled());
    }
    return nothingToDo();
}

QCoro::Task<> SidebarController::toggleStatusGrouping()
{
    if (state_) {
        state_->setStatusGroupingEnabled(!quickActions_.isStatusGroupingEnabled());
    }
    return nothingToDo();
}

void SidebarController::toggleStatusFilterMenu()
{
    if (state_) {
        state_->toggleStatusFilterMenu();
    }
}

QCoro::Task<> SidebarController::selectAdjacentConversation(int offset)
{
    if (state_) {
        state_->selectAdjacentConversation(offset);
    }
    return nothingToDo();
}

void SidebarController::toggleProjectMenu()
{
    if (state_) {
        emit state_->projectMenuToggleRequested();
    }
}

QCoro::Task<> SidebarController::openNewTaskDialog()
{
    return state_ ? state_->handleNewTaskRequested() : nothingToDo();
}

}  // namespace corvane
