/*
 * Builds one installation in layers: a folder on disk, an AppScope that lasts as long as the
 * device, and a StorageScope that each open() replaces. Preferences and secrets therefore survive
 * a reopen, as they would a restart of the app. storage() opens on first use, and signIn and
 * deviceId go through it, so a test need not call open() itself.
 */
#include "support/sync_device.h"

#include "infrastructure/preferences/sync_device_id_provider.h"
#include "support/test_helpers.h"

#include <QtCore/QDir>

#include <stdexcept>

namespace corvane::testing {

SyncDevice::SyncDevice(const QString& folder, CloudPeer& peer, const Clock& clock, TimerFactory& timers,
                       AppLogger& logger)
    : SyncDevice(folder, SyncEndpointSettings{}, clock, timers, logger)
{
    // Read at each open: the peer may start listening after this.
    peer_ = &peer;
}

SyncDevice::SyncDevice(const QString& folder, const SyncEndpointSettings& endpoints, const Clock& clock,
                       TimerFactory& timers, AppLogger& logger)
    : folder_(folder), endpoints_(endpoints)
{
    // Makes folder_ as well, since the library lies inside it; a path that exists already counts
    // as success.
    if (!QDir().mkpath(libraryPath())) {
        throw std::runtime_error("Could not make the device's library folder.");
    }
    app_ = std::make_unique<AppScope>(QDir(folder_).filePath(QStringLiteral("preferences.json")));
    app_->setTimeSources(clock, timers);
    app_->setSecureValueStore(secrets_);
    app_->setLogger(logger);
}

SyncDevice::~SyncDevice()
{
    // The storage scope was built on *app_, so it goes first.
    storage_.reset();
}

QString SyncDevice::libraryPath() const
{
    return QDir(folder_).filePath(QStringLiteral("library"));
}

StorageScope& SyncDevice::open()
{
    // Without this the new scope would be built while the old one still had the same library open.
    storage_.reset();
    storage_ = std::make_unique<StorageScope>(*app_, AppStorageLayout(libraryPath()), generation_++, nullptr,
                                              peer_ ? peer_->endpointSettings() : endpoints_);
    return *storage_;
}

StorageScope& SyncDevice::storage()
{
    // A reference returned here is good until the next open(), which destroys the scope behind it.
    return storage_ ? *storage_ : open();
}

QString SyncDevice::deviceId()
{
    return await(storage().syncDeviceIdProvider().getDeviceId()).value_or(QString());
}

AuthRuntimeSession SyncDevice::signIn(const QString& email, const QString& password)
{
    // Without a peer_ in this process no account can be made here, and the login goes straight to
    // the endpoints.
    if (peer_ && !peer_->account(email)) {
        peer_->addVerifiedAccount(email, password);
    }
    return await(session().login(email, password));
}

}  // namespace corvane::testing
