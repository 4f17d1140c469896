// The only sources of a bearer token and of the account and device identity
// for the sync engine: both give nothing unless the library is bound to the
// signed-in account (an unbound library is bound on the first request).
#pragma once

#include "infrastructure/network/sync_access_token_provider.h"

#include <QtCore/QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace corvane {

class AuthSessionManager;
class LibrarySyncBindingController;
class SyncDeviceIdProvider;

// Who pushes: the bound account, this installation's device id and the
// name the server shows for the device.
struct SyncPushContext {
    QString accountId{};
    QString deviceId{};
    QString deviceDisplayName{};

    bool operator==(const SyncPushContext&) const = default;
};

class SyncPushContextProvider {
public:
    virtual ~SyncPushContextProvider() = default;
    // None means the step is skipped, never an error.
    virtual QCoro::Task<std::optional<SyncPushContext>> getCurrentContext() = 0;
};

// The collaborators belong to the same scope and outlive the providers.
class LibraryGuardedSyncAccessTokenProvider final : public SyncAccessTokenProvider {
public:
    LibraryGuardedSyncAccessTokenProvider(AuthSessionManager& session, LibrarySyncBindingController& binding);
    QCoro::Task<std::optional<QString>> getAccessToken() override;
    QCoro::Task<std::optional<QString>> refreshAccessToken() override;

private:
    QCoro::Task<> prepare();

    AuthSessionManager& session_;
    LibrarySyncBindingController& binding_;
};

class SessionBackedSyncPushContextProvider final : public SyncPushContextProvider {
public:
    SessionBackedSyncPushContextProvider(AuthSessionManager& session, LibrarySyncBindingController& binding,
                                         SyncDeviceIdProvider& deviceIds);
    QCoro::Task<std::optional<SyncPushContext>> getCurrentContext() override;

private:
    AuthSessionManager& session_;
    LibrarySyncBindingController& binding_;
    SyncDeviceIdProvider& deviceIds_;
};

}  // namespace corvane
