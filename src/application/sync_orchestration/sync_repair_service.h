// The two repairs a sync run may call on: make the local library the
// cloud's copy (a restore reset from it) and replace the local library with
// the cloud's. Until the restore-reset protocol exists, the storage scope
// has no restore-reset service and its repair service refuses both, with
// the texts the finished one gives when it lacks what it needs.
#pragma once

#include "application/sync_orchestration/sync_credential_providers.h"

#include <QtCore/QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

namespace corvane {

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

// Refuses both repairs before touching anything.
class NotConfiguredSyncRepairService final : public SyncRepairService {
public:
    QCoro::Task<SyncRepairActionResult> useLocalLibraryAsCloud() override;
    QCoro::Task<SyncRepairActionResult> replaceLocalLibraryFromCloud() override;
};

}  // namespace corvane
