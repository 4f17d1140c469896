// Emptying the local library in place: every content row (and, for the
// account wipe, the sync bookkeeping and the local sign-in) goes in one
// transaction; no file on disk is touched and the storage scope is not
// reloaded.
#pragma once

#include "infrastructure/database/app_database.h"

#include <qcoro/qcorotask.h>

#include <functional>

namespace corvane {

// Rows deleted from each sync table, in the order they are deleted.
struct LocalSyncAccountDataWipeResult {
    qint64 pendingMutations = 0;
    qint64 syncStates = 0;
    qint64 entitySyncMetas = 0;
    qint64 librarySyncBindings = 0;
    qint64 attachmentLocalCaches = 0;
    qint64 attachmentTransferJobs = 0;
    qint64 conflictStagingEntries = 0;
    qint64 conflictForkJobs = 0;
    qint64 syncLocalCounters = 0;

    friend bool operator==(const LocalSyncAccountDataWipeResult&, const LocalSyncAccountDataWipeResult&) = default;
};

// What a wipe asks of the account side: drop the local session, forget the
// device id (the preference "sync_push.device_id"), and re-read the library
// binding afterwards. The storage scope connects these to the session
// manager, the device-id provider and the binding controller; an empty
// function is skipped.
struct LocalWipeAccountHooks {
    std::function<QCoro::Task<>()> clearLocalSession;
    std::function<QCoro::Task<>()> clearStoredDeviceId;
    std::function<QCoro::Task<>()> recheckLibraryBinding;
};

// Signs the account out on this device and deletes the sync tables' rows.
class LocalSyncAccountDataWipeService {
public:
    LocalSyncAccountDataWipeService(AppDatabase& database, LocalWipeAccountHooks hooks);
    QCoro::Task<LocalSyncAccountDataWipeResult> wipe();

private:
    AppDatabase& database_;
    LocalWipeAccountHooks hooks_;
};

class LocalWholeDatabaseWipeService {
public:
    LocalWholeDatabaseWipeService(AppDatabase& database, LocalWipeAccountHooks hooks);
    // Deletes every content row and puts the default project back. With
    // preserveAuthenticatedSession the sync rows go in the same transaction
    // and the session stays; without it the account wipe runs first.
    QCoro::Task<> wipe(bool preserveAuthenticatedSession = false);

private:
    AppDatabase& database_;
    LocalWipeAccountHooks hooks_;
};

// The steps, inside the caller's transaction.
LocalSyncAccountDataWipeResult deleteSyncRowsInCurrentTransaction(SqlConnection& connection);
void deleteContentRowsInCurrentTransaction(SqlConnection& connection, qint64 nowMs);

}  // namespace corvane
