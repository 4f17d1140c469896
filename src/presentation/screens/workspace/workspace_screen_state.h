// The main screen: it builds one state object per surface (navigation,
// sidebar, pane, board, drawer, quick search, banner), wires the
// keyboard shortcuts to them, follows the application's lifecycle to write
// the view state, and tears them down in order. The view hands each place
// the one object it uses.
#pragma once

#include "application/sync_orchestration/sync_orchestrator.h"
#include "infrastructure/storage/app_storage_layout.h"
#include "presentation/screens/pane/workspace_pane_controller.h"
#include "presentation/screens/sidebar/conversation_status_filter_picker.h"
#include "presentation/screens/sidebar/sidebar_controller.h"
#include "presentation/screens/workspace/workspace_place_controller.h"
#include "presentation/screens/workspace/workspace_view_state_switcher.h"

#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvane {

class AppDatabase;
class AppLifecycleEvents;
class AppThemeState;
class AttachmentImportActivity;
class AttachmentPickers;
class AttachmentOpenService;
class AttachmentRepository;
class PromptClipboardService;
class PendingMutationRepository;
class SyncActivityController;
class SyncResolutionStateController;
class SyncNowButtonState;
class DrawerSelectorController;
class DrawerThemeSelectorController;
class DrawerBackgroundImageSelectorController;
class SyncConflictService;
class SyncConflictsScreenState;
class LegalDocumentsScreenState;
class SyncAccountScreenState;
class LibrarySyncBindingController;
class LocalLegalAcceptanceController;
class SyncDeviceIdProvider;
enum class LegalDocumentTab;
enum class SyncAccountInitialMode;
class StatusColorSettingsController;
class StatusColorSettingsState;
class AppToastController;
class AuthSessionManager;
class Clock;
class ConversationTaskCommands;
class ConversationEditorService;
class ConversationRepository;
class DialogRepository;
class DialogVersionRepository;
class ExternalUrlOpenService;
class LibraryAccessController;
class LegalCloudAccessController;
class LocalLegalAcceptanceController;
class ManualSyncService;
class PreferencesStore;
class ProjectRepository;
class SnippetRepository;
class SearchRepository;
class TagRepository;
class TimerFactory;
class ConversationKanbanViewStateController;
class WorkspaceBannerState;
class WorkspaceBoardState;
class WorkspaceDialogHost;
class WorkspaceDrawerState;
class WorkspaceMenuHost;
class WorkspaceNavigationState;
class WorkspacePaneState;
class WorkspacePreferences;
class WorkspaceProjectListModel;
class WorkspaceQuickSearchState;
class WorkspaceSearchService;
class SidebarSearchState;
class SidebarProjectPickerState;
class WorkspaceShortcutRouter;
class WorkspaceSidebarState;
enum class AppLifecycleState;

// Everything the screen takes from the scopes above it. The pointers must
// outlive the state (the workspace scope releases the state first).
struct WorkspaceScreenServices {
    ConversationEditorService* editor = nullptr;
    WorkspaceSearchService* search = nullptr;
    ProjectRepository* projects = nullptr;
    ConversationRepository* conversations = nullptr;
    DialogRepository* dialogs = nullptr;
    DialogVersionRepository* versions = nullptr;
    SnippetRepository* snippets = nullptr;
    TagRepository* tags = nullptr;                  // the tag search
    SearchRepository* searchRepository = nullptr;  // the tag search
    AppDatabase* database = nullptr;
    std::optional<AppStorageLayout> layout;
    PreferencesStore* preferences = nullptr;
    AuthSessionManager* session = nullptr;
    // The application's lifecycle; none in tests that drive the screen by hand.
    AppLifecycleEvents* lifecycle = nullptr;
    LibraryAccessController* libraryAccess = nullptr;  // optional
    std::shared_ptr<ManualSyncService> manualSync;     // reports "not configured" when null
    AppToastController* toasts = nullptr;              // the process-wide one when null
    const Clock* clock = nullptr;                      // the system clock when null
    TimerFactory* timers = nullptr;                    // system timers when null
    std::function<void()> reloadLocalData;
    const ExternalUrlOpenService* externalUrls = nullptr;  // the desktop's browser when null
    AppThemeState* theme = nullptr;                        // the default theme's styles when null
    // What the prompt cards use: attachments, copies, status colours.
    AttachmentRepository* attachments = nullptr;
    PromptClipboardService* clipboard = nullptr;
    AttachmentOpenService* attachmentOpener = nullptr;
    AttachmentImportActivity* attachmentImports = nullptr;
    AttachmentPickers* attachmentPickers = nullptr;  // the Qt Quick choosers when null
    StatusColorSettingsController* statusColors = nullptr;  // the default palette when null
    // The project switcher over the stored view state when null.
    std::shared_ptr<WorkspaceViewStateHooks> viewState;
    // The drawer's outbox count; the badge shows 0 without it.
    PendingMutationRepository* pendingMutations = nullptr;
    // The sync runs in flight; the screen counts its own when null.
    SyncActivityController* syncActivity = nullptr;
    // The "Sync account" page; without a session and a binding controller
    // (tests that drive the screen alone) the page does not open.
    LibrarySyncBindingController* binding = nullptr;
    LocalLegalAcceptanceController* localLegal = nullptr;
    SyncDeviceIdProvider* deviceIds = nullptr;
    std::function<QCoro::Task<SyncOrchestratorRunResult>(SyncOrchestratorRequest)> runSync{};
    // The decision a run left for the person (the paused-sync banner); optional.
    SyncResolutionStateController* syncResolution = nullptr;
    // The legal check before a cloud action; none: no cloud, no check.
    LegalCloudAccessController* legalCloud = nullptr;
    // The "Sync alerts" page and the drawer's row; none: no alerts.
    SyncConflictService* syncConflicts = nullptr;
};

class WorkspaceScreenState : public QObject, private WorkspaceViewStateHost {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the workspace scope")
    Q_MOC_INCLUDE("presentation/kanban/workspace_board_state.h")
    Q_MOC_INCLUDE("presentation/screens/drawer/workspace_drawer_state.h")
    Q_MOC_INCLUDE("presentation/screens/pane/workspace_pane_state.h")
    Q_MOC_INCLUDE("presentation/screens/sidebar/workspace_sidebar_state.h")
    Q_MOC_INCLUDE("presentation/screens/workspace/workspace_banner_state.h")
    Q_MOC_INCLUDE("presentation/screens/workspace/workspace_navigation_state.h")
    Q_MOC_INCLUDE("presentation/screens/workspace/workspace_preferences.h")
    Q_MOC_INCLUDE("presentation/screens/workspace/workspace_quick_search_state.h")
    Q_MOC_INCLUDE("presentation/shortcuts/workspace_shortcut_router.h")
    Q_MOC_INCLUDE("presentation/screens/workspace/conversation_task_commands.h")
    Q_MOC_INCLUDE("presentation/widgets/workspace_dialog_host.h")
    Q_MOC_INCLUDE("presentation/widgets/workspace_menu_host.h")
    Q_MOC_INCLUDE("presentation/status_colors/status_color_settings_state.h")
    Q_MOC_INCLUDE("presentation/screens/sync_conflicts/sync_conflicts_screen_state.h")
    Q_MOC_INCLUDE("presentation/screens/legal/legal_documents_screen_state.h")
    Q_MOC_INCLUDE("presentation/screens/account/sync_account_screen_state.h")
    Q_MOC_INCLUDE("presentation/screens/sidebar/sync_now_button_state.h")
    Q_MOC_INCLUDE("presentation/screens/search/sidebar_search_state.h")
    Q_MOC_INCLUDE("presentation/screens/search/sidebar_project_picker_state.h")
    Q_PROPERTY(corvane::WorkspaceNavigationState* navigation READ navigation CONSTANT)
    Q_PROPERTY(corvane::WorkspaceSidebarState* sidebar READ sidebar CONSTANT)
    Q_PROPERTY(corvane::WorkspacePaneState* pane READ pane CONSTANT)
    Q_PROPERTY(corvane::WorkspaceBoardState* board READ board CONSTANT)
    Q_PROPERTY(corvane::WorkspaceDrawerState* drawer READ drawer CONSTANT)
    Q_PROPERTY(corvane::WorkspaceQuickSearchState* quickSearch READ quickSearch CONSTANT)
    Q_PROPERTY(corvane::WorkspaceBannerState* banner READ banner CONSTANT)
    Q_PROPERTY(corvane::WorkspacePreferences* preferences READ preferences CONSTANT)
    // Routes the workspace's keys: the early hook, the composer, the scope.
    Q_PROPERTY(corvane::WorkspaceShortcutRouter* shortcuts READ shortcuts CONSTANT)
    // The layers the workspace's menus and dialogs open in, and the task
    // commands (rename, notes, links, task menu) the places call.
    Q_PROPERTY(corvane::WorkspaceMenuHost* menus READ menus CONSTANT)
    Q_PROPERTY(corvane::WorkspaceDialogHost* dialogs READ dialogs CONSTANT)
    Q_PROPERTY(corvane::ConversationTaskCommands* taskCommands READ taskCommands CONSTANT)
    // The "Change status colors" page, shown over the workspace.
    Q_PROPERTY(corvane::StatusColorSettingsState* statusColorSettings READ statusColorSettings CONSTANT)
    // The legal, sync account and sync alert pages, shown over the workspace.
    Q_PROPERTY(corvane::SyncConflictsScreenState* syncConflicts READ syncConflicts CONSTANT)
    Q_PROPERTY(corvane::LegalDocumentsScreenState* legalDocuments READ legalDocuments CONSTANT)
    Q_PROPERTY(corvane::SyncAccountScreenState* syncAccount READ syncAccount CONSTANT)
    // The sidebar header's sync button.
    Q_PROPERTY(corvane::SyncNowButtonState* syncNowButton READ syncNowButton CONSTANT)
    // The sidebar's search field and its results.
    Q_PROPERTY(corvane::SidebarSearchState* sidebarSearch READ sidebarSearch CONSTANT)
    Q_PROPERTY(corvane::SidebarProjectPickerState* projectPicker READ projectPicker CONSTANT)

public:
    WorkspaceScreenState(WorkspaceScreenServices services, QObject* parent = nullptr);
    ~WorkspaceScreenState() override;

    // The first dependency change: starts the start-up restore. Later calls do nothing.
    Q_INVOKABLE void start();
    // Tears the screen down in order; nothing is touched afterwards.
    void dispose();
    bool isDisposed() const { return disposed_; }
    // inactive, paused and detached write the view state.
    void didChangeAppLifecycleState(AppLifecycleState state);

    WorkspaceNavigationState* navigation() const { return navigation_.get(); }
    WorkspaceSidebarState* sidebar() const { return sidebar_.get(); }
    WorkspacePaneState* pane() const { return pane_.get(); }
    WorkspaceBoardState* board() const { return board_.get(); }
    WorkspaceDrawerState* drawer() const { return drawer_.get(); }
    WorkspaceQuickSearchState* quickSearch() const { return quickSearch_.get(); }
    WorkspaceBannerState* banner() const { return banner_.get(); }
    WorkspacePreferences* preferences() const { return preferences_.get(); }
    WorkspaceShortcutRouter* shortcuts() const { return shortcuts_.get(); }
    WorkspaceProjectListModel* projectList() const { return projectList_.get(); }
    WorkspacePaneController* paneController() { return &paneController_; }
    SidebarController* sidebarController() { return &sidebarController_; }
    WorkspaceMenuHost* menus() const { return menus_.get(); }
    WorkspaceDialogHost* dialogs() const { return dialogs_.get(); }
    ConversationTaskCommands* taskCommands() const { return taskCommands_.get(); }
    ConversationKanbanViewStateController* kanbanViewState() const { return kanbanViewState_.get(); }
    StatusColorSettingsState* statusColorSettings() const { return statusColorSettings_.get(); }
    SyncConflictsScreenState* syncConflicts() const { return syncConflicts_.get(); }
    LegalDocumentsScreenState* legalDocuments() const { return legalDocuments_.get(); }
    SyncAccountScreenState* syncAccount() const { return syncAccount_.get(); }
    SyncNowButtonState* syncNowButton() const { return syncNowButton_.get(); }
    SyncActivityController* syncActivity() const { return syncActivity_; }
    DrawerThemeSelectorController* themeSelector() const { return themeSelector_.get(); }
    DrawerBackgroundImageSelectorController* wallpaperSelector() const { return wallpaperSelector_.get(); }
    SidebarSearchState* sidebarSearch() const { return sidebarSearch_.get(); }
    SidebarProjectPickerState* projectPicker() const { return projectPicker_.get(); }

    // Shows the status colour page over the workspace; the workspace's keys
    // rest until it closes.
    Q_INVOKABLE void openStatusColorSettings();
    // The pages over the workspace; each completes when its page closes.
    QCoro::Task<> openLegalDocuments(LegalDocumentTab initialTab);
    QCoro::Task<> openSyncAccount(SyncAccountInitialMode initialMode);
    QCoro::Task<> openSyncAlerts();
    // The theme and wallpaper chords: the drawer opens first when closed,
    // and the menu opens after its next frame.
    void openThemeMenuShortcut();
    void openBackgroundImageMenuShortcut();

signals:
    void disposed();

private:
    void installShortcuts();
    void openSelectorMenuShortcut(DrawerSelectorController* selector);
    void updateRouteCurrent();
    static QCoro::Task<> restoreKanbanViewState(ConversationKanbanViewStateController* controller);

    // What the project switcher needs of the screen.
    bool isWorkspaceMounted() const override { return !disposed_; }
    WorkspaceLayoutFlags workspaceLayoutFlags() const override;
    void applyWorkspaceLayoutFlags(const WorkspaceLayoutFlags& flags) override;
    WorkspaceSidebarViewState captureSidebarViewState() override;
    void restoreSidebarViewState(const WorkspaceSidebarViewState& state) override;
    WorkspacePaneViewState capturePaneViewState(const std::optional<QString>& conversationId,
                                                const std::optional<QString>& dialogId) override;
    void restorePaneViewState(const WorkspacePaneViewState& state) override;
    void focusQuickSearchField() override;
    QCoro::Task<> selectProjectInSidebar(std::optional<QString> projectFilter) override;

    WorkspaceScreenServices services_;
    std::shared_ptr<WorkspaceViewStateHooks> viewState_;
    // Owned by the view-state hooks, so that a write in flight keeps it.
    WorkspaceProjectSwitcher* switcher_ = nullptr;
    bool started_ = false;
    bool disposed_ = false;

    // The handles through which the screen drives its places.
    SidebarController sidebarController_;
    ConversationStatusFilterPickerController statusFilterPickerController_;
    WorkspacePaneController paneController_;
    WorkspacePlaceController boardController_{QStringLiteral("kanbanBoard")};

    // Built in this order, disposed in the reverse one.
    std::unique_ptr<WorkspaceMenuHost> menus_;
    std::unique_ptr<WorkspaceDialogHost> dialogs_;
    std::unique_ptr<ConversationTaskCommands> taskCommands_;
    std::unique_ptr<WorkspaceQuickSearchState> quickSearch_;
    std::unique_ptr<WorkspacePreferences> preferences_;
    std::unique_ptr<WorkspaceProjectListModel> projectList_;
    std::unique_ptr<WorkspaceNavigationState> navigation_;
    std::unique_ptr<WorkspaceSidebarState> sidebar_;
    std::unique_ptr<WorkspacePaneState> pane_;
    std::unique_ptr<SidebarSearchState> sidebarSearch_;
    std::unique_ptr<SidebarProjectPickerState> projectPicker_;
    // The board's remembered view: restored at start, written 180 ms after
    // each change and whenever the application leaves the foreground.
    std::unique_ptr<ConversationKanbanViewStateController> kanbanViewState_;
    std::unique_ptr<WorkspaceBoardState> board_;
    std::unique_ptr<WorkspaceDrawerState> drawer_;
    std::unique_ptr<WorkspaceBannerState> banner_;
    std::unique_ptr<WorkspaceShortcutRouter> shortcuts_;
    std::unique_ptr<StatusColorSettingsState> statusColorSettings_;
    std::unique_ptr<SyncConflictsScreenState> syncConflicts_;
    std::unique_ptr<LegalDocumentsScreenState> legalDocuments_;
    std::unique_ptr<SyncAccountScreenState> syncAccount_;
    std::unique_ptr<SyncActivityController> ownSyncActivity_;
    SyncActivityController* syncActivity_ = nullptr;
    std::unique_ptr<DrawerThemeSelectorController> themeSelector_;
    std::unique_ptr<DrawerBackgroundImageSelectorController> wallpaperSelector_;
    std::unique_ptr<SyncNowButtonState> syncNowButton_;
    std::vector<QMetaObject::Connection> connections_;
};

}  // namespace corvane
