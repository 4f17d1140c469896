// The sidebar's state: its quick actions (read from and written to the
// screen's SidebarController, which keeps them across views), the stored
// preferences that seed them, copying the initial snippets, the new-task
// flow and the new-project dialog, the status filter it hands to the search,
// and the task list (`list`), which the screen's reveals, adjacent steps and
// view states reach through it. Its view attaches it to the controller while
// it exists, so the screen's requests reach it or wait.
#pragma once

#include "core/utils/lifetime_guard.h"
#include "presentation/screens/sidebar/sidebar_controller.h"
#include "presentation/screens/workspace/workspace_view_state.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace corvane {

class AppThemeState;
class AppToastController;
class Clock;
class ConversationEditorService;
class ConversationRepository;
class ConversationStatusFilter;
class ConversationStatusFilterPickerController;
class ConversationTaskCommands;
class PreferencesStore;
class ProjectRepository;
class SidebarConversationListState;
class StatusColorSettingsController;
class TimerFactory;
class WorkspaceDialogHost;
class WorkspaceMenuHost;
class WorkspaceNavigationState;
class WorkspacePaneController;
class WorkspacePreferences;
class WorkspaceProjectListModel;
class WorkspaceQuickSearchService;
class WorkspaceSearchService;
template <typename T>
class WatchedQuery;

class WorkspaceSidebarState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the workspace screen")
    Q_MOC_INCLUDE("presentation/screens/sidebar/sidebar_conversation_list_state.h")
    Q_MOC_INCLUDE("presentation/screens/sidebar/conversation_status_filter_picker.h")
    Q_MOC_INCLUDE("presentation/widgets/workspace_menu_host.h")
    Q_PROPERTY(corvane::SidebarConversationListState* list READ list CONSTANT)
    Q_PROPERTY(corvane::SidebarController* controller READ controller CONSTANT)
    Q_PROPERTY(corvane::ConversationStatusFilterPickerController* statusFilterPicker READ statusFilterPicker CONSTANT)
    Q_PROPERTY(corvane::WorkspaceMenuHost* menus READ menus CONSTANT)
    // "All projects" first, then the projects: the project menu.
    Q_PROPERTY(QVariantList projectChoices READ projectChoices NOTIFY currentProjectChanged)
    Q_PROPERTY(QString currentProjectName READ currentProjectName NOTIFY currentProjectChanged)
    // The quick actions of the current mode.
    Q_PROPERTY(QStringList selectedStatuses READ selectedStatuses NOTIFY quickActionsChanged)
    Q_PROPERTY(bool statusGroupingEnabled READ statusGroupingEnabled NOTIFY quickActionsChanged)
    Q_PROPERTY(bool priorityGroupingEnabled READ priorityGroupingEnabled NOTIFY quickActionsChanged)
    Q_PROPERTY(bool showPriorityNumbers READ showPriorityNumbers NOTIFY quickActionsChanged)
    Q_PROPERTY(QString statusGroupingTooltip READ statusGroupingTooltip NOTIFY quickActionsChanged)
    Q_PROPERTY(QString priorityGroupingTooltip READ priorityGroupingTooltip NOTIFY quickActionsChanged)
    Q_PROPERTY(QString priorityNumbersTooltip READ priorityNumbersTooltip NOTIFY quickActionsChanged)
    // While at least one snippet is marked for new prompts.
    Q_PROPERTY(bool hasInitialSnippets READ hasInitialSnippets NOTIFY hasInitialSnippetsChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString kanbanTooltip READ kanbanTooltip CONSTANT)
    Q_PROPERTY(QString copyInitialSnippetsTooltip READ copyInitialSnippetsTooltip CONSTANT)
    Q_PROPERTY(QString drawerTooltip READ drawerTooltip CONSTANT)
    Q_PROPERTY(QString newTaskLabel READ newTaskLabel CONSTANT)

public:
    struct Collaborators {
        ConversationEditorService* editor = nullptr;
        ConversationRepository* conversations = nullptr;
        ProjectRepository* projectRepository = nullptr;
        WorkspaceProjectListModel* projects = nullptr;
        WorkspaceNavigationState* navigation = nullptr;
        SidebarController* controller = nullptr;
        ConversationStatusFilterPickerController* statusFilterPicker = nullptr;
        WorkspaceSearchService* search = nullptr;
        PreferencesStore* preferences = nullptr;
        // The composer's focus decides how a new task is made.
        WorkspacePaneController* pane = nullptr;
        WorkspaceMenuHost* menus = nullptr;
        WorkspaceDialogHost* dialogs = nullptr;
        AppToastController* toasts = nullptr;  // the process-wide one when null
        // What the task list needs besides the above.
        WorkspaceQuickSearchService* quickSearch = nullptr;
        WorkspacePreferences* workspacePreferences = nullptr;  // previews, pinned header, separators
        ConversationTaskCommands* taskCommands = nullptr;
        AppThemeState* theme = nullptr;
        StatusColorSettingsController* statusColors = nullptr;
        TimerFactory* timers = nullptr;
        const Clock* clock = nullptr;
        // The user's "Sync now" (the list's pull-to-sync in the narrow layout).
        std::function<QCoro::Task<>()> syncNow{};
    };

    static inline const QString kPriorityBadgeVisibilityKey = QStringLiteral("workspace.priorityBadgeVisibility");
    static inline const QString kStatusGroupingKey = QStringLiteral("workspace.statusGrouping");
    static inline const QString kPriorityGroupingKey = QStringLiteral("workspace.priorityGrouping");

    explicit WorkspaceSidebarState(Collaborators collaborators, QObject* parent = nullptr);
    ~WorkspaceSidebarState() override;

    SidebarConversationListState* list() const { return list_.get(); }
    SidebarController* controller() const { return c_.controller; }
    ConversationStatusFilterPickerController* statusFilterPicker() const { return c_.statusFilterPicker; }
    WorkspaceMenuHost* menus() const { return c_.menus; }
    QVariantList projectChoices() const;
    QString currentProjectName() const;
    QStringList selectedStatuses() const;
    bool statusGroupingEnabled() const;
    bool priorityGroupingEnabled() const;
    bool showPriorityNumbers() const;
    QString statusGroupingTooltip() const;
    QString priorityGroupingTooltip() const;
    QString priorityNumbersTooltip() const;
    bool hasInitialSnippets() const;
    QString title() const { return QStringLiteral("Corvane"); }
    QString kanbanTooltip() const { return QStringLiteral("Kanban board"); }
    QString copyInitialSnippetsTooltip() const { return QStringLiteral("Copy initial snippets"); }
    QString drawerTooltip() const { return QStringLiteral("Open navigation"); }
    QString newTaskLabel() const { return QStringLiteral("New task"); }

    // The view calls these when it appears and goes.
    Q_INVOKABLE void attachView();
    Q_INVOKABLE void detachView();

    // --- quick actions -------------------------------------------------------
    // Changes made while the list is shown are stored; a search's are not.
    Q_INVOKABLE void setStatusGroupingEnabled(bool enabled);
    Q_INVOKABLE void setPriorityGroupingEnabled(bool enabled);
    Q_INVOKABLE void setPriorityBadgeVisibility(bool visible);
    // The picker's choice: kept in the current mode and handed to the search.
    Q_INVOKABLE void setConversationStatusFilter(const QStringList& statuses);
    void toggleStatusFilterMenu();
    Q_INVOKABLE void openKanbanBoard();
    Q_INVOKABLE void copyInitialSnippetsFromView();
    QCoro::Task<> copyInitialSnippets();

    // --- creating ------------------------------------------------------------
    // The "New task" button and its chord: the dialog, then the task.
    Q_INVOKABLE void requestNewTask();
    QCoro::Task<> handleNewTaskRequested();
    Q_INVOKABLE void requestNewProject();
    QCoro::Task<> showProjectDialog();

    // --- the list --------------------------------------------------------------
    Q_INVOKABLE void selectProject(const QString& projectId);
    // The task row `offset` rows away from the selection becomes the selection.
    void selectAdjacentConversation(int offset);
    void requestConversationReveal(const SidebarConversationRevealRequest& request);
    void revealQuickSearchMatch(const QString& conversationId);

    WorkspaceSidebarViewState captureViewState() const;
    void restoreViewState(const WorkspaceSidebarViewState& state);
    void dispose();

signals:
    void currentProjectChanged();
    void quickActionsChanged();
    void hasInitialSnippetsChanged();
    // The keyboard's project menu chord.
    void projectMenuToggleRequested();

private:
    void followSearch();
    void syncActiveStatusFilterToSearch();
    void restorePreferences();
    void storeBool(const QString& key, bool value);
    void toast(const QString& message, int tone);
    // The quick actions changed here: the list composes again, the view follows.
    void quickActionsUpdated();

    Collaborators c_;
    LifetimeGuard guard_;
    std::unique_ptr<SidebarConversationListState> list_;
    std::unique_ptr<WatchedQuery<bool>> hasInitialSnippets_;
    bool viewAttached_ = false;
};

}  // namespace corvane
