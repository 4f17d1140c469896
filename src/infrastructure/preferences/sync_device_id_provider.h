// The installation's stable device id, which sign-in, registration and sync
// send to the server: "device-" and a random UUID, kept in the preference
// "sync_push.device_id" (never namespaced) until the account-data wipe or
// the new-install reset removes it.
#pragma once

#include <QtCore/QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace corvane {

class IdGenerator;
class PreferencesStore;

class SyncDeviceIdProvider {
public:
    virtual ~SyncDeviceIdProvider() = default;
    virtual QCoro::Task<std::optional<QString>> getDeviceId() = 0;
};

class SharedPreferencesSyncDeviceIdProvider final : public SyncDeviceIdProvider {
public:
    static constexpr const char* kPreferenceKey = "sync_push.device_id";

    // configuredDeviceId: a build-time override; blank means none, and a
    // configured id is never stored.
    SharedPreferencesSyncDeviceIdProvider(IdGenerator& ids, PreferencesStore& preferences,
                                          QString configuredDeviceId = {});

    // Resolved once and then answered from memory until cleared. A failed
    // write of a new id throws and leaves nothing remembered.
    QCoro::Task<std::optional<QString>> getDeviceId() override;
    // Forgets the id and removes the preference; the next request makes a new one.
    void clearStoredDeviceId();

private:
    QString resolve();

    IdGenerator* ids_;
    PreferencesStore* preferences_;
    QString configuredDeviceId_;
    std::optional<QString> resolved_;
};

}  // namespace corvane
