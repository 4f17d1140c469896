// Selection and navigation of the workspace: which task and prompt are open,
// the browser-like task history, the project switch and the layout flags (narrow layout's pane or sidebar, the board over
// everything). The sidebar, the pane and the board act through it.
#pragma once

#include "application/services/conversation_navigation_history.h"
#include "core/utils/lifetime_guard.h"
#include "presentation/screens/workspace/workspace_view_state_switcher.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace corvane {

class AppToastController;
class ConversationEditorService;
class SidebarController;
class WorkspacePaneController;
class WorkspaceQuickSearchService;
class WorkspaceShortcutRouter;

class WorkspaceNavigationState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the workspace screen")
    Q_PROPERTY(bool ready READ ready NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedConversationId READ selectedConversationIdText NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedDialogId READ selectedDialogIdText NOTIFY selectionChanged)
    Q_PROPERTY(QString projectFilterId READ projectFilterIdText NOTIFY selectionChanged)
    Q_PROPERTY(bool mobileShowsWorkspace READ mobileShowsWorkspace NOTIFY layoutChanged)
    Q_PROPERTY(bool showKanbanBoard READ showKanbanBoard NOTIFY layoutChanged)

public:
    static constexpr qreal kWideLayoutMinWidth = 980;

    struct Collaborators {
        ConversationEditorService* editor = nullptr;
        WorkspaceQuickSearchService* quickSearch = nullptr;
        SidebarController* sidebar = nullptr;
        WorkspacePaneController* pane = nullptr;
        AppToastController* toasts = nullptr;
        std::shared_ptr<WorkspaceViewStateHooks> viewState{};
        // The switcher behind the hooks, when it is the real one.
        WorkspaceProjectSwitcher* switcher = nullptr;
    };

    explicit WorkspaceNavigationState(Collaborators collaborators, QObject* parent = nullptr);
    ~WorkspaceNavigationState() override;

    // Set once the screen has built its key routing.
    void setShortcutRouter(WorkspaceShortcutRouter* shortcuts) { shortcuts_ = shortcuts; }
    void dispose();

    bool ready() const;
    QString selectedConversationIdText() const;
    QString selectedDialogIdText() const;
    QString projectFilterIdText() const;
    bool mobileShowsWorkspace() const { return layout_.mobileShowsWorkspace; }
    bool showKanbanBoard() const { return layout_.showKanbanBoard; }
    const ConversationNavigationHistory& navigationHistory() const { return history_; }
    Q_INVOKABLE static bool isWideLayout(qreal width) { return width >= kWideLayoutMinWidth; }

    WorkspaceLayoutFlags layoutFlags() const { return layout_; }
    // Sets all three in one change.
    void applyLayoutFlags(const WorkspaceLayoutFlags& flags);

    Q_INVOKABLE void selectTask(const QString& conversationId);
    Q_INVOKABLE void openPrompt(const QString& dialogId);
    Q_INVOKABLE void startNewPrompt();
    // "" selects all projects.
    Q_INVOKABLE void selectProject(const QString& projectId);
    Q_INVOKABLE void navigateToNextConversation();
    Q_INVOKABLE void navigateToPreviousConversation();
    // The sidebar's background tap clears the selection but keeps the history.
    Q_INVOKABLE void preserveConversationNavigationHistory();
    Q_INVOKABLE void clearSelectionFromSidebar();
    // Narrow layout: the pane's back action, and a task opened from the sidebar.
    Q_INVOKABLE void showSidebarInNarrowLayout();
    void showPaneInNarrowLayout();
    Q_INVOKABLE void openKanbanBoard();
    Q_INVOKABLE void closeKanbanBoard();
    // Asks the screen to open its drawer (not over the board).
    Q_INVOKABLE void openNavigationDrawer();
    void selectPreviousProject(bool fromBoard);
    // Focus goes back to the main shortcut scope.
    void restoreMainShortcutFocus();

    // The project switch every surface uses; resetting the conversation view
    // when the project really changes.
    QCoro::Task<> switchProject(std::optional<QString> projectId, bool resetConversationView);
    QCoro::Task<> openConversationFromKanbanTask(QString conversationId, bool wide);
    // Re-reads the editor's selection and tells the surfaces.
    void refreshSelection();

signals:
    // The editor's selection, project filter or readiness changed.
    void selectionChanged();
    void layoutChanged();
    // Just before a layout change shows the board (and makes its views).
    void kanbanBoardOpening();
    void mainShortcutFocusRequested();
    void navigationDrawerRequested();

private:
    void setMobileShowsWorkspace(bool value);

    Collaborators c_;
    WorkspaceShortcutRouter* shortcuts_ = nullptr;
    LifetimeGuard guard_;
    WorkspaceLayoutFlags layout_;
    ConversationNavigationHistory history_;
    std::optional<QString> navigationAnchorConversationId_;
    bool preserveNavigationHistoryOnClear_ = false;
};

}  // namespace corvane
