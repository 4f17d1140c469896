#include "app/storage_scope.h"

#include "app/app_scope.h"
#include "application/sync_orchestration/auth_session_manager.h"
#include "application/sync_orchestration/library_access_controller.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/network/json_http_client.h"
#include "infrastructure/preferences/sync_device_id_provider.h"
#include "infrastructure/repositories/sync/sync_state_repository.h"
#include "infrastructure/storage/attachment_storage_service.h"

#include <QtNetwork/QNetworkAccessManager>

namespace corvane {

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
    return members_.get(jsonHttpClient_,
                        [this] { return std::make_unique<JsonHttpClient>(httpClient(), app_.timers()); });
}

AuthSessionManager& StorageScope::authSessionManager()
{
    return members_.get(authSessionManager_, [] { return std::make_unique<AuthSessionManager>(); });
}

LibrarySyncBindingRepository& StorageScope::librarySyncBindingRepository()
{
    return members_.get(librarySyncBindingRepository_,
                        [this] { return std::make_unique<LibrarySyncBindingRepository>(database()); });
}

LibrarySyncBindingController& StorageScope::librarySyncBindingController()
{
    return members_.get(librarySyncBindingController_, [this] {
        return std::make_unique<LibrarySyncBindingController>(librarySyncBindingRepository(), authSessionManager());
    });
}

LibraryAccessController& StorageScope::libraryAccessController()
{
    return members_.get(libraryAccessController_, [this] {
        return std::make_unique<LibraryAccessController>(librarySyncBindingController(), authSessionManager());
    });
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

}  // namespace corvane
