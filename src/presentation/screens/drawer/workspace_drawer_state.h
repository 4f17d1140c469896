// The drawer's state: its data, update, sync and account commands, the
// progress of a running backup or import (shown by the overlay), the sync
// alert flag and the workspace preferences its switches edit.
#pragma once

#include "core/utils/lifetime_guard.h"
#include "infrastructure/storage/app_storage_layout.h"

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
class ManualSyncService;
class PreferencesStore;
class ProjectRepository;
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
    Q_PROPERTY(corvane::WorkspacePreferences* preferences READ preferences CONSTANT)
    Q_PROPERTY(bool hasVisibleSyncAlerts READ hasVisibleSyncAlerts NOTIFY syncAlertsChanged)
    Q_PROPERTY(QString dataOperationMessage READ dataOperationMessage NOTIFY dataOperationChanged)
    // Fraction done of a running backup or import; -1 while unknown.
    Q_PROPERTY(double dataOperationProgress READ dataOperationProgress NOTIFY dataOperationChanged)
    Q_PROPERTY(QString primaryShortcutModifierLabel READ primaryShortcutModifierLabel CONSTANT)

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
    };

    explicit WorkspaceDrawerState(Collaborators collaborators, QObject* parent = nullptr);
    ~WorkspaceDrawerState() override;

    WorkspacePreferences* preferences() const { return c_.workspacePreferences; }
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

    void dispose();

signals:
    void syncAlertsChanged();
    void dataOperationChanged();

private:
    // The backup's and the import's progress, shown by the overlay.
    AppDataBackupOptions dataOperationProgressOptions();
    void setDataOperationMessage(std::optional<QString> message);
    void toast(const QString& message, int tone);

    Collaborators c_;
    const Clock& clock_;
    AppToastController& toasts_;
    LifetimeGuard guard_;
    bool hasVisibleSyncAlerts_ = false;
    std::optional<QString> dataOperationMessage_;
    double dataOperationProgress_ = -1;
};

}  // namespace corvane
