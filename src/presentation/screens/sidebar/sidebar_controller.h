// The screen's handle on the sidebar, which outlives every sidebar view it
// serves: the keyboard shortcuts and the view-state capture and restore
// reach the sidebar only through it. Requests made while no sidebar is
// attached wait here (a view state, then one reveal, a later one replacing
// the waiting one) and are handed to the next sidebar that attaches; the
// quick actions' grouping, filter and collapse choices live here too, so
// they survive a sidebar view being replaced.
#pragma once

#include "presentation/screens/sidebar/sidebar_quick_action_controller.h"
#include "presentation/screens/workspace/workspace_view_state.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <optional>

namespace corvane {

class WorkspaceSidebarState;

// Why a task is scrolled into view; the kind decides whether a collapsed
// group hiding it opens.
enum class SidebarRevealKind {
    creation,    // a new task: no group opens
    tagSearch,   // from the tag search or the board: its group opens
    navigation,  // back and forward: no group opens
};

struct SidebarConversationRevealRequest {
    SidebarRevealKind kind = SidebarRevealKind::creation;
    QString conversationId{};
    bool operator==(const SidebarConversationRevealRequest&) const = default;
};

class SidebarController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the workspace screen")
    Q_PROPERTY(bool attached READ attached NOTIFY attachedChanged)

public:
    explicit SidebarController(QObject* parent = nullptr);
    ~SidebarController() override;

    bool attached() const { return state_ != nullptr; }
    WorkspaceSidebarState* attachedState() const { return state_; }
    WorkspaceSidebarQuickActionController& quickActions() { return quickActions_; }
    const WorkspaceSidebarQuickActionController& quickActions() const { return quickActions_; }

    // The sidebar's side: a sidebar attaches while its view exists. Attaching
    // applies a waiting view state, then hands over a waiting reveal.
    void attach(WorkspaceSidebarState* state);
    // Only the attached sidebar detaches; its view state is kept as the last known one.
    void detach(WorkspaceSidebarState* state);

    // The screen's side. Each is safe without a sidebar: reveals and view
    // states wait, the rest do nothing (the tasks complete at once).
    WorkspaceSidebarViewState captureViewState();
    void restoreViewState(const WorkspaceSidebarViewState& state);
    void revealKanbanConversation(const QString& conversationId);
    void revealTagSearchConversation(const QString& conversationId);
    void revealCreatedConversation(const QString& conversationId);
    void revealNavigatedConversation(const QString& conversationId);
    void revealQuickSearchMatch(const QString& conversationId);
    QCoro::Task<> copyInitialSnippets();
    QCoro::Task<> togglePriorityNumbers();
    QCoro::Task<> togglePriorityGrouping();
    QCoro::Task<> toggleStatusGrouping();
    void toggleStatusFilterMenu();
    QCoro::Task<> selectAdjacentConversation(int offset);
    void toggleProjectMenu();
    QCoro::Task<> openNewTaskDialog();

    const std::optional<SidebarConversationRevealRequest>& pendingReveal() const { return pendingReveal_; }
    const std::optional<WorkspaceSidebarViewState>& pendingViewState() const { return pendingViewState_; }

signals:
    void attachedChanged();

private:
    void revealConversation(SidebarConversationRevealRequest request);

    WorkspaceSidebarState* state_ = nullptr;
    std::optional<SidebarConversationRevealRequest> pendingReveal_;
    std::optional<WorkspaceSidebarViewState> pendingViewState_;
    WorkspaceSidebarViewState lastKnownViewState_;
    WorkspaceSidebarQuickActionController quickActions_;
};

}  // namespace corvane
