// The handle through which the workspace screen drives the pane (keyboard
// commands, focus, quick-search reveal, view-state capture and restore)
// whether or not a pane view is attached. A restore and a reveal-and-focus
// made while none is attached wait for the next attach; everything else
// completes at once without effect.
#pragma once

#include "presentation/screens/workspace/workspace_view_state.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <optional>

namespace corvane {

class WorkspacePaneState;
struct WorkspaceQuickSearchMatch;

class WorkspacePaneController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the workspace screen")
    Q_PROPERTY(bool attached READ attached NOTIFY attachedChanged)

public:
    explicit WorkspacePaneController(QObject* parent = nullptr);
    ~WorkspacePaneController() override;

    bool attached() const { return state_ != nullptr; }
    WorkspacePaneState* attachedState() const { return state_; }

    // The pane's side: a state attaches while its view is shown.
    void attach(WorkspacePaneState* state);
    // Only the attached state detaches; its view state is cached first.
    void detach(WorkspacePaneState* state);

    std::optional<WorkspacePaneViewState> captureViewState(const std::optional<QString>& conversationId,
                                                           const std::optional<QString>& dialogId);
    void restoreViewState(const WorkspacePaneViewState& state);
    void revealAndFocusComposer();
    void revealQuickSearchMatch(const WorkspaceQuickSearchMatch& match);
    bool hasComposerFocus() const;
    bool hasPendingRevealAndFocus() const { return pendingRevealAndFocus_; }
    const std::optional<WorkspacePaneViewState>& pendingViewState() const { return pendingViewState_; }

    QCoro::Task<> startNewPrompt();
    QCoro::Task<> openCopyTargetMenu();
    QCoro::Task<> copyPrimary();
    QCoro::Task<> showConversationTaskNotesDialog();
    QCoro::Task<> showRenameConversationDialog();
    QCoro::Task<> toggleSelectedConversationPin();
    QCoro::Task<> openConversationContextMenu();
    // A ConversationSubmenu value, opened with its first option focused.
    QCoro::Task<> openConversationSubmenu(int submenu);
    QCoro::Task<> openConversationMarkAllPromptsOrChangeStatusMenu();
    QCoro::Task<> openDialogReorderMenu();
    QCoro::Task<> openSnippetLibrary();
    QCoro::Task<> openTagEditor();
    QCoro::Task<> openVersionHistory();
    // The composer's commands: they complete at once until the composer
    // panel that carries them out is built.
    QCoro::Task<> attachPhoto();
    QCoro::Task<> attachFiles();
    QCoro::Task<> saveVersion();
    QCoro::Task<> toggleComposerMinimized();
    QCoro::Task<> toggleComposerExpanded();

signals:
    void attachedChanged();

private:
    WorkspacePaneState* state_ = nullptr;  // detaches before it goes
    bool pendingRevealAndFocus_ = false;
    std::optional<WorkspacePaneViewState> pendingViewState_;
    std::optional<WorkspacePaneViewState> cachedViewState_;
};

}  // namespace corvane
