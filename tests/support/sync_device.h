// One installation of the app on a test's cloud peer: its own preferences
// (so its own sync device id), secret store and library folder, on the
// test's clock, timers and logger. Two of them are two computers sharing
// one account. open() again is the next start of that installation.
#pragma once

#include "app/app_scope.h"
#include "app/storage_scope.h"
#include "application/sync_orchestration/auth_session_manager.h"
#include "support/cloud_peer/cloud_peer.h"
#include "support/in_memory_secure_value_store.h"

#include <QtCore/QString>

#include <memory>

namespace corvane {
class AppLogger;
class Clock;
class TimerFactory;
}  // namespace corvane

namespace corvane::testing {

class SyncDevice {
public:
    // `folder` is made if missing and holds the preferences and the library.
    SyncDevice(const QString& folder, CloudPeer& peer, const Clock& clock, TimerFactory& timers, AppLogger& logger);
    // The same installation in a process of its own, against a peer running
    // in another one (its accounts must exist there already).
    SyncDevice(const QString& folder, const SyncEndpointSettings& endpoints, const Clock& clock, TimerFactory& timers,
               AppLogger& logger);
    ~SyncDevice();

    // A new storage scope on the same library (the previous one goes first).
    StorageScope& open();
    StorageScope& storage();
    AuthSessionManager& session() { return storage().authSessionManager(); }
    QString libraryPath() const;
    // The installation's sync device id ("device-" and a UUID).
    QString deviceId();
    // Signs in (making the account on the peer when it has none yet).
    AuthRuntimeSession signIn(const QString& email, const QString& password);

private:
    QString folder_;
    CloudPeer* peer_ = nullptr;
    SyncEndpointSettings endpoints_;
    InMemorySecureValueStore secrets_;
    std::unique_ptr<AppScope> app_;
    std::unique_ptr<StorageScope> storage_;
    int generation_ = 0;
};

}  // namespace corvane::testing
