/*
 * Passes the workspace screen's commands on to the attached pane state and covers the time when
 * there is none. A pane state announces itself with attach() and leaves with detach(); in between,
 * state_ is the route to the pane. A view state or a reveal-and-focus asked for while detached is
 * stored and replayed by the next attach, and a detach captures the view state so that later
 * captures still have an answer. The other commands test state_ when they are called; the
 * coroutines then either await a task of the pane or its parts, or make one plain call and finish.
 */
#include "presentation/screens/pane/workspace_pane_controller.h"

#include "application/services/workspace_quick_search_service.h"
#include "presentation/screens/composer/composer_panel_state.h"
#include "presentation/screens/pane/dialog_card_services.h"
#include "presentation/screens/pane/workspace_pane_commands.h"
#include "presentation/screens/pane/workspace_pane_state.h"
#include "presentation/widgets/conversation_context_menu.h"

namespace corvane {

WorkspacePaneController::WorkspacePaneController(QObject* parent) : QObject(parent) {}

WorkspacePaneController::~WorkspacePaneController() = default;

void WorkspacePaneController::attach(WorkspacePaneState* state)
{
    // A null state or the one already attached changes nothing, so a repeated call emits no second
    // signal.
    if (!state || state_ == state) {
        return;
    }
    state_ = state;
    emit attachedChanged();
    // Copied out and cleared before the restore runs, so a call back into this controller
    // meanwhile finds nothing left to replay.
    if (pendingViewState_) {
        const WorkspacePaneViewState pending = *pendingViewState_;
        pendingViewState_.reset();
        state->restoreViewState(pending);
    }
    // Must follow the restore: revealing opens a minimized composer, and a restore running
    // afterwards could minimize it again.
    if (pendingRevealAndFocus_) {
        pendingRevealAndFocus_ = false;
        state->revealAndFocusComposer();
    }
}

void WorkspacePaneController::detach(WorkspacePaneState* state)
{
    // A pane that has already been replaced may still detach late; it must not unhook its
    // successor.
    if (!state || state_ != state) {
        return;
    }
    // What a capture returns while no pane is shown.
    cachedViewState_ = state->captureViewState(state->lastSelectedConversationId(), state->lastActiveDialogId());
    // Cleared before the signal, so listeners already see attached() as false.
    state_ = nullptr;
    emit attachedChanged();
}

std::optional<WorkspacePaneViewState> WorkspacePaneController::captureViewState(
    const std::optional<QString>& conversationId, const std::optional<QString>& dialogId)
{
    // Without a pane the ids passed in are ignored. The answer is what the last detach, capture or
    // restore left, or nothing if none has happened.
    if (!state_) {
        return cachedViewState_;
    }
    cachedViewState_ = state_->captureViewState(conversationId, dialogId);
    return cachedViewState_;
}

void WorkspacePaneController::restoreViewState(const WorkspacePaneViewState& state)
{
    // Cached at once, so a capture made before the next attach returns the state waiting to be
    // restored and not an older one.
    cachedViewState_ = state;
    if (!state_) {
        pendingViewState_ = state;
        return;
    }
    // Matters when a listener of attachedChanged restores in the middle of attach(): the older
    // pending state is dropped and not replayed over this one.
    pendingViewState_.reset();
    state_->restoreViewState(state);
}

void WorkspacePaneController::revealAndFocusComposer()
{
    if (!state_) {
        pendingRevealAndFocus_ = true;
        return;
    }
    // Dropped for the same reason, so that attach() does not repeat a request already carried out.
    pendingRevealAndFocus_ = false;
    state_->revealAndFocusComposer();
}

void WorkspacePaneController::revealQuickSearchMatch(const WorkspaceQuickSearchMatch& match)
{
    if (state_) {
        state_->revealQuickSearchMatch(match);
    }
}

bool WorkspacePaneController::hasComposerFocus() const
{
    return state_ && state_->composerHasFocus();
}

QCoro::Task<> WorkspacePaneController::startNewPrompt()
{
    if (!state_) {
        co_return;
    }
    WorkspacePaneState* state = state_;
    co_await state->startNewPromptTask();
}

QCoro::Task<> WorkspacePaneController::openCopyTargetMenu()
{
    if (!state_) {
        co_return;
    }
    QPointer<DialogCardServices> services = state_->cardServices();
    co_await services->openCopyTargetMenuTask();
}

QCoro::Task<> WorkspacePaneController::copyPrimary()
{
    if (!state_) {
        co_return;
    }
    QPointer<DialogCardServices> services = state_->cardServices();
    co_await services->copyPrimaryTask();
}

QCoro::Task<> WorkspacePaneController::showConversationTaskNotesDialog()
{
    if (state_) {
        state_->showConversationTaskNotesDialog();
    }
    // This makes the function a coroutine; the call above is synchronous, so there is nothing to
    // await.
    co_return;
}

QCoro::Task<> WorkspacePaneController::showRenameConversationDialog()
{
    if (state_) {
        state_->showRenameConversationDialog();
    }
    co_return;
}

QCoro::Task<> WorkspacePaneController::toggleSelectedConversationPin()
{
    if (!state_) {
        co_return;
    }
    WorkspacePaneState* state = state_;
    co_await state->toggleSelectedConversationPinTask();
}

QCoro::Task<> WorkspacePaneController::openConversationContextMenu()
{
    if (state_) {
        // The pane state turns this into a signal, and sends it only when the selected task has
        // been loaded.
        state_->requestConversationMenu(ConversationSubmenu::None);
    }
    co_return;
}

QCoro::Task<> WorkspacePaneController::openConversationSubmenu(int submenu)
{
    if (state_) {
        state_->requestConversationMenu(submenu);
    }
    co_return;
}

// The prompt-wide choices of the task's menu.
QCoro::Task<> WorkspacePaneController::openConversationMarkAllPromptsOrChangeStatusMenu()
{
    if (state_) {
        state_->requestConversationMenu(ConversationSubmenu::MarkAllPrompts);
    }
    co_return;
}

QCoro::Task<> WorkspacePaneController::openDialogReorderMenu()
{
    if (!state_) {
        co_return;
    }
    QPointer<WorkspacePaneCommands> commands = state_->commands();
    co_await commands->openDialogReorderMenuTask();
}

QCoro::Task<> WorkspacePaneController::openSnippetLibrary()
{
    if (!state_) {
        co_return;
    }
    QPointer<WorkspacePaneCommands> commands = state_->commands();
    co_await commands->showSnippetLibraryTask();
}

QCoro::Task<> WorkspacePaneController::openTagEditor()
{
    if (!state_) {
        co_return;
    }
    QPointer<WorkspacePaneCommands> commands = state_->commands();
    co_await commands->openTagEditorTask();
}

QCoro::Task<> WorkspacePaneController::openVersionHistory()
{
    if (!state_) {
        co_return;
    }
    QPointer<WorkspacePaneCommands> commands = state_->commands();
    co_await commands->openVersionHistoryTask();
}

// From the keyboard the keys go back to the composer only when it had them,
// and without the photo chooser's later re-asserts.
QCoro::Task<> WorkspacePaneController::attachPhoto()
{
    if (!state_) {
        co_return;
    }
    QPointer<ComposerPanelState> composer = state_->composer();
    // The focus is read while the arguments are built, so it is the state from before the import
    // starts.
    co_await composer->importPickedPhoto(state_->composerHasFocus(), false);
}

QCoro::Task<> WorkspacePaneController::attachFiles()
{
    if (!state_) {
        co_return;
    }
    QPointer<ComposerPanelState> composer = state_->composer();
    co_await composer->importPickedFiles(state_->composerHasFocus());
}

QCoro::Task<> WorkspacePaneController::saveVersion()
{
    if (!state_) {
        co_return;
    }
    QPointer<ComposerPanelState> composer = state_->composer();
    co_await composer->saveVersionTask();
}

QCoro::Task<> WorkspacePaneController::toggleComposerMinimized()
{
    if (state_) {
        state_->toggleInputMinimized();
    }
    co_return;
}

QCoro::Task<> WorkspacePaneController::toggleComposerExpanded()
{
    if (state_) {
        state_->toggleComposerExpanded();
    }
    co_return;
}

}  // namespace corvane
