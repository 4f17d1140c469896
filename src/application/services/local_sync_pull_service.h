// Brings the changes other devices made on the server into the library: asks
// for the commit feed after the stored position page by page, applies each
// change in a transaction of its own and stores the position after every
// change, so an interrupted pass resumes where it stopped. The next pages are
// asked for while the worker runs what the last slice woke, and one worker
// job applies a slice of the received changes, across pages, so the watched
// queries over what they touch run again once per slice rather than once
// per change or page.
#pragma once

#include "application/services/local_delete_purge_service.h"
#include "core/utils/clock.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/repositories/sync/sync_pull_records.h"

#include <QtCore/QString>
#include <QtCore/QtGlobal>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace corvane {

// The counts of one pass.
struct LocalSyncPullResult {
    qint64 requestCount = 0;
    qint64 pageCount = 0;
    qint64 changeCount = 0;
    qint64 appliedCount = 0;
    qint64 stagedConflictCount = 0;
    qint64 skippedStaleCount = 0;
    qint64 skippedUnsupportedCount = 0;
    qint64 lastAppliedCommitId = 0;

    bool operator==(const LocalSyncPullResult&) const = default;
};

class LocalSyncPullService {
public:
    LocalSyncPullService(AppDatabase& db, LocalDeletePurgeService& purge, SyncPullTransport& transport,
                         const Clock& clock = Clock::system());
    ~LocalSyncPullService();
    LocalSyncPullService(const LocalSyncPullService&) = delete;
    LocalSyncPullService& operator=(const LocalSyncPullService&) = delete;

    // Raises SyncGenerationMismatchException when the account has no
    // generation here (nothing is requested), and what the transport or an
    // applied change raises; the stored position never passes a change
    // that was not applied.
    QCoro::Task<LocalSyncPullResult> pullChanges(QString accountId, int pageLimit, QString deviceId,
                                                 std::optional<QString> deviceDisplayName);
    // The most changes received and not yet applied at one time, over every
    // pass of this service: what a pass holds in memory is bounded by it,
    // however long the pass.
    qint64 mostChangesHeld() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace corvane
