// Replaces this library with the cloud's current generation: a safety
// backup of everything first, then a wipe that keeps the sign-in, a new
// binding to the account, and a full pull of that generation.
#pragma once

#include "application/sync_orchestration/sync_credential_providers.h"
#include "infrastructure/network/sync_protocol_errors.h"

#include <QtCore/QString>
#include <qcoro/qcorotask.h>

#include <functional>

namespace corvane {

class AppDatabase;
class Clock;
class LocalSafetyBackupService;


struct StaleSyncGenerationReloadResult {
    QString safetyBackupPath;
};

// Where a reload has got to; crash tests stop the process there.
enum class StaleSyncGenerationReloadStep { safetyBackup, wiped, rebound, statePrepared };

class StaleSyncGenerationReloadService {
public:
    static constexpr int kPullPageLimit = 200;

    // Given by the storage scope; all outlive the service.
    struct Actions {
        // Empties the library and keeps the signed-in session.
        std::function<QCoro::Task<>()> wipe{};
        // Binds the (now empty) library to the signed-in account.
        std::function<QCoro::Task<>()> rebind{};
        // A full pull of the context's account with that page limit.
        std::function<QCoro::Task<>(SyncPushContext, int)> pull{};
        std::function<void(StaleSyncGenerationReloadStep)> afterStep{};
    };

    StaleSyncGenerationReloadService(LocalSafetyBackupService& safetyBackup, AppDatabase& database,
                                     const Clock& clock, Actions actions);

    // Throws before anything changes when the mismatch names no generation.
    QCoro::Task<StaleSyncGenerationReloadResult> reloadCurrentGeneration(SyncPushContext context,
                                                                         QString currentGenerationId);
    QCoro::Task<StaleSyncGenerationReloadResult> reloadCurrentGeneration(SyncPushContext context,
                                                                         SyncGenerationMismatchException mismatch);

private:
    LocalSafetyBackupService* safetyBackup_;
    AppDatabase* database_;
    const Clock* clock_;
    Actions actions_;
};

}  // namespace corvane
