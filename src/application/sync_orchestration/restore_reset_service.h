// Re-seeds the server from this library while the restore-reset marker is
// active: start a restore, reset the local sync tables, send the baseline
// slice by slice (each built only when it is sent), complete, and follow the
// new generation. Its progress lives in the marker, so a run cut off at any
// step is finished by the next one.
#pragma once

#include "application/sync_orchestration/sync_repair_service.h"
#include "core/utils/lifetime_guard.h"

#include <QtCore/QStringList>

#include <functional>

namespace corvane {

class AppDatabase;
class Clock;
class IdGenerator;
class LocalRestoreResetMarkerStore;
class SyncRestoreResetClient;
class SyncStateBootstrapClient;

// Where a run has got to; crash tests stop the process there.
enum class RestoreResetStep {
    started,
    localReset,
    sliceSent,
    sliceRecorded,
    completed,
    stateWritten,
    markerCleared,
};

class LocalRestoreResetService final : public RestoreResetService {
public:
    static constexpr int kBaselineSliceSize = 100;

    // Everything given belongs to the storage scope and outlives the service.
    struct Collaborators {
        AppDatabase* database = nullptr;
        LocalRestoreResetMarkerStore* marker = nullptr;
        SyncStateBootstrapClient* state = nullptr;
        SyncRestoreResetClient* client = nullptr;
        IdGenerator* ids = nullptr;
        const Clock* clock = nullptr;
        // Deletes the attachment files of purged prompts, after the commit.
        std::function<QCoro::Task<>(QStringList)> deleteFiles{};
        std::function<void(RestoreResetStep)> afterStep{};
    };

    explicit LocalRestoreResetService(Collaborators collaborators);
    ~LocalRestoreResetService() override;

    QCoro::Task<RestoreResetRunResult> runIfNeeded(SyncPushContext context) override;

private:
    Collaborators c_;
    LifetimeGuard guard_;
};

}  // namespace corvane
