// Sends one batch of ready outbox rows to the cloud in a single request and
// settles every row from the server's per-row result, each settlement in a
// transaction of its own. Only one pass runs at a time: the sync run that
// calls it never overlaps itself.
#pragma once

#include "application/services/local_delete_purge_service.h"
#include "core/utils/clock.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/repositories/sync/sync_push_records.h"

#include <QtCore/QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace corvane {

class LocalSyncPushService {
public:
    LocalSyncPushService(AppDatabase& db, LocalDeletePurgeService& purge, SyncPushTransport& transport,
                         const Clock& clock = Clock::system());
    ~LocalSyncPushService();
    LocalSyncPushService(const LocalSyncPushService&) = delete;
    LocalSyncPushService& operator=(const LocalSyncPushService&) = delete;

    // One batch of at most 100 rows and one request. Raises
    // SyncGenerationMismatchException (no generation here, or the server's
    // mismatch), SyncLegalAcceptanceRequiredException,
    // SyncRestoreInProgressException and SyncClientUpdateRequiredException
    // unchanged; every other failure of the request is reported through the
    // counts with the rows rescheduled.
    QCoro::Task<LocalSyncPushResult> pushReadyMutations(QString accountId, QString deviceId,
                                                        std::optional<QString> deviceDisplayName,
                                                        bool ignoreRetryAfter);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace corvane
