// The navigation drawer's state: whether it is open, the rows it lists
// (rows.h), the commands they run (data, update, sync, account and the
// pages), the workspace preferences its switches and choices edit, the
// outbox count its "Sync now" row shows, and the progress of a running
// backup or import (shown by the overlay). A command row closes the drawer
// before its command runs, except "Delete a project", whose flow opens over
// the open drawer; the commands keep running once the drawer is closed.
#pragma once

#include "core/utils/lifetime_guard.h"
#include "infrastructure/storage/app_storage_layout.h"
#include "presentation/screens/drawer/workspace_drawer_rows.h"
#include "presentation/screens/account/sync_account_initial_mode.h"
#include "presentation/screens/legal/legal_document_tab.h"
#include "presentation/screens/workspace/library_resolution.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace corvane {

class AppDatabase;
class AppToastController;
class AuthSessionManager;
class Clock;
class ConversationEditorService;
class ExternalUrlOpenService;
class LegalCloudAccessController;
class LegalDocumentsScreenState;
class LibraryAccessController;
class LocalLegalAcceptanceController;
class ManualSyncService;
class PreferencesStore;
class PendingMutationRepository;
class ProjectRepository;
class SyncActivityController;
class SyncResolutionStateController;
struct SyncOrchestratorRequest;
struct SyncOrchestratorRunResult;
class DrawerThemeSelectorController;
class DrawerBackgroundImageSelectorController;
template<typename T>
class WatchedQuery;
class WorkspaceDialogHost;
class WorkspaceNavigationState;
class WorkspacePreferences;
class WorkspaceViewStateHooks;
struct AppDataBackupOptions;

class WorkspaceDrawerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the workspace screen")
    Q_MOC_INCLUDE("presentation/screens/workspace/workspace_preferences.h")
    Q_MOC_INCLUDE("presentation/screens/drawer/drawer_selectors.h")
    Q_PROPERTY(corvane::WorkspacePreferences* preferences READ preferences CONSTANT)
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
    Q_PROPERTY(corvane::WorkspaceDrawerRowModel* rows READ rows CONSTANT)
    // The wide layout shows "Left pane width"; the view says which it is.
    Q_PROPERTY(bool desktopLayout READ desktopLayout WRITE setDesktopLayout NOTIFY desktopLayoutChanged)
    // Outbox rows still to sync (queued, retrying, processing, blocked).
    Q_PROPERTY(int pendingSyncCount READ pendingSyncCount NOTIFY pendingSyncCountChanged)
    Q_PROPERTY(corvane::DrawerThemeSelectorController* themeSelector READ themeSelector CONSTANT)
    Q_PROPERTY(corvane::DrawerBackgroundImageSelectorController* wallpaperSelector READ wallpaperSelector CONSTANT)
    Q_PROPERTY(bool hasVisibleSyncAlerts READ hasVisibleSyncAlerts NOTIFY syncAlertsChanged)
    Q_PROPERTY(QString dataOperationMessage READ dataOperationMessage NOTIFY dataOperationChanged)
    // Fraction done of a running backup or import; -1 while unknown.
    Q_PROPERTY(double dataOperationProgress READ dataOperationProgress NOTIFY dataOperationChanged)

public:
    static constexpr const char* kAppVersion = "1.0.0+1";
    // The product's download site; the preference below overrides it.
    static constexpr const char* kDefaultDownloadSite = "https://corvane.app";
    static constexpr const char* kDownloadSitePreference = "app.downloadSiteUrl";

    // Everything given must outlive the drawer's state.
    struct Collaborators {
        ConversationEditorService* editor = nullptr;
        ProjectRepository* projects = nullptr;
        AppDatabase* database = nullptr;
        std::optional<AppStorageLayout> layout{};
        PreferencesStore* preferences = nullptr;
        AuthSessionManager* session = nullptr;
        std::shared_ptr<ManualSyncService> manualSync{};
        AppToastController* toasts = nullptr;
        const Clock* clock = nullptr;
        std::function<void()> reloadLocalData{};
        const ExternalUrlOpenService* externalUrls = nullptr;
        WorkspacePreferences* workspacePreferences = nullptr;
        // Asks before the import replaces the library.
        WorkspaceDialogHost* dialogs = nullptr;
        WorkspaceNavigationState* navigation = nullptr;
        std::shared_ptr<WorkspaceViewStateHooks> viewState{};
        // The "Sync now" badge's count; none shows 0.
        PendingMutationRepository* pendingMutations = nullptr;
        // Counts the "Sync now" runs while they are in flight.
        SyncActivityController* syncActivity = nullptr;
        DrawerThemeSelectorController* themeSelector = nullptr;
        DrawerBackgroundImageSelectorController* wallpaperSelector = nullptr;
        // The screen's pages.
        std::function<void()> openStatusColorSettings{};
        std::function<QCoro::Task<>(LegalDocumentTab)> openLegalDocuments{};
        std::function<QCoro::Task<>(SyncAccountInitialMode)> openSyncAccount{};
        std::function<QCoro::Task<>()> openSyncAlerts{};
        // Whether sync alerts wait for the user; none: never.
        std::function<QCoro::Task<bool>()> checkSyncAlerts{};
        // The check before "Sync now" and the account deletion; without the
        // cloud controller (no cloud) both go ahead without asking.
        LegalCloudAccessController* legalCloud = nullptr;
        LocalLegalAcceptanceController* localLegal = nullptr;
        LegalDocumentsScreenState* legalPage = nullptr;
        // Rechecked once the account deletion signed out; optional.
        LibraryAccessController* libraryAccess = nullptr;
        // The resolution choices: a run whose result reaches the resolution
        // state, and that state (the decision the paused banner offers).
        std::function<QCoro::Task<SyncOrchestratorRunResult>(SyncOrchestratorRequest)> runSync{};
        SyncResolutionStateController* syncResolution = nullptr;
    };

    explicit WorkspaceDrawerState(Collaborators collaborators, QObject* parent = nullptr);
    ~WorkspaceDrawerState() override;

    WorkspacePreferences* preferences() const { return c_.workspacePreferences; }
    bool isOpen() const { return open_; }
    WorkspaceDrawerRowModel* rows() const { return rows_.get(); }
    bool desktopLayout() const { return desktopLayout_; }
    void setDesktopLayout(bool desktop);
    int pendingSyncCount() const;
    DrawerThemeSelectorController* themeSelector() const { return c_.themeSelector; }
    DrawerBackgroundImageSelectorController* wallpaperSelector() const { return c_.wallpaperSelector; }
    bool legalExpanded() const { return legalExpanded_; }

    // Opening collapses "Legal" and refreshes what the rows show.
    Q_INVOKABLE void openDrawer();
    Q_INVOKABLE void closeDrawer();
    // A tap on a row: a command (closing the drawer first, except "Delete a
    // project"), a switch's negated value, or "Legal" expanding or collapsing.
    Q_INVOKABLE void activate(const QString& key);
    // The switch itself, with its new value.
    Q_INVOKABLE void setSwitch(const QString& key, bool value);
    // A segment; the selected one calls nothing.
    Q_INVOKABLE void chooseSegment(const QString& key, const QString& value);
    bool hasVisibleSyncAlerts() const { return hasVisibleSyncAlerts_; }
    QString dataOperationMessage() const { return dataOperationMessage_.value_or(QString()); }
    double dataOperationProgress() const { return dataOperationProgress_; }
    static QString primaryShortcutModifierLabel();

    Q_INVOKABLE void backupData();
    Q_INVOKABLE void importBackup();
    Q_INVOKABLE void deleteProject();
    Q_INVOKABLE void checkForUpdates();
    Q_INVOKABLE void syncNow();
    Q_INVOKABLE void requestAccountDeletion();
    // The paused-sync banner's "Resolve sync".
    Q_INVOKABLE void openPausedSyncResolution();

    // The platform this build's update entry names: "linux", "macos" or "windows".
    static QString updatePlatform();
    // The address of the manual download page for "linux", "macos" or
    // "windows" (one site setting for all three); throws
    // std::invalid_argument naming "platform" for any other value.
    QUrl manualUpdateDownloadUrl(const QString& platform) const;

    // The commands as awaitable tasks (tests await them).
    QCoro::Task<> backupDataFromDrawer();
    QCoro::Task<> importBackupFromDrawer();
    QCoro::Task<> deleteProjectFromDrawer();
    QCoro::Task<> openManualUpdateDownloadPage(QString platform);
    QCoro::Task<> syncNowFromUserAction();
    QCoro::Task<> requestAccountDeletionFromDrawer();
    // The decision still pending opens the resolution dialog; none, nothing.
    QCoro::Task<> openPausedSyncResolutionFromBanner();
    // Completes once the chosen action (if any) has ended.
    QCoro::Task<> showLibraryResolutionDialog(LibraryResolutionReason reason, LibraryResolutionContext context);
    // The two repairs, under the progress overlay.
    QCoro::Task<> useLocalLibraryAsCloudFromDrawer();
    QCoro::Task<> replaceLibraryFromCloudFromDrawer();
    // Re-reads whether the "Sync alerts" row is offered; only the newest
    // answer is taken, and a failed read keeps the row as it is.
    QCoro::Task<> refreshVisibleSyncAlerts();

    void dispose();

signals:
    void syncAlertsChanged();
    void dataOperationChanged();
    void openChanged();
    void desktopLayoutChanged();
    void pendingSyncCountChanged();

private:
    // The backup's and the import's progress, shown by the overlay.
    AppDataBackupOptions dataOperationProgressOptions();
    void setDataOperationMessage(std::optional<QString> message);
    void toast(const QString& message, int tone);
    QCoro::Task<> runRepair(int action);
    QCoro::Task<bool> ensureCloudLegalAccess(QString denialText);
    void setOpen(bool open);
    void refreshRows();
    void watchPendingCount(bool watch);
    void runCommand(const QString& key);

    Collaborators c_;
    const Clock& clock_;
    AppToastController& toasts_;
    LifetimeGuard guard_;
    bool hasVisibleSyncAlerts_ = false;
    int syncAlertRefreshGeneration_ = 0;
    std::optional<QString> dataOperationMessage_;
    double dataOperationProgress_ = -1;
    bool open_ = false;
    bool desktopLayout_ = true;
    bool legalExpanded_ = false;
    std::unique_ptr<WorkspaceDrawerRowModel> rows_;
    std::unique_ptr<WatchedQuery<qint64>> pendingCount_;
};

}  // namespace corvane
