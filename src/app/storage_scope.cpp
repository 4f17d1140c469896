#include "app/storage_scope.h"

#include "app/app_scope.h"
#include "application/sync_orchestration/auth_session_manager.h"
#include "application/services/local_data_wipe_service.h"
#include "application/sync_orchestration/legal_cloud_access_controller.h"
#include "application/sync_orchestration/library_access_controller.h"
#include "application/services/local_legal_acceptance_controller.h"
#include "application/sync_orchestration/not_configured_sync_orchestrator.h"
#include "application/sync_orchestration/sync_credential_providers.h"
#include "core/utils/detached_task.h"
#include "infrastructure/network/auth_api_client.h"
#include "infrastructure/preferences/persistent_auth_session_store.h"
#include "infrastructure/preferences/secure_value_store.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/network/json_http_client.h"
#include "infrastructure/preferences/sync_device_id_provider.h"
#include "infrastructure/repositories/sync/sync_state_repository.h"
#include "infrastructure/storage/attachment_storage_service.h"

#include <QtNetwork/QNetworkAccessManager>

namespace corvane {

namespace {

QCoro::Task<> forgetDeviceId(SharedPreferencesSyncDeviceIdProvider* deviceIds)
{
    deviceIds->clearStoredDeviceId();
    co_return;
}

}  // namespace

StorageScope::StorageScope(AppScope& app, AppStorageLayout layout, int generation, QObject* parent,
                           SyncEndpointSettings endpoints)
    : QObject(parent), app_(app), layout_(std::move(layout)), generation_(generation), endpoints_(std::move(endpoints))
{
}

StorageScope::~StorageScope()
{
    members_.tearDown();
}

QString StorageScope::keyFor(const AppStorageLayout& layout, int generation)
{
    return layout.appRootPath() + QLatin1Char('#') + QString::number(generation);
}

AppDatabase& StorageScope::database()
{
    return members_.get(
        database_, [this] { return std::make_unique<AppDatabase>(layout_.databaseFilePath()); },
        [](AppDatabase& db) { db.close(); });
}

QNetworkAccessManager& StorageScope::httpClient()
{
    return members_.get(
        httpClient_, [] { return std::make_unique<QNetworkAccessManager>(); },
        [](QNetworkAccessManager& client) { client.clearConnectionCache(); });
}

JsonHttpClient& StorageScope::jsonHttpClient()
{
    return members_.get(jsonHttpClient_, [this] {
        return std::make_unique<JsonHttpClient>(httpClient(), app_.timers(), &app_.logger());
    });
}

AuthSessionManager& StorageScope::authSessionManager()
{
    AuthSessionManager& manager = members_.get(
        authSessionManager_,
        [this] {
            auto store = std::make_shared<PersistentAuthSessionStore>(
                app_.secureValueStore(), app_.preferences(), configuredAuthSessionKeyNamespace(endpoints_));
            SharedPreferencesSyncDeviceIdProvider& deviceIds = syncDeviceIdProvider();
            std::unique_ptr<HttpAuthApiClient> api;
            if (const std::optional<AuthApiEndpoints> endpoints = configuredAuthApiEndpoints(endpoints_)) {
                api = std::make_unique<HttpAuthApiClient>(jsonHttpClient(), *endpoints, kDefaultHttpTimeoutMs);
            }
            auto built = std::make_unique<AuthSessionManager>(std::move(store), deviceIds, std::move(api),
                                                              app_.clock(), &app_.logger());
            runDetached(built->restore(), QStringLiteral("auth session restore"));
            return built;
        },
        [](AuthSessionManager& built) { built.dispose(); });
    return manager;
}

LibrarySyncBindingRepository& StorageScope::librarySyncBindingRepository()
{
    return members_.get(librarySyncBindingRepository_,
                        [this] { return std::make_unique<LibrarySyncBindingRepository>(database()); });
}

LibrarySyncBindingController& StorageScope::librarySyncBindingController()
{
    return members_.get(
        librarySyncBindingController_,
        [this] {
            auto built = std::make_unique<LibrarySyncBindingController>(librarySyncBindingRepository(),
                                                                        authSessionManager(), app_.clock());
            runDetached(built->restore(), QStringLiteral("library binding restore"));
            return built;
        },
        [](LibrarySyncBindingController& built) { built.dispose(); });
}

LibraryAccessController& StorageScope::libraryAccessController()
{
    return members_.get(
        libraryAccessController_,
        [this] {
            syncDeviceIdProvider();
            auto built =
                std::make_unique<LibraryAccessController>(librarySyncBindingController(), authSessionManager());
            runDetached(built->refresh(false), QStringLiteral("library access refresh"));
            return built;
        },
        [](LibraryAccessController& built) { built.dispose(); });
}

AttachmentStorageService& StorageScope::attachmentStorageService()
{
    return members_.get(attachmentStorageService_, [this] {
        return std::make_unique<AttachmentStorageService>(app_.idGenerator(), layout_);
    });
}

SharedPreferencesSyncDeviceIdProvider& StorageScope::syncDeviceIdProvider()
{
    return members_.get(syncDeviceIdProvider_, [this] {
        return std::make_unique<SharedPreferencesSyncDeviceIdProvider>(app_.idGenerator(), app_.preferences());
    });
}

SyncStateRepository& StorageScope::syncStateRepository()
{
    return members_.get(syncStateRepository_,
                        [this] { return std::make_unique<SyncStateRepository>(database(), app_.clock()); });
}

SyncAccessTokenProvider& StorageScope::syncAccessTokenProvider()
{
    return members_.get(syncAccessTokenProvider_, [this] {
        return std::make_unique<LibraryGuardedSyncAccessTokenProvider>(authSessionManager(),
                                                                       librarySyncBindingController());
    });
}

SyncPushContextProvider& StorageScope::syncPushContextProvider()
{
    return members_.get(syncPushContextProvider_, [this] {
        return std::make_unique<SessionBackedSyncPushContextProvider>(
            authSessionManager(), librarySyncBindingController(), syncDeviceIdProvider());
    });
}

NotConfiguredSyncOrchestrator& StorageScope::syncOrchestrator()
{
    return members_.get(syncOrchestrator_, [] { return std::make_unique<NotConfiguredSyncOrchestrator>(); });
}

LocalWipeAccountHooks StorageScope::localWipeAccountHooks()
{
    AuthSessionManager* session = &authSessionManager();
    SharedPreferencesSyncDeviceIdProvider* deviceIds = &syncDeviceIdProvider();
    LibrarySyncBindingController* binding = &librarySyncBindingController();
    return {
        .clearLocalSession = [session] { return session->clearSession(true); },
        .clearStoredDeviceId = [deviceIds] { return forgetDeviceId(deviceIds); },
        .recheckLibraryBinding = [binding] { return binding->recheck(); },
    };
}

LocalSyncAccountDataWipeService& StorageScope::localSyncAccountDataWipeService()
{
    return members_.get(localSyncAccountDataWipeService_, [this] {
        return std::make_unique<LocalSyncAccountDataWipeService>(database(), localWipeAccountHooks());
    });
}

LocalWholeDatabaseWipeService& StorageScope::localWholeDatabaseWipeService()
{
    return members_.get(localWholeDatabaseWipeService_, [this] {
        return std::make_unique<LocalWholeDatabaseWipeService>(database(), localWipeAccountHooks(), app_.clock());
    });
}

LegalCloudAccessController& StorageScope::legalCloudAccessController()
{
    return members_.get(
        legalCloudAccessController_,
        [this] {
            return std::make_unique<LegalCloudAccessController>(app_.localLegalAcceptanceController(),
                                                                authSessionManager(), app_.clock());
        },
        [](LegalCloudAccessController& built) { built.dispose(); });
}

}  // namespace corvane
