// The two repairs a sync run may call on: make the local library the
// cloud's copy (a restore reset from it) and replace the local library with
// the cloud's (a safety backup first, then a wipe and a full pull).
#pragma once

#include "application/sync_orchestration/sync_credential_providers.h"

#include <QtCore/QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

namespace corvane {

class AppDatabase;
class IdGenerator;
class LocalRestoreResetMarkerStore;
class StaleSyncGenerationReloadService;
class SyncStateBootstrapClient;

struct RestoreResetRunResult {
    bool didRun = false;
    // The generation the reset ended in; none when it did not run.
    std::optional<QString> syncGenerationId{};

    bool operator==(const RestoreResetRunResult&) const = default;
};

// Re-seeds the server from this library while a restore-reset marker is active.
class RestoreResetService {
public:
    virtual ~RestoreResetService() = default;
    virtual QCoro::Task<RestoreResetRunResult> runIfNeeded(SyncPushContext context) = 0;
};

struct SyncRepairActionResult {
    // Only after the local library became the cloud's copy.
    std::optional<RestoreResetRunResult> restoreReset{};
};

// A repair the scope cannot run (no restore-reset service, no cloud reload).
class SyncRepairNotConfiguredError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class SyncRepairService {
public:
    virtual ~SyncRepairService() = default;
    virtual QCoro::Task<SyncRepairActionResult> useLocalLibraryAsCloud() = 0;
    virtual QCoro::Task<SyncRepairActionResult> replaceLocalLibraryFromCloud() = 0;
};

class LocalSyncRepairService final : public SyncRepairService {
public:
    // All belong to the storage scope; the last three are absent when sync
    // (or, for the reload, the pull) is not configured.
    struct Collaborators {
        AppDatabase* database = nullptr;
        LocalRestoreResetMarkerStore* marker = nullptr;
        SyncPushContextProvider* context = nullptr;
        IdGenerator* ids = nullptr;
        RestoreResetService* restoreReset = nullptr;
        SyncStateBootstrapClient* state = nullptr;
        StaleSyncGenerationReloadService* reload = nullptr;
    };

    explicit LocalSyncRepairService(Collaborators collaborators) : c_(collaborators) {}

    // Writes a fresh marker with the library's counts and runs the reset.
    QCoro::Task<SyncRepairActionResult> useLocalLibraryAsCloud() override;
    // Reloads the cloud's active generation in place of this library.
    QCoro::Task<SyncRepairActionResult> replaceLocalLibraryFromCloud() override;

private:
    Collaborators c_;
};

}  // namespace corvane
