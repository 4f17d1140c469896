// The service scope of one opened library folder: the database and every
// service bound to it. Its key is the folder and a generation; a reload of
// local data raises the generation, which replaces the whole scope (a new
// database connection on the same folder).
#pragma once

#include "app/scope_members.h"
#include "infrastructure/network/api_endpoints.h"
#include "infrastructure/storage/app_storage_layout.h"

#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace corvane {

class AppDatabase;
class AppScope;
class AttachmentStorageService;
class AuthSessionManager;
class JsonHttpClient;
class LegalCloudAccessController;
class LibraryAccessController;
class LibrarySyncBindingController;
class LibrarySyncBindingRepository;
class LibraryGuardedSyncAccessTokenProvider;
class LocalSyncAccountDataWipeService;
class LocalWholeDatabaseWipeService;
class ForegroundSyncPullCoordinator;
class ForegroundSyncPushCoordinator;
class HttpSyncPullTransport;
class HttpSyncPushTransport;
class HttpSyncStateBootstrapClient;
class HttpSyncRestoreResetClient;
class LocalSafetyBackupService;
class RestoreResetService;
class StaleSyncGenerationReloadService;
class SyncRestoreResetClient;
class LocalDeletePurgeService;
class LocalLibrarySyncContentDetector;
class LocalRestoreResetMarkerStore;
class LocalSyncPullService;
class LocalSyncPushService;
class SyncActivityController;
class SyncOrchestrator;
class SyncRepairService;
class SyncResolutionStateController;
class SyncStateBootstrapClient;
class SessionBackedSyncPushContextProvider;
class SharedPreferencesSyncDeviceIdProvider;
class SyncAccessTokenProvider;
class SyncPushContextProvider;
class SyncStateRepository;
struct LocalWipeAccountHooks;
enum class StaleSyncGenerationReloadStep;
struct SyncOrchestratorRequest;
struct SyncOrchestratorRunResult;

class StorageScope : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the application shell")
    Q_PROPERTY(QString key READ key CONSTANT)

public:
    // The app scope must outlive this one. The endpoint settings are the
    // build's own unless a test points the scope at its peer.
    StorageScope(AppScope& app, AppStorageLayout layout, int generation, QObject* parent = nullptr,
                 SyncEndpointSettings endpoints = SyncEndpointSettings::fromBuild());
    // Releases the built members, newest first (the database is closed).
    ~StorageScope() override;

    // appRootPath + "#" + generation.
    static QString keyFor(const AppStorageLayout& layout, int generation);
    QString key() const { return keyFor(layout_, generation_); }
    int generation() const { return generation_; }

    AppScope& appScope() { return app_; }
    const AppStorageLayout& layout() const { return layout_; }
    // Opened on the folder's "data.sqlite"; closed when the scope goes.
    AppDatabase& database();
    // Closed when the scope goes.
    QNetworkAccessManager& httpClient();
    const SyncEndpointSettings& endpointSettings() const { return endpoints_; }
    // JSON over the scope's HTTP client, on the app scope's timers.
    JsonHttpClient& jsonHttpClient();
    AuthSessionManager& authSessionManager();
    LibrarySyncBindingRepository& librarySyncBindingRepository();
    LibrarySyncBindingController& librarySyncBindingController();
    // Its refresh starts when it is built.
    LibraryAccessController& libraryAccessController();
    // Copies, resolves and deletes the library's managed attachment files.
    AttachmentStorageService& attachmentStorageService();
    // The installation's device id, over the app scope's preferences.
    SharedPreferencesSyncDeviceIdProvider& syncDeviceIdProvider();
    SyncStateRepository& syncStateRepository();
    // A token only while the library is bound to the signed-in account (the
    // push and pull transports use this one).
    SyncAccessTokenProvider& syncAccessTokenProvider();
    SyncPushContextProvider& syncPushContextProvider();
    // The sync engine. The push and pull coordinators are the disabled ones
    // unless their address is configured; without any address there is no
    // state client, and every run answers not configured.
    LocalDeletePurgeService& localDeletePurgeService();
    LocalRestoreResetMarkerStore& restoreResetMarkerStore();
    SyncStateBootstrapClient* syncStateBootstrapClient();
    ForegroundSyncPushCoordinator& foregroundSyncPushCoordinator();
    ForegroundSyncPullCoordinator& foregroundSyncPullCoordinator();
    LocalLibrarySyncContentDetector& localLibrarySyncContentDetector();
    // The restore-reset client and service exist only with a state client.
    SyncRestoreResetClient* syncRestoreResetClient();
    RestoreResetService* restoreResetService();
    // An archive of the whole library in "Corvane Safety Backups".
    LocalSafetyBackupService& localSafetyBackupService();
    // Only when the pull address is configured.
    StaleSyncGenerationReloadService* staleSyncGenerationReloadService();
    // Told each step a reload reaches (a benchmark times them); takes effect
    // only when set before the reload service is first used.
    void setReloadStepObserver(std::function<void(StaleSyncGenerationReloadStep)> observer)
    {
        reloadStepObserver_ = std::move(observer);
    }
    SyncRepairService& syncRepairService();
    SyncActivityController& syncActivityController();
    SyncOrchestrator& syncOrchestrator();
    SyncResolutionStateController& syncResolutionStateController();
    // One run through the orchestrator whose result then reaches the
    // resolution state, for the account pages' post-sign-in sync.
    std::function<QCoro::Task<SyncOrchestratorRunResult>(SyncOrchestratorRequest)> syncRunner();
    // The wipes' account side: the session, the device id and the binding.
    LocalWipeAccountHooks localWipeAccountHooks();
    LocalSyncAccountDataWipeService& localSyncAccountDataWipeService();
    LocalWholeDatabaseWipeService& localWholeDatabaseWipeService();
    // Whether this account may use the cloud now (the legal status, cached a day).
    LegalCloudAccessController& legalCloudAccessController();

    // Releases every member now; later lookups throw ScopeTornDownError.
    void tearDown() { members_.tearDown(); }
    bool isTornDown() const { return members_.isTornDown(); }

private:
    AppScope& app_;
    const AppStorageLayout layout_;
    const int generation_;
    const SyncEndpointSettings endpoints_;
    std::function<void(StaleSyncGenerationReloadStep)> reloadStepObserver_;
    std::unique_ptr<AppDatabase> database_;
    std::unique_ptr<QNetworkAccessManager> httpClient_;
    std::unique_ptr<JsonHttpClient> jsonHttpClient_;
    std::unique_ptr<AuthSessionManager> authSessionManager_;
    std::unique_ptr<LibrarySyncBindingRepository> librarySyncBindingRepository_;
    std::unique_ptr<LibrarySyncBindingController> librarySyncBindingController_;
    std::unique_ptr<LibraryAccessController> libraryAccessController_;
    std::unique_ptr<AttachmentStorageService> attachmentStorageService_;
    std::unique_ptr<SharedPreferencesSyncDeviceIdProvider> syncDeviceIdProvider_;
    std::unique_ptr<SyncStateRepository> syncStateRepository_;
    std::unique_ptr<LibraryGuardedSyncAccessTokenProvider> syncAccessTokenProvider_;
    std::unique_ptr<SessionBackedSyncPushContextProvider> syncPushContextProvider_;
    std::unique_ptr<LocalDeletePurgeService> localDeletePurgeService_;
    std::unique_ptr<LocalRestoreResetMarkerStore> restoreResetMarkerStore_;
    std::unique_ptr<HttpSyncStateBootstrapClient> syncStateBootstrapClient_;
    bool syncStateBootstrapClientDecided_ = false;
    std::unique_ptr<HttpSyncPushTransport> syncPushTransport_;
    std::unique_ptr<LocalSyncPushService> localSyncPushService_;
    std::unique_ptr<HttpSyncPullTransport> syncPullTransport_;
    std::unique_ptr<LocalSyncPullService> localSyncPullService_;
    std::unique_ptr<ForegroundSyncPushCoordinator> foregroundSyncPushCoordinator_;
    std::unique_ptr<ForegroundSyncPullCoordinator> foregroundSyncPullCoordinator_;
    std::unique_ptr<LocalLibrarySyncContentDetector> localLibrarySyncContentDetector_;
    std::unique_ptr<HttpSyncRestoreResetClient> syncRestoreResetClient_;
    bool syncRestoreResetClientDecided_ = false;
    std::unique_ptr<RestoreResetService> restoreResetService_;
    bool restoreResetServiceDecided_ = false;
    std::unique_ptr<LocalSafetyBackupService> localSafetyBackupService_;
    std::unique_ptr<HttpSyncPullTransport> reloadPullTransport_;
    std::unique_ptr<LocalSyncPullService> reloadPullService_;
    std::unique_ptr<StaleSyncGenerationReloadService> staleSyncGenerationReloadService_;
    bool staleSyncGenerationReloadServiceDecided_ = false;
    std::unique_ptr<SyncRepairService> syncRepairService_;
    std::unique_ptr<SyncActivityController> syncActivityController_;
    std::unique_ptr<SyncOrchestrator> syncOrchestrator_;
    std::unique_ptr<SyncResolutionStateController> syncResolutionStateController_;
    std::unique_ptr<LocalSyncAccountDataWipeService> localSyncAccountDataWipeService_;
    std::unique_ptr<LocalWholeDatabaseWipeService> localWholeDatabaseWipeService_;
    std::unique_ptr<LegalCloudAccessController> legalCloudAccessController_;
    ScopeMembers members_{QStringLiteral("storage")};  // last: releases the members first, newest first
};

}  // namespace corvane
