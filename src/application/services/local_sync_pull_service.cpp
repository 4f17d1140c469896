#include "application/services/local_sync_pull_service.h"

#include "application/services/canonical_sync_snapshot_applier.h"
#include "core/utils/app_log_models.h"
#include "core/utils/app_logger.h"
#include "core/utils/cancellation.h"
#include "core/utils/id_generator.h"
#include "core/utils/lifetime_guard.h"
#include "infrastructure/network/json_http_client.h"
#include "infrastructure/network/sync_protocol_errors.h"
#include "infrastructure/repositories/sync/sync_state_repository.h"

#include <algorithm>
#include <chrono>

namespace corvane {

namespace {

// The whole pass, checked before each page is asked for; each request has
// the transport's own time-out besides.
constexpr qint64 kPassBudgetMs = 30'000;

void countDisposition(LocalSyncPullResult& result, SyncPullApplyDisposition disposition)
{
    switch (disposition) {
    case SyncPullApplyDisposition::applied:
        ++result.appliedCount;
        break;
    case SyncPullApplyDisposition::stagedConflict:
        ++result.stagedConflictCount;
        break;
    case SyncPullApplyDisposition::skippedStale:
        ++result.skippedStaleCount;
        break;
    case SyncPullApplyDisposition::skippedUnsupported:
        ++result.skippedUnsupportedCount;
        break;
    }
}

}  // namespace

struct LocalSyncPullService::Impl {
    Impl(AppDatabase& db, LocalDeletePurgeService& purge, SyncPullTransport& transport, const Clock& clock)
        : transport(&transport), clock(&clock), state(db, clock), applier(db, purge, ids, clock)
    {
    }

    SyncPullTransport* transport;
    const Clock* clock;
    IdGenerator ids;
    SyncStateRepository state;
    CanonicalSyncSnapshotApplier applier;
    // Declared last: ends before the members a pass in flight would touch.
    LifetimeGuard guard;
};

LocalSyncPullService::LocalSyncPullService(AppDatabase& db, LocalDeletePurgeService& purge,
                                           SyncPullTransport& transport, const Clock& clock)
    : d_(std::make_unique<Impl>(db, purge, transport, clock))
{
}

LocalSyncPullService::~LocalSyncPullService() = default;

QCoro::Task<LocalSyncPullResult> LocalSyncPullService::pullChanges(QString accountId, int pageLimit,
                                                                   QString deviceId,
                                                                   std::optional<QString> deviceDisplayName)
{
    // A service torn down with its scope ends the pass at its next step.
    Impl* d = d_.get();
    const LifetimeToken alive = d->guard.token();
    const auto ensureAlive = [&alive] {
        if (!alive) {
            throw OperationCancelledError();
        }
    };
    const std::optional<SyncState> stored = co_await d->state.getByAccountId(accountId);
    ensureAlive();
    if (!stored || !stored->syncGenerationId || stored->syncGenerationId->trimmed().isEmpty()) {
        throw SyncGenerationMismatchException(
            {.currentGenerationId = QString(), .requiredAction = QStringLiteral("sync_generation_required")});
    }
    const std::optional<QString> generation = stored->syncGenerationId;
    qint64 position = stored->lastAppliedCommitId.value_or(0);
    LocalSyncPullResult result;
    const qint64 stopwatchStart = d->clock->nowMs();
    bool hasMore = true;
    while (hasMore) {
        if (d->clock->nowMs() - stopwatchStart >= kPassBudgetMs) {
            throw HttpTimeoutError(QStringLiteral("sync pull pass timed out after ")
                                       + AppLogValue::durationText(std::chrono::milliseconds(kPassBudgetMs)),
                                   QUrl(), kPassBudgetMs);
        }
        ++result.requestCount;
        // Arguments are built before the await: g++ 12 mishandles temporaries inside co_await.
        SyncPullRequest request{.afterCommitId = position, .limit = pageLimit, .syncGenerationId = generation};
        SyncPullResponse page = co_await d->transport->pullChanges(std::move(request));
        ensureAlive();
        ++result.pageCount;
        hasMore = page.hasMore;
        if (page.changes.empty()) {
            break;
        }
        std::vector<SyncPullChange> changes = std::move(page.changes);
        std::stable_sort(changes.begin(), changes.end(),
                         [](const SyncPullChange& a, const SyncPullChange& b) { return a.commitId < b.commitId; });
        // A page that brings nothing past the position would be asked for again forever.
        if (changes.back().commitId <= position) {
            throw SyncProtocolException(QStringLiteral("sync pull page did not advance: its last commit ")
                                            + QString::number(changes.back().commitId)
                                            + QStringLiteral(" is not after the stored position ")
                                            + QString::number(position) + QLatin1Char('.'),
                                        std::nullopt);
        }
        co_await d->state.updateCursor(accountId, page.nextCommitId, position);
        ensureAlive();
        qint64 applied = position;
        for (SyncPullChange& change : changes) {
            // Already applied (a commit at or below the position, or repeated in the page).
            if (change.commitId <= applied) {
                continue;
            }
            const qint64 commitId = change.commitId;
            const QString entityType = change.entityTypeName;
            const QString entityId = change.entityId;
            SyncPullApplyResult outcome;
            SyncApplyRequest apply{.accountId = accountId,
                                   .change = std::move(change),
                                   .deviceId = deviceId,
                                   .deviceDisplayName = deviceDisplayName};
            try {
                outcome = co_await d->applier.applyChange(std::move(apply));
            } catch (const std::exception& error) {
                AppLogger::instance().warning(QStringLiteral("sync pull change could not be applied"),
                                              QStringLiteral("sync"),
                                              {{QStringLiteral("entityType"), entityType},
                                               {QStringLiteral("entityId"), entityId},
                                               {QStringLiteral("commitId"), commitId}},
                                              AppLogValue::fromException(error));
                throw;
            }
            ensureAlive();
            applied = commitId;
            co_await d->state.updateCursor(accountId, page.nextCommitId, applied);
            ensureAlive();
            ++result.changeCount;
            countDisposition(result, outcome.disposition);
        }
        position = applied;
    }
    co_await d->state.updatePullSuccess(accountId, position, d->clock->nowMs());
    ensureAlive();
    if (stored->bootstrapState == SyncBootstrapState::initialSyncPending) {
        co_await d->state.updateBootstrapState(accountId);
    }
    result.lastAppliedCommitId = position;
    co_return result;
}

}  // namespace corvane
