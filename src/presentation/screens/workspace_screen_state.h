// The hub of the main screen: it owns the screen-level services (quick
// search, highlights, navigation history, the handles of the sidebar, pane
// and board), starts the editor, follows the application's lifecycle, holds
// the layout flags and runs the drawer's data, sync and account commands.
// The view only lays out and binds to it.
#pragma once

#include "application/services/conversation_editor_service.h"
#include "application/services/conversation_navigation_history.h"
#include "application/sync_orchestration/manual_sync_outcome.h"
#include "infrastructure/storage/app_storage_layout.h"
#include "presentation/screens/workspace_list_models.h"
#include "presentation/screens/workspace_place_controller.h"
#include "presentation/screens/workspace_preferences.h"
#include "presentation/screens/workspace_view_state_switcher.h"
#include "presentation/shortcuts/workspace_shortcut_router.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QPromise>
#include <QtCore/QUrl>
#include <QtCore/QVariant>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace corvane {

class AppDatabase;
class AppToastController;
struct AppDataBackupOptions;
class AuthSessionManager;
class ConversationRepository;
class DialogRepository;
class ExternalUrlOpenService;
class LibraryAccessController;
class PreferencesStore;
class ProjectRepository;
class WorkspaceQuickSearchService;
class WorkspaceSearchHighlightService;
class WorkspaceSearchService;
struct WorkspaceQuickSearchMatch;

// Restoring, switching and persisting the workspace's view. The view-state
// controller provides the real one; without it the basic one below starts
// the editor and switches the editor's project filter.
class WorkspaceViewStateHooks {
public:
    virtual ~WorkspaceViewStateHooks() = default;
    // The start-up restore: project filter and view, then the editor's start.
    virtual QCoro::Task<> restoreProjectFilterAndInitialize() = 0;
    // Writes the view state now.
    virtual QCoro::Task<> persist() = 0;
    // The one project-switching procedure.
    virtual QCoro::Task<> switchProject(std::optional<QString> projectId, bool resetConversationView) = 0;
    // A deleted project is no longer offered as the previous one.
    virtual void forgetPreviousProject(const QString& projectId) {}
    // A pending save is dropped, not written.
    virtual void dispose() {}
};

// Everything the screen takes from the scopes above it. The pointers must
// outlive the state (the workspace scope releases the state first).
struct WorkspaceScreenServices {
    ConversationEditorService* editor = nullptr;
    WorkspaceSearchService* search = nullptr;
    ProjectRepository* projects = nullptr;
    ConversationRepository* conversations = nullptr;
    DialogRepository* dialogs = nullptr;
    AppDatabase* database = nullptr;
    std::optional<AppStorageLayout> layout;
    PreferencesStore* preferences = nullptr;
    AuthSessionManager* session = nullptr;
    LibraryAccessController* libraryAccess = nullptr;  // optional
    std::shared_ptr<ManualSyncService> manualSync;     // reports "not configured" when null
    AppToastController* toasts = nullptr;              // the process-wide one when null
    const Clock* clock = nullptr;                      // the system clock when null
    TimerFactory* timers = nullptr;                    // system timers when null
    std::function<void()> reloadLocalData;
    const ExternalUrlOpenService* externalUrls = nullptr;  // the desktop's browser when null
    // The project switcher over the stored view state when null.
    std::shared_ptr<WorkspaceViewStateHooks> viewState;
};

class WorkspaceScreenState : public QObject, private WorkspaceViewStateHost {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the workspace scope")
    Q_PROPERTY(bool ready READ ready NOTIFY editorChanged)
    Q_PROPERTY(QString selectedConversationId READ selectedConversationIdText NOTIFY editorChanged)
    Q_PROPERTY(QString selectedDialogId READ selectedDialogIdText NOTIFY editorChanged)
    Q_PROPERTY(QString projectFilterId READ projectFilterIdText NOTIFY editorChanged)
    Q_PROPERTY(QString currentProjectName READ currentProjectName NOTIFY currentProjectChanged)
    Q_PROPERTY(QString selectedConversationTitle READ selectedConversationTitle NOTIFY selectedTitleChanged)
    Q_PROPERTY(QString composerText READ composerText NOTIFY composerChanged)
    Q_PROPERTY(int composerCursor READ composerCursor NOTIFY composerChanged)
    // The composer's text model, bound to the composer text area.
    Q_PROPERTY(corvane::ComposerTextController* composerController READ composerController CONSTANT)
    Q_PROPERTY(QString saveErrorMessage READ saveErrorMessage NOTIFY editorChanged)
    Q_PROPERTY(bool mobileShowsWorkspace READ mobileShowsWorkspace NOTIFY layoutChanged)
    Q_PROPERTY(bool showKanbanBoard READ showKanbanBoard NOTIFY layoutChanged)
    Q_PROPERTY(int desktopSidebarWidth READ desktopSidebarWidth NOTIFY preferencesChanged)
    Q_PROPERTY(bool hasVisibleSyncAlerts READ hasVisibleSyncAlerts NOTIFY syncAlertsChanged)
    Q_PROPERTY(QString dataOperationMessage READ dataOperationMessage NOTIFY dataOperationChanged)
    // Fraction done of a running backup or import; -1 while unknown.
    Q_PROPERTY(double dataOperationProgress READ dataOperationProgress NOTIFY dataOperationChanged)
    Q_PROPERTY(QString bannerText READ bannerText NOTIFY bannerChanged)
    Q_PROPERTY(QString bannerActionLabel READ bannerActionLabel NOTIFY bannerChanged)
    // A question the view must ask (a dialog); empty while none is open.
    Q_PROPERTY(QString question READ question NOTIFY questionChanged)
    Q_PROPERTY(QVariantList questionOptions READ questionOptions NOTIFY questionChanged)
    Q_PROPERTY(QString questionSubject READ questionSubject NOTIFY questionChanged)
    Q_PROPERTY(QVariantList kanbanProjectOptions READ kanbanProjectOptions NOTIFY kanbanChanged)
    Q_PROPERTY(QString kanbanSelectedProjectId READ kanbanSelectedProjectIdText NOTIFY kanbanChanged)
    Q_PROPERTY(int kanbanProjectOptionIndex READ kanbanProjectOptionIndex NOTIFY kanbanChanged)
    // "All projects" first, then the projects: the sidebar's project menu.
    Q_PROPERTY(QVariantList projectChoices READ projectChoices NOTIFY currentProjectChanged)
    Q_PROPERTY(bool kanbanLoading READ kanbanLoading NOTIFY kanbanChanged)
    Q_PROPERTY(QString primaryShortcutModifierLabel READ primaryShortcutModifierLabel CONSTANT)
    Q_PROPERTY(corvane::WorkspacePreferences* preferences READ preferences CONSTANT)
    Q_PROPERTY(corvane::WorkspaceShortcutRouter* shortcuts READ shortcuts CONSTANT)
    Q_PROPERTY(double sidebarListOffset READ sidebarListOffset NOTIFY viewStateRestored)
    Q_PROPERTY(double promptListOffset READ promptListOffset NOTIFY viewStateRestored)
    Q_PROPERTY(corvane::WorkspaceTaskListModel* tasks READ tasks CONSTANT)
    Q_PROPERTY(corvane::WorkspacePromptListModel* prompts READ prompts CONSTANT)
    Q_PROPERTY(corvane::WorkspaceProjectListModel* projectList READ projectList CONSTANT)
    Q_PROPERTY(corvane::WorkspaceKanbanColumnModel* kanbanColumns READ kanbanColumns CONSTANT)
    Q_PROPERTY(corvane::WorkspacePlaceController* sidebarController READ sidebarController CONSTANT)
    Q_PROPERTY(corvane::WorkspacePlaceController* paneController READ paneController CONSTANT)
    Q_PROPERTY(corvane::WorkspacePlaceController* kanbanBoardController READ kanbanBoardController CONSTANT)

public:
    static constexpr qreal kWideLayoutMinWidth = 980;
    static constexpr const char* kAppVersion = "1.0.0+1";
    // The product's download site; the preference below overrides it.
    static constexpr const char* kDefaultDownloadSite = "https://corvane.app";
    static constexpr const char* kDownloadSitePreference = "app.downloadSiteUrl";

    WorkspaceScreenState(WorkspaceScreenServices services, QObject* parent = nullptr);
    ~WorkspaceScreenState() override;

    // The first dependency change: starts the start-up restore. Later calls do nothing.
    Q_INVOKABLE void start();
    // Tears the screen down in order; nothing is touched afterwards.
    void dispose();
    bool isDisposed() const { return !*alive_; }
    void didChangeAppLifecycleState(AppLifecycleState state);

    // --- what the view reads -----------------------------------------------------
    bool ready() const;
    QString selectedConversationIdText() const;
    QString selectedDialogIdText() const;
    QString projectFilterIdText() const;
    QString currentProjectName() const;
    QString selectedConversationTitle() const;
    QString composerText() const;
    int composerCursor() const;
    ComposerTextController* composerController() const;
    QString saveErrorMessage() const;
    bool mobileShowsWorkspace() const { return mobileShowsWorkspace_; }
    bool showKanbanBoard() const { return showKanbanBoard_; }
    bool mobileShowsWorkspaceBeforeKanban() const { return mobileShowsWorkspaceBeforeKanban_; }
    int desktopSidebarWidth() const { return preferences_->desktopLeftPaneWidthPixels(); }
    WorkspacePreferences* preferences() { return preferences_.get(); }
    // Routes the workspace's keys: the early hook, the composer, the scope.
    WorkspaceShortcutRouter* shortcuts() { return shortcuts_.get(); }
    double sidebarListOffset() const { return sidebarViewState_.conversationListOffset; }
    double promptListOffset() const { return paneViewState_.dialogListOffset; }
    // The views report where their lists stand, for the next persist.
    Q_INVOKABLE void reportSidebarListOffset(double offset) { sidebarViewState_.conversationListOffset = offset; }
    Q_INVOKABLE void reportPromptListOffset(double offset) { paneViewState_.dialogListOffset = offset; }
    bool hasVisibleSyncAlerts() const { return hasVisibleSyncAlerts_; }
    QString dataOperationMessage() const { return dataOperationMessage_.value_or(QString()); }
    double dataOperationProgress() const { return dataOperationProgress_; }
    QString bannerText() const;
    QString bannerActionLabel() const;
    QString question() const { return question_; }
    QVariantList questionOptions() const { return questionOptions_; }
    QString questionSubject() const { return questionSubject_; }
    QVariantList kanbanProjectOptions() const;
    std::optional<QString> kanbanSelectedProjectId() const;
    QString kanbanSelectedProjectIdText() const { return kanbanSelectedProjectId().value_or(QString()); }
    bool kanbanLoading() const;
    int kanbanProjectOptionIndex() const;
    QVariantList projectChoices() const;
    static QString primaryShortcutModifierLabel() { return QStringLiteral("Control"); }
    Q_INVOKABLE static bool isWideLayout(qreal width) { return width >= kWideLayoutMinWidth; }

    WorkspaceTaskListModel* tasks() { return tasks_.get(); }
    WorkspacePromptListModel* prompts() { return prompts_.get(); }
    WorkspaceProjectListModel* projectList() { return projectList_.get(); }
    WorkspaceKanbanColumnModel* kanbanColumns() { return &kanbanColumns_; }
    WorkspacePlaceController* sidebarController() { return &sidebarController_; }
    WorkspacePlaceController* paneController() { return &paneController_; }
    WorkspacePlaceController* kanbanBoardController() { return &kanbanBoardController_; }
    WorkspaceQuickSearchService& quickSearch() { return *quickSearch_; }
    WorkspaceSearchHighlightService& searchHighlights() { return *searchHighlights_; }
    const ConversationNavigationHistory& navigationHistory() const { return navigationHistory_; }
    ConversationEditorService& editor() { return *services_.editor; }
    const std::optional<QString>& previousSelectedProjectId() const { return previousSelectedProjectId_; }

    // --- selection and navigation -----------------------------------------------
    Q_INVOKABLE void selectTask(const QString& conversationId);
    Q_INVOKABLE void openPrompt(const QString& dialogId);
    Q_INVOKABLE void startNewPrompt();
    // The new-task command: while the composer has focus the task is made
    // without selecting it and typing goes on there.
    Q_INVOKABLE void createTask();
    // "" selects all projects.
    Q_INVOKABLE void selectProject(const QString& projectId);
    Q_INVOKABLE void composerEdited(const QString& text, int cursorPosition);
    Q_INVOKABLE void navigateToNextConversation();
    Q_INVOKABLE void navigateToPreviousConversation();
    Q_INVOKABLE void selectAdjacentConversation(int offset);
    // The sidebar's background tap clears the selection but keeps the history.
    Q_INVOKABLE void preserveConversationNavigationHistory();
    Q_INVOKABLE void clearSelectionFromSidebar();
    Q_INVOKABLE void openQuickSearch();
    // Opens the end drawer of the main layout (the view listens).
    Q_INVOKABLE void openNavigationDrawer();
    // Narrow layout: the pane's back action.
    Q_INVOKABLE void showSidebarInNarrowLayout();

    // --- board -------------------------------------------------------------------
    Q_INVOKABLE void openKanbanBoard();
    Q_INVOKABLE void closeKanbanBoard();
    Q_INVOKABLE void openConversationFromKanban(const QString& conversationId, bool wide);
    Q_INVOKABLE void setKanbanProjectFilterSelection(const QString& projectId);

    // --- drawer commands ---------------------------------------------------------
    Q_INVOKABLE void backupData();
    Q_INVOKABLE void importBackup();
    Q_INVOKABLE void deleteProject();
    Q_INVOKABLE void checkForUpdates();
    Q_INVOKABLE void syncNow();
    Q_INVOKABLE void requestAccountDeletion();
    // The view's answer to the open question (a value, or nothing when dismissed).
    Q_INVOKABLE void answerQuestion(const QVariant& answer);

    // The address of the manual download page for "macos" or "windows";
    // throws std::invalid_argument naming "platform" for any other value.
    QUrl manualUpdateDownloadUrl(const QString& platform) const;

    // The commands as awaitable tasks (tests await them).
    QCoro::Task<> backupDataFromDrawer();
    QCoro::Task<> importBackupFromDrawer();
    QCoro::Task<> deleteProjectFromDrawer();
    QCoro::Task<> openManualUpdateDownloadPage(QString platform);
    QCoro::Task<> syncNowFromUserAction();
    QCoro::Task<> requestAccountDeletionFromDrawer();
    QCoro::Task<> openConversationFromKanbanTask(QString conversationId, bool wide);

signals:
    void editorChanged();
    void composerChanged();
    void layoutChanged();
    void preferencesChanged();
    void syncAlertsChanged();
    void dataOperationChanged();
    void bannerChanged();
    void questionChanged();
    void kanbanChanged();
    void currentProjectChanged();
    void selectedTitleChanged();
    // Focus goes back to the main shortcut scope after the frame.
    void mainShortcutFocusRequested();
    // The quick-search field takes focus with its whole query selected.
    void quickSearchFocusRequested();
    void navigationDrawerRequested();
    void disposed();
    // A stored view was applied: the places scroll to its offsets.
    void viewStateRestored();

private:
    // The backup's and the import's progress, shown by the overlay.
    AppDataBackupOptions dataOperationProgressOptions();

    struct NewTaskCreationBehavior {
        bool selectCreatedTask = true;
        bool revealCreatedTask = true;
        bool restoreComposerFocus = false;
    };

    void handleEditorSelectionChanged();
    void handleQuickSearchChanged();
    void observeApplicationLifecycle();
    void setMobileShowsWorkspace(bool value);
    void setDataOperationMessage(std::optional<QString> message);
    void toast(const QString& message, int tone, qint64 durationMs = 0);
    void restoreMainShortcutFocus();
    void installShortcuts();
    void selectPreviousProject(bool fromBoard);

    // What the project switcher needs of the screen.
    bool isWorkspaceMounted() const override { return *alive_; }
    WorkspaceLayoutFlags workspaceLayoutFlags() const override;
    void applyWorkspaceLayoutFlags(const WorkspaceLayoutFlags& flags) override;
    WorkspaceSidebarViewState captureSidebarViewState() override { return sidebarViewState_; }
    void restoreSidebarViewState(const WorkspaceSidebarViewState& state) override;
    WorkspacePaneViewState capturePaneViewState(const std::optional<QString>& conversationId,
                                                const std::optional<QString>& dialogId) override;
    void restorePaneViewState(const WorkspacePaneViewState& state) override;
    void focusQuickSearchField() override;
    QCoro::Task<> selectProjectInSidebar(std::optional<QString> projectFilter) override;
    void refreshKanban();
    // The board reads every task of the library only while a view shows it.
    void followBoardAttachment();
    const std::vector<ConversationSummary>& boardSummaries() const;
    void followSelectedSummary(const std::optional<QString>& conversationId);
    NewTaskCreationBehavior captureNewTaskBehavior() const;
    // Shows a question and waits for the answer; an empty value when the
    // screen goes away first.
    QCoro::Task<QVariant> ask(QString question, QString subject, QVariantList options);

    QCoro::Task<> createTaskTask();
    QCoro::Task<> selectProjectTask(std::optional<QString> projectId, bool resetConversationView);
    QCoro::Task<> persistViewState();
    static QCoro::Task<> clearMissingProjectFilter(QPointer<WorkspaceScreenState> self, std::shared_ptr<bool> alive,
                                                   ProjectRepository* projects, QString missing);

    WorkspaceScreenServices services_;
    const Clock& clock_;
    TimerFactory& timers_;
    AppToastController& toasts_;
    std::shared_ptr<WorkspaceViewStateHooks> viewState_;
    // Shared with every running command: false once the screen is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    bool dependenciesInitialized_ = false;
    bool mobileShowsWorkspace_ = false;
    bool mobileShowsWorkspaceBeforeKanban_ = false;
    bool showKanbanBoard_ = false;
    bool hasVisibleSyncAlerts_ = false;
    int syncAlertRefreshGeneration_ = 0;
    std::optional<QString> dataOperationMessage_;
    double dataOperationProgress_ = -1;
    std::unique_ptr<WorkspacePreferences> preferences_;
    std::unique_ptr<WorkspaceShortcutRouter> shortcuts_;
    // Owned by the view-state hooks, so that a write in flight keeps it.
    WorkspaceProjectSwitcher* switcher_ = nullptr;
    WorkspaceSidebarViewState sidebarViewState_;
    WorkspacePaneViewState paneViewState_;

    WorkspacePlaceController sidebarController_{QStringLiteral("sidebar")};
    WorkspacePlaceController paneController_{QStringLiteral("pane")};
    WorkspacePlaceController kanbanBoardController_{QStringLiteral("kanbanBoard")};
    ConversationNavigationHistory navigationHistory_;
    std::unique_ptr<WorkspaceQuickSearchService> quickSearch_;
    std::unique_ptr<WorkspaceSearchHighlightService> searchHighlights_;
    std::unique_ptr<WorkspaceTaskListModel> tasks_;
    // A step down past the last loaded row, taken once the rows being read
    // arrive (while the selection is still the task it started from).
    struct PendingAdjacentStep {
        QString from;
        int offset = 0;
    };
    std::optional<PendingAdjacentStep> pendingAdjacentStep_;
    std::unique_ptr<WorkspacePromptListModel> prompts_;
    std::unique_ptr<WorkspaceProjectListModel> projectList_;
    WorkspaceKanbanColumnModel kanbanColumns_;
    // Every task of the library, while the board is attached.
    std::unique_ptr<WatchedQuery<std::vector<ConversationSummary>>> boardSummaries_;
    // The selected task, which may lie beyond the sidebar's loaded rows or project.
    std::unique_ptr<WatchedQuery<std::optional<ConversationSummary>>> selectedSummary_;
    std::optional<QString> selectedSummaryId_;

    std::optional<QString> lastQuickSearchMatchKey_;
    bool lastQuickSearchVisible_ = false;
    bool skipNextQuickSearchReveal_ = false;
    std::optional<QString> navigationAnchorConversationId_;
    bool preserveNavigationHistoryOnClear_ = false;
    std::optional<QString> previousSelectedProjectId_;
    std::optional<QString> lastCheckedMissingProjectId_;

    QString question_;
    QString questionSubject_;
    QVariantList questionOptions_;
    std::shared_ptr<QPromise<QVariant>> pendingAnswer_;

    std::vector<QMetaObject::Connection> connections_;
};

}  // namespace corvane
