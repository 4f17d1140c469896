/*
 * Wires up the services of one library folder, with the dependency graph written as nested
 * lookups. An accessor hands its slot and a factory to members_, and the factory calls the
 * accessors of what it needs, so dependencies are finished first and released last. The lookups
 * must therefore stay free of cycles: a factory that reaches its own slot again throws. An address
 * that is not configured yields either a null pointer or a disabled coordinator, and the services
 * above are built around that answer. The small coroutines at the top keep their arguments in
 * their own frames, so that the callbacks handed to the services can outlive the call that started
 * them.
 */
#include "app/storage_scope.h"

#include "app/app_scope.h"
#include "application/sync_orchestration/auth_session_manager.h"
#include "application/services/local_data_wipe_service.h"
#include "application/sync_orchestration/legal_cloud_access_controller.h"
#include "application/sync_orchestration/library_access_controller.h"
#include "application/services/local_legal_acceptance_controller.h"
#include "application/services/local_delete_purge_service.h"
#include "application/services/local_sync_pull_service.h"
#include "application/services/local_sync_push_service.h"
#include "application/sync_orchestration/foreground_sync_coordinators.h"
#include "application/sync_orchestration/local_library_sync_content_detector.h"
#include "application/sync_orchestration/sync_activity_controller.h"
#include "application/sync_orchestration/sync_orchestrator.h"
#include "application/sync_orchestration/restore_reset_service.h"
#include "application/sync_orchestration/stale_sync_generation_reload_service.h"
#include "application/sync_orchestration/sync_repair_service.h"
#include "infrastructure/backup/app_data_backup_service.h"
#include "infrastructure/network/sync_restore_reset_client.h"
#include "application/sync_orchestration/sync_resolution_state_controller.h"
#include "infrastructure/backup/restore_reset_marker_store.h"
#include "infrastructure/network/sync_pull_client.h"
#include "infrastructure/network/sync_push_client.h"
#include "infrastructure/network/sync_state_client.h"
#include "application/sync_orchestration/sync_credential_providers.h"
#include "core/utils/detached_task.h"
#include "infrastructure/network/auth_api_client.h"
#include "infrastructure/preferences/persistent_auth_session_store.h"
#include "infrastructure/preferences/secure_value_store.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/network/json_http_client.h"
#include "infrastructure/preferences/sync_device_id_provider.h"
#include "infrastructure/repositories/dialog_index_refresh.h"
#include "infrastructure/repositories/sync/sync_state_repository.h"
#include "infrastructure/storage/attachment_storage_service.h"

#include <QtCore/QPointer>
#include <QtNetwork/QNetworkAccessManager>

namespace corvane {

namespace {

// The attachment store outlives every purge of the scope.
QCoro::Task<> deleteStoredFiles(AttachmentStorageService* files, QStringList paths)
{
    // The list is a by-value parameter and so lives in the coroutine frame, which keeps the loop
    // valid across suspensions. Files go one after another: if the second of three deletions
    // throws, the third is not tried. An empty list finishes without touching the store.
    for (const QString& path : paths) {
        co_await files->deleteStoredFile(path);
    }
}

// Every run's result reaches the resolution state, whoever asked for it.
QCoro::Task<SyncOrchestratorRunResult> runAndApply(SyncOrchestrator* orchestrator,
                                                   QPointer<SyncResolutionStateController> resolution,
                                                   SyncOrchestratorRequest request)
{
    // If the run throws, the exception goes to the caller and nothing is applied to the resolution
    // state.
    SyncOrchestratorRunResult result = co_await orchestrator->run(request);
    // Checked after the await, not before: the controller may be destroyed while the run is
    // suspended, and the QPointer is null by then. The result is still returned to the caller in
    // that case.
    if (resolution) {
        resolution->applyRunResult(request, result);
    }
    co_return result;
}

// The context is taken by value, so its account and device strings stay alive in this frame while
// the pull is suspended. The Task<> return type carries no value, so the caller learns of
// completion or an exception and nothing more.
QCoro::Task<> pullAll(LocalSyncPullService* pull, SyncPushContext context, int pageLimit)
{
    co_await pull->pullChanges(context.accountId, pageLimit, context.deviceId,
                               std::optional<QString>(context.deviceDisplayName));
}

QCoro::Task<> forgetDeviceId(SharedPreferencesSyncDeviceIdProvider* deviceIds)
{
    // There is nothing to await here. A QCoro task starts running at the call, so the id is
    // already cleared when the caller receives the task.
    deviceIds->clearStoredDeviceId();
    // Makes the function a coroutine, which lets a synchronous call fit the hook's task-returning
    // signature.
    co_return;
}

}  // namespace

// Stores the settings and builds no service: the database is not opened until something asks for
// it. The app scope is kept as a reference, and the factories below read its clock, timers, logger
// and preferences through it.
StorageScope::StorageScope(AppScope& app, AppStorageLayout layout, int generation, QObject* parent,
                           SyncEndpointSettings endpoints)
    : QObject(parent), app_(app), layout_(std::move(layout)), generation_(generation), endpoints_(std::move(endpoints))
{
}

StorageScope::~StorageScope()
{
    // Done in the body, while the scope is still a whole StorageScope with all its fields alive
    // for the release hooks. The later tearDown in the destructor of members_ then finds an empty
    // list and does nothing, as it does after an explicit tearDown().
    members_.tearDown();
}

QString StorageScope::keyFor(const AppStorageLayout& layout, int generation)
{
    // A root of "/lib" with generation 3 gives "/lib#3"; after a reload raises the generation the
    // key is "/lib#4", so the same folder counts as a different scope. Being static, it can be
    // computed for a layout before any scope exists.
    return layout.appRootPath() + QLatin1Char('#') + QString::number(generation);
}

AppDatabase& StorageScope::database()
{
    // The hook closes the database just before it is destroyed. Services that take the database
    // look it up in their own factories, so they were built after it and are already gone when
    // close() runs.
    return members_.get(
        database_, [this] { return std::make_unique<AppDatabase>(layout_.databaseFilePath(), DialogIndexRefresh::upkeep()); },
        [](AppDatabase& db) { db.close(); });
}

QNetworkAccessManager& StorageScope::httpClient()
{
    // Created without a QObject parent, because the slot is its owner; a parent would be a second
    // one. The hook drops the cached connections before the manager is destroyed.
    return members_.get(
        httpClient_, [] { return std::make_unique<QNetworkAccessManager>(); },
        [](QNetworkAccessManager& client) { client.clearConnectionCache(); });
}

JsonHttpClient& StorageScope::jsonHttpClient()
{
    // httpClient() is looked up inside the factory, so the network manager exists before this
    // client and is released after it. The timers and the logger belong to the app scope.
    return members_.get(jsonHttpClient_, [this] {
        return std::make_unique<JsonHttpClient>(httpClient(), app_.timers(), &app_.logger());
    });
}

AuthSessionManager& StorageScope::authSessionManager()
{
    AuthSessionManager& manager = members_.get(
        authSessionManager_,
        [this] {
            // The store works on the app scope's secure values and preferences, which outlive this
            // scope. The key namespace is derived from the endpoint settings, so the settings
            // decide where the session is kept.
            auto store = std::make_shared<PersistentAuthSessionStore>(
                app_.secureValueStore(), app_.preferences(), configuredAuthSessionKeyNamespace(endpoints_));
            // Looked up before the manager is made, since the manager is handed a reference to the
            // provider and must be released first.
            SharedPreferencesSyncDeviceIdProvider& deviceIds = syncDeviceIdProvider();
            std::unique_ptr<HttpAuthApiClient> api;
            // Without configured endpoints the API client stays null and the manager is built all
            // the same. jsonHttpClient() is then not asked for, so this path creates no network
            // client.
            if (const std::optional<AuthApiEndpoints> endpoints = configuredAuthApiEndpoints(endpoints_)) {
                api = std::make_unique<HttpAuthApiClient>(jsonHttpClient(), *endpoints, kDefaultHttpTimeoutMs);
            }
            auto built = std::make_unique<AuthSessionManager>(std::move(store), deviceIds, std::move(api),
                                                              app_.clock(), &app_.logger());
            // The restore is detached, so a caller can receive the manager before the restore has
            // finished. The task works on the object behind the pointer, whose address does not
            // change when ownership moves into the slot. The slot is still empty at this point:
            // code that runs synchronously from here must not look up authSessionManager(), or the
            // self-dependency check throws.
            runDetached(built->restore(), QStringLiteral("auth session restore"));
            return built;
        },
        [](AuthSessionManager& built) { built.dispose(); });
    return manager;
}

LibrarySyncBindingRepository& StorageScope::librarySyncBindingRepository()
{
    // Uses the scope's one database connection, so it reads and writes the same folder as the
    // other repositories.
    return members_.get(librarySyncBindingRepository_,
                        [this] { return std::make_unique<LibrarySyncBindingRepository>(database()); });
}

LibrarySyncBindingController& StorageScope::librarySyncBindingController()
{
    return members_.get(
        librarySyncBindingController_,
        [this] {
            // The two lookups are arguments of one call, so C++ does not fix which of them is
            // built first. Both are complete before the controller, which is the order that
            // teardown relies on.
            auto built = std::make_unique<LibrarySyncBindingController>(librarySyncBindingRepository(),
                                                                        authSessionManager(), app_.clock());
            // Detached as for the session: the controller may be in use before its restore has
            // completed, and the slot is filled after this line.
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
            // Called for its effect, with the result dropped: the provider is built now if nothing
            // has asked for it yet, ahead of the controllers looked up next. If it exists already,
            // this changes nothing.
            syncDeviceIdProvider();
            auto built =
                std::make_unique<LibraryAccessController>(librarySyncBindingController(), authSessionManager());
            // The first refresh runs detached, so the accessor returns without waiting for its
            // outcome.
            runDetached(built->refresh(false), QStringLiteral("library access refresh"));
            return built;
        },
        [](LibraryAccessController& built) { built.dispose(); });
}

AttachmentStorageService& StorageScope::attachmentStorageService()
{
    // Needs no database, just the folder layout and the app scope's id generator. Purges and the
    // restore reset both delete files through this one instance.
    return members_.get(attachmentStorageService_, [this] {
        return std::make_unique<AttachmentStorageService>(app_.idGenerator(), layout_);
    });
}

SharedPreferencesSyncDeviceIdProvider& StorageScope::syncDeviceIdProvider()
{
    // The id is kept in the app scope's preferences and not in the folder, so replacing this scope
    // does not by itself discard it; forgetDeviceId() does.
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
    // The slot has the concrete type while the accessor returns the interface, so callers do not
    // depend on the guarding class. It needs both the session and the binding, which are therefore
    // built before it.
    return members_.get(syncAccessTokenProvider_, [this] {
        return std::make_unique<LibraryGuardedSyncAccessTokenProvider>(authSessionManager(),
                                                                       librarySyncBindingController());
    });
}

SyncPushContextProvider& StorageScope::syncPushContextProvider()
{
    // Shared by the push gate, the pull gate, the orchestrator and the repair service, which thus
    // take account and device from the same source.
    return members_.get(syncPushContextProvider_, [this] {
        return std::make_unique<SessionBackedSyncPushContextProvider>(
            authSessionManager(), librarySyncBindingController(), syncDeviceIdProvider());
    });
}

LocalDeletePurgeService& StorageScope::localDeletePurgeService()
{
    return members_.get(localDeletePurgeService_, [this] {
        // Looked up here and not inside the callback: this builds the store before the purge
        // service, so the captured pointer stays valid for as long as the service lives. A lookup
        // from the callback could throw during teardown.
        AttachmentStorageService* files = &attachmentStorageService();
        return std::make_unique<LocalDeletePurgeService>(
            database(), [files](QStringList paths) { return deleteStoredFiles(files, std::move(paths)); });
    });
}

LocalRestoreResetMarkerStore& StorageScope::restoreResetMarkerStore()
{
    // The store gets the folder's root without the generation, so the scope that replaces this one
    // after a reload works on the same location.
    return members_.get(restoreResetMarkerStore_,
                        [this] { return std::make_unique<LocalRestoreResetMarkerStore>(layout_.appRootPath()); });
}

SyncStateBootstrapClient* StorageScope::syncStateBootstrapClient()
{
    // The explicit return type is required, since the lambda returns nullptr on one path and a
    // unique_ptr on the other, and the two would not deduce to one type.
    return members_.getOptional(syncStateBootstrapClient_, syncStateBootstrapClientDecided_,
                                [this]() -> std::unique_ptr<HttpSyncStateBootstrapClient> {
                                    const std::optional<QUrl> uri = configuredSyncStateUri(endpoints_);
                                    if (!uri) {
                                        // A null answer is remembered through the decided flag, so
                                        // later calls return null without reading the settings
                                        // again.
                                        return nullptr;
                                    }
                                    // Receives the session manager itself and not the
                                    // library-guarded token provider that the push and pull
                                    // transports use.
                                    return std::make_unique<HttpSyncStateBootstrapClient>(
                                        jsonHttpClient(), *uri, authSessionManager(), kDefaultHttpTimeoutMs);
                                });
}

ForegroundSyncPushCoordinator& StorageScope::foregroundSyncPushCoordinator()
{
    // The slot holds the base type so that the factory can return either the disabled or the
    // working coordinator. The choice is made once and kept for the life of the scope.
    return members_.get(foregroundSyncPushCoordinator_, [this]() -> std::unique_ptr<ForegroundSyncPushCoordinator> {
        const std::optional<QUrl> uri = configuredSyncPushUri(endpoints_);
        if (!uri) {
            // Callers still get an object and need no null check. The transport, the push service
            // and the gate's members are not built on this path.
            return std::make_unique<DisabledForegroundSyncPushCoordinator>();
        }
        // The transport and the push service have slots of their own, filled while the coordinator
        // is being built. Teardown thus releases the coordinator, then the service, then the
        // transport. Capturing uri by reference is sound because the inner factory runs before
        // get() returns. If a later step throws, the transport stays in its slot and the next
        // attempt reuses it.
        HttpSyncPushTransport& transport = members_.get(syncPushTransport_, [this, &uri] {
            return std::make_unique<HttpSyncPushTransport>(jsonHttpClient(), *uri, syncAccessTokenProvider(),
                                                           kDefaultHttpTimeoutMs);
        });
        LocalSyncPushService& push = members_.get(localSyncPushService_, [this, &transport] {
            return std::make_unique<LocalSyncPushService>(database(), localDeletePurgeService(), transport,
                                                          app_.clock());
        });
        // The gate holds plain pointers. Its three members are looked up while this factory runs,
        // so they are built before the coordinator and outlast it.
        return std::make_unique<LocalSyncForegroundPushCoordinator>(
            push, ForegroundSyncGate{.context = &syncPushContextProvider(),
                                     .tokens = &syncAccessTokenProvider(),
                                     .legal = &legalCloudAccessController()});
    });
}

ForegroundSyncPullCoordinator& StorageScope::foregroundSyncPullCoordinator()
{
    // Follows the push coordinator's pattern but reads the pull address, so one direction can be
    // disabled while the other works.
    return members_.get(foregroundSyncPullCoordinator_, [this]() -> std::unique_ptr<ForegroundSyncPullCoordinator> {
        const std::optional<QUrl> uri = configuredSyncPullUri(endpoints_);
        if (!uri) {
            return std::make_unique<DisabledForegroundSyncPullCoordinator>();
        }
        HttpSyncPullTransport& transport = members_.get(syncPullTransport_, [this, &uri] {
            return std::make_unique<HttpSyncPullTransport>(jsonHttpClient(), *uri, syncAccessTokenProvider(),
                                                           kDefaultHttpTimeoutMs);
        });
        LocalSyncPullService& pull = members_.get(localSyncPullService_, [this, &transport] {
            return std::make_unique<LocalSyncPullService>(database(), localDeletePurgeService(), transport,
                                                          app_.clock());
        });
        // The gate is made from the same three members as the push gate, so both directions answer
        // to the same context, tokens and legal status.
        return std::make_unique<LocalForegroundSyncPullCoordinator>(
            pull, ForegroundSyncGate{.context = &syncPushContextProvider(),
                                     .tokens = &syncAccessTokenProvider(),
                                     .legal = &legalCloudAccessController()});
    });
}

LocalLibrarySyncContentDetector& StorageScope::localLibrarySyncContentDetector()
{
    return members_.get(localLibrarySyncContentDetector_,
                        [this] { return std::make_unique<LocalLibrarySyncContentDetector>(database()); });
}

SyncRestoreResetClient* StorageScope::syncRestoreResetClient()
{
    return members_.getOptional(syncRestoreResetClient_, syncRestoreResetClientDecided_,
                                [this]() -> std::unique_ptr<HttpSyncRestoreResetClient> {
                                    // Has an address of its own, separate from the state address,
                                    // so this client can be present while the state client is
                                    // missing, or the other way round.
                                    const std::optional<QUrl> uri = configuredRestoreResetStartUri(endpoints_);
                                    if (!uri) {
                                        return nullptr;
                                    }
                                    return std::make_unique<HttpSyncRestoreResetClient>(jsonHttpClient(), *uri,
                                                                                        authSessionManager());
                                });
}

RestoreResetService* StorageScope::restoreResetService()
{
    return members_.getOptional(restoreResetService_, restoreResetServiceDecided_,
                                [this]() -> std::unique_ptr<RestoreResetService> {
                                    // Both clients are looked up before the check, so one of them
                                    // may be built although the service ends up null. With a state
                                    // address but no restore-reset address, for example, the state
                                    // client exists and this accessor returns null from then on.
                                    SyncStateBootstrapClient* state = syncStateBootstrapClient();
                                    SyncRestoreResetClient* client = syncRestoreResetClient();
                                    if (!state || !client) {
                                        return nullptr;
                                    }
                                    // Resolved before the service is made, so the store is
                                    // released after it and the pointer in deleteFiles stays
                                    // valid.
                                    AttachmentStorageService* files = &attachmentStorageService();
                                    return std::make_unique<LocalRestoreResetService>(
                                        LocalRestoreResetService::Collaborators{
                                            .database = &database(),
                                            .marker = &restoreResetMarkerStore(),
                                            .state = state,
                                            .client = client,
                                            .ids = &app_.idGenerator(),
                                            .clock = &app_.clock(),
                                            .deleteFiles = [files](QStringList paths) {
                                                return deleteStoredFiles(files, std::move(paths));
                                            }});
                                });
}

LocalSafetyBackupService& StorageScope::localSafetyBackupService()
{
    return members_.get(localSafetyBackupService_, [this]() -> std::unique_ptr<LocalSafetyBackupService> {
        // The internal layout's root is the application-support folder.
        return std::make_unique<AppDataSafetyBackupService>(database(), layout_, layout_.appRootPath(), app_.clock());
    });
}

StaleSyncGenerationReloadService* StorageScope::staleSyncGenerationReloadService()
{
    return members_.getOptional(
        staleSyncGenerationReloadService_, staleSyncGenerationReloadServiceDecided_,
        [this]() -> std::unique_ptr<StaleSyncGenerationReloadService> {
            // The same address that enables the foreground pull enables the reload, so the two are
            // available together.
            const std::optional<QUrl> uri = configuredSyncPullUri(endpoints_);
            if (!uri) {
                return nullptr;
            }
            // A pull of its own: the foreground coordinator's gate would skip it mid-repair.
            HttpSyncPullTransport& transport = members_.get(reloadPullTransport_, [this, &uri] {
                return std::make_unique<HttpSyncPullTransport>(jsonHttpClient(), *uri, syncAccessTokenProvider(),
                                                               kDefaultHttpTimeoutMs);
            });
            // Uses the reload slots: with the foreground slots, get() would hand back the
            // foreground's own service whenever that had been built first. The purge service and
            // the database are still shared with it.
            LocalSyncPullService* pull = &members_.get(reloadPullService_, [this, &transport] {
                return std::make_unique<LocalSyncPullService>(database(), localDeletePurgeService(), transport,
                                                              app_.clock());
            });
            // Taken as pointers ahead of the service, because its actions call them later. Looking
            // them up here places both before the service in the build order.
            LocalWholeDatabaseWipeService* wipe = &localWholeDatabaseWipeService();
            LibrarySyncBindingController* binding = &librarySyncBindingController();
            // The actions turn the wipe, the rebind and the pull into callbacks, so the service
            // needs no knowledge of this scope. The step observer is read at this moment, and
            // setting another one later does not reach a service that is already built.
            return std::make_unique<StaleSyncGenerationReloadService>(
                localSafetyBackupService(), database(), app_.clock(),
                StaleSyncGenerationReloadService::Actions{
                    .wipe = [wipe] { return wipe->wipe(true); },
                    .rebind = [binding] { return binding->ensureBoundToCurrentSessionIfNeeded(); },
                    .pull = [pull](SyncPushContext context, int pageLimit) {
                        // The context is moved into the coroutine's frame, so nothing refers to
                        // the callback's parameter once this returns.
                        return pullAll(pull, std::move(context), pageLimit);
                    },
                    .afterStep = reloadStepObserver_});
        });
}

SyncRepairService& StorageScope::syncRepairService()
{
    return members_.get(syncRepairService_, [this] {
        // restoreReset, state and reload come from optional accessors and may be null, depending
        // on the configured addresses; the repair service is built in either case. The pointers
        // are fixed here for its whole life.
        return std::make_unique<LocalSyncRepairService>(LocalSyncRepairService::Collaborators{
            .database = &database(),
            .marker = &restoreResetMarkerStore(),
            .context = &syncPushContextProvider(),
            .ids = &app_.idGenerator(),
            .restoreReset = restoreResetService(),
            .state = syncStateBootstrapClient(),
            .reload = staleSyncGenerationReloadService(),
        });
    });
}

SyncActivityController& StorageScope::syncActivityController()
{
    // The factory captures nothing and has no dependencies, so its place in the release order
    // depends solely on when it is first asked for.
    return members_.get(
        syncActivityController_, [] { return std::make_unique<SyncActivityController>(); },
        [](SyncActivityController& built) { built.dispose(); });
}

SyncOrchestrator& StorageScope::syncOrchestrator()
{
    return members_.get(syncOrchestrator_, [this] {
        // The braces evaluate these lookups from top to bottom, so the first request for the
        // orchestrator builds a large part of the scope, including the database. None of these
        // members may look up the orchestrator in its own factory, or the self-dependency check
        // throws. push and pull are non-null even when disabled, whereas state and restoreReset
        // can be null.
        return std::make_unique<SyncOrchestrator>(SyncOrchestratorCollaborators{
            .session = &authSessionManager(),
            .binding = &librarySyncBindingController(),
            .content = &localLibrarySyncContentDetector(),
            .database = &database(),
            .clock = &app_.clock(),
            .context = &syncPushContextProvider(),
            .push = &foregroundSyncPushCoordinator(),
            .pull = &foregroundSyncPullCoordinator(),
            .state = syncStateBootstrapClient(),
            .marker = &restoreResetMarkerStore(),
            .restoreReset = restoreResetService(),
            .repair = &syncRepairService(),
            .activity = &syncActivityController(),
            .legal = &legalCloudAccessController(),
        });
    });
}

SyncResolutionStateController& StorageScope::syncResolutionStateController()
{
    return members_.get(
        syncResolutionStateController_,
        [this] {
            // The orchestrator is not given this controller. Results reach it through the function
            // that syncRunner() returns, so a direct call of the orchestrator's run() does not
            // pass through runAndApply().
            return std::make_unique<SyncResolutionStateController>(authSessionManager(), librarySyncBindingController(),
                                                                   app_.clock());
        },
        [](SyncResolutionStateController& built) { built.dispose(); });
}

std::function<QCoro::Task<SyncOrchestratorRunResult>(SyncOrchestratorRequest)> StorageScope::syncRunner()
{
    // Both members are built when the runner is made, not at its first call. The runner owns
    // neither: the resolution pointer becomes null with its controller, but the orchestrator is a
    // plain pointer, so the runner must not be called after the scope is torn down.
    SyncOrchestrator* orchestrator = &syncOrchestrator();
    QPointer<SyncResolutionStateController> resolution(&syncResolutionStateController());
    return [orchestrator, resolution](SyncOrchestratorRequest request) {
        return runAndApply(orchestrator, resolution, request);
    };
}

LocalWipeAccountHooks StorageScope::localWipeAccountHooks()
{
    // Looked up before the lambdas are made, so a wipe service whose factory calls this is built
    // after all three and released before them. The hooks are created anew on each call, but they
    // point to the same members.
    AuthSessionManager* session = &authSessionManager();
    SharedPreferencesSyncDeviceIdProvider* deviceIds = &syncDeviceIdProvider();
    LibrarySyncBindingController* binding = &librarySyncBindingController();
    // Each hook returns a task, and the wipe service that receives them decides when each one
    // runs. Keep the pointers captured by value, as the locals end with this call.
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
    // A reload wipes through this same instance. Beyond what the account wipe gets, it also takes
    // the app scope's clock.
    return members_.get(localWholeDatabaseWipeService_, [this] {
        return std::make_unique<LocalWholeDatabaseWipeService>(database(), localWipeAccountHooks(), app_.clock());
    });
}

LegalCloudAccessController& StorageScope::legalCloudAccessController()
{
    return members_.get(
        legalCloudAccessController_,
        [this] {
            // The acceptance controller belongs to the app scope and so outlives this one; the
            // session manager is this scope's own and is built first. Both foreground gates and
            // the orchestrator share this instance.
            return std::make_unique<LegalCloudAccessController>(app_.localLegalAcceptanceController(),
                                                                authSessionManager(), app_.clock());
        },
        [](LegalCloudAccessController& built) { built.dispose(); });
}

}  // namespace corvane
