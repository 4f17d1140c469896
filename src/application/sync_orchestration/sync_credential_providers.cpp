/*
 * Hands out tokens and push contexts only after the session and the library binding have been
 * brought up to date. Both providers restore the session, restore the binding and bind if needed,
 * in that order, and then look at the compatibility. A library that does not match the session
 * yields an empty optional instead of an exception.
 */
#include "application/sync_orchestration/sync_credential_providers.h"

#include "application/sync_orchestration/auth_session_manager.h"
#include "application/sync_orchestration/library_sync_binding_controller.h"
#include "infrastructure/preferences/sync_device_id_provider.h"

namespace corvane {

namespace {

std::optional<QString> trimmedOrNone(const std::optional<QString>& text)
{
    if (!text || text->trimmed().isEmpty()) {
        return std::nullopt;
    }
    return text->trimmed();
}

}  // namespace

LibraryGuardedSyncAccessTokenProvider::LibraryGuardedSyncAccessTokenProvider(AuthSessionManager& session,
                                                                             LibrarySyncBindingController& binding)
    : session_(session), binding_(binding)
{
}

// Runs before each token request, since the compatibility check that follows reads what these
// three steps have settled.
QCoro::Task<> LibraryGuardedSyncAccessTokenProvider::prepare()
{
    co_await session_.restore();
    co_await binding_.restore();
    co_await binding_.ensureBoundToCurrentSessionIfNeeded();
}

QCoro::Task<std::optional<QString>> LibraryGuardedSyncAccessTokenProvider::getAccessToken()
{
    co_await prepare();
    if (binding_.compatibilityForCurrentSession() != LibrarySyncCompatibility::matching) {
        co_return std::nullopt;
    }
    std::optional<QString> token = co_await session_.getAccessToken();
    co_return token;
}

QCoro::Task<std::optional<QString>> LibraryGuardedSyncAccessTokenProvider::refreshAccessToken()
{
    co_await prepare();
    if (!binding_.isSyncAllowedForCurrentSession()) {
        co_return std::nullopt;
    }
    std::optional<QString> token = co_await session_.refreshAccessToken();
    co_return token;
}

SessionBackedSyncPushContextProvider::SessionBackedSyncPushContextProvider(AuthSessionManager& session,
                                                                           LibrarySyncBindingController& binding,
                                                                           SyncDeviceIdProvider& deviceIds)
    : session_(session), binding_(binding), deviceIds_(deviceIds)
{
}

QCoro::Task<std::optional<SyncPushContext>> SessionBackedSyncPushContextProvider::getCurrentContext()
{
    co_await session_.restore();
    co_await binding_.restore();
    co_await binding_.ensureBoundToCurrentSessionIfNeeded();
    if (binding_.compatibilityForCurrentSession() != LibrarySyncCompatibility::matching) {
        co_return std::nullopt;
    }
    // An existing binding decides the account alone: if its id is blank, the session's account is
    // not used in its place and the result is none.
    const std::optional<QString> accountId = binding_.binding()
                                                 ? trimmedOrNone(binding_.binding()->accountId)
                                                 : trimmedOrNone(session_.accountId());
    std::optional<QString> deviceId = trimmedOrNone(session_.clientDeviceId());
    if (!deviceId && session_.hasRuntimeSession()) {
        // A restored session may lack its device object until a refresh brings one.
        co_await session_.getAccessToken();
        deviceId = trimmedOrNone(session_.clientDeviceId());
    }
    if (!deviceId) {
        // Last resort, when the session names no device even after the token request.
        const std::optional<QString> installationId = co_await deviceIds_.getDeviceId();
        deviceId = trimmedOrNone(installationId);
    }
    if (!accountId || !deviceId) {
        co_return std::nullopt;
    }
    // The device id is the fallback name. The keys are tried in order and the first hit wins: a
    // device with name "Desk" and deviceName "PC" is shown as "Desk".
    QString displayName = *deviceId;
    if (const std::optional<AuthRuntimeSession>& session = session_.currentSession()) {
        for (const char* key : {"displayName", "name", "deviceName", "clientDeviceId", "deviceId"}) {
            if (std::optional<QString> name = stringFromMap(session->device, key)) {
                displayName = *name;
                break;
            }
        }
    }
    std::optional<SyncPushContext> context = SyncPushContext{*accountId, *deviceId, displayName};
    co_return context;
}

}  // namespace corvane
