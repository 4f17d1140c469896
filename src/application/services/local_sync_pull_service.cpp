#include "application/services/local_sync_pull_service.h"

#include "application/services/canonical_sync_snapshot_applier.h"
#include "core/utils/app_log_models.h"
#include "core/utils/app_logger.h"
#include "core/utils/cancellation.h"
#include "core/utils/id_generator.h"
#include "core/utils/lifetime_guard.h"
#include "infrastructure/database/sql_statement.h"
#include "infrastructure/network/json_http_client.h"
#include "infrastructure/network/sync_protocol_errors.h"
#include "infrastructure/repositories/sync/sync_state_repository.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>

namespace corvane {

namespace {

// The whole pass, checked before each page is asked for; each request has
// the transport's own time-out besides.
constexpr qint64 kPassBudgetMs = 30'000;

// A slice, one worker job, applies at most this many changes (a page of
// the sync runs), and stops earlier once its time is spent (sliceBudget).
constexpr int kSliceMaxChanges = 200;
constexpr std::chrono::nanoseconds kSliceMinBudget = std::chrono::milliseconds(8);
constexpr std::chrono::nanoseconds kSliceMaxBudget = std::chrono::milliseconds(100);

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

// One page's changes, sorted by commit, handed to the worker a slice at a
// time. Only the job that holds it touches it: the pass awaits each job
// before it reads the outcome.
struct PageChanges {
    std::vector<SyncPullChange> changes;
    qint64 watermark = 0;
    // When the last slice ended on the worker (steady clock): the time until
    // the next one starts is what the other work of the worker took.
    std::optional<std::chrono::steady_clock::time_point> lastSliceEnd;
};

// What a slice did: every change before `next` committed with its cursor.
struct SliceOutcome {
    std::vector<SyncPullApplyDisposition> dispositions;
    qint64 applied = 0;
    size_t next = 0;
    LocalDeletePurgeResult purged;
    std::exception_ptr failure;
    // The change the failure belongs to, when applying it failed (not its cursor).
    std::optional<SyncPullChange> failedChange;
};

struct SliceJob {
    std::shared_ptr<PageChanges> page;
    // Owned here: a job still queued when the service goes keeps using it.
    std::shared_ptr<IdGenerator> ids;
    const Clock* clock = nullptr;
    QString accountId;
    QString deviceId;
    std::optional<QString> deviceDisplayName;
    size_t first = 0;
    qint64 applied = 0;
    // The page's first slice stores the cursor before applying anything.
    bool storePageCursor = false;
};

void writeCursor(SqlConnection& c, const WriteContext& context, const QString& accountId, qint64 watermark,
                 qint64 applied)
{
    SqlTransaction transaction(c);
    SyncStateRepository::updateCursor(c, context, accountId, watermark, applied);
    transaction.commit();
}

// How long a slice may keep the worker: at least kSliceMinBudget, and
// twice the time since the previous slice ended (the watched queries its
// commits woke, other jobs, the way back through the UI thread), so that
// the re-runs of a large window's queries take a third of the pass at most,
// while a save or a view's read still waits behind one slice only.
std::chrono::nanoseconds sliceBudget(const PageChanges& page, std::chrono::steady_clock::time_point start)
{
    if (!page.lastSliceEnd) {
        return kSliceMinBudget;
    }
    const auto others = std::chrono::duration_cast<std::chrono::nanoseconds>(start - *page.lastSliceEnd);
    return std::clamp<std::chrono::nanoseconds>(2 * others, kSliceMinBudget, kSliceMaxBudget);
}

// Applies the page's changes from `first` on, each in a transaction of its
// own followed by its cursor, until the slice's size or time runs out.
// Watched queries run again once after the whole job, not per change.
SliceOutcome applySlice(SqlConnection& c, const SliceJob& job)
{
    const auto start = std::chrono::steady_clock::now();
    PageChanges& page = *job.page;
    const std::chrono::nanoseconds budget = sliceBudget(page, start);
    const WriteContext cursorContext{nullptr, job.clock};
    const SyncApplyContext applyContext{job.ids.get(), job.clock};
    SliceOutcome outcome;
    outcome.applied = job.applied;
    outcome.next = job.first;
    try {
        if (job.storePageCursor) {
            writeCursor(c, cursorContext, job.accountId, page.watermark, job.applied);
        }
        int taken = 0;
        while (outcome.next < page.changes.size()) {
            if (taken > 0 && (taken >= kSliceMaxChanges || std::chrono::steady_clock::now() - start >= budget)) {
                break;
            }
            SyncPullChange& change = page.changes[outcome.next];
            ++outcome.next;
            // Already applied (a commit at or below the position, or repeated in the page).
            if (change.commitId <= outcome.applied) {
                continue;
            }
            ++taken;
            const qint64 commitId = change.commitId;
            SyncApplyRequest request{.accountId = job.accountId,
                                     .change = std::move(change),
                                     .deviceId = job.deviceId,
                                     .deviceDisplayName = job.deviceDisplayName};
            LocalDeletePurgeResult purged;
            SyncPullApplyResult result;
            try {
                SqlTransaction transaction(c);
                result = CanonicalSyncSnapshotApplier::applyChangeInCurrentTransaction(
                    c, applyContext, request, [&purged](const LocalDeletePurgeResult& one) {
                        purged = purged.merge(one);
                    });
                transaction.commit();
            } catch (...) {
                outcome.failure = std::current_exception();
                outcome.failedChange = std::move(request.change);
                break;
            }
            // Files go only once their rows' removal committed.
            outcome.purged = outcome.purged.merge(purged);
            writeCursor(c, cursorContext, job.accountId, page.watermark, commitId);
            outcome.applied = commitId;
            outcome.dispositions.push_back(result.disposition);
        }
    } catch (...) {
        // The cursor's own write failed: its change stays applied and is
        // skipped as stale when the next pass brings it again.
        outcome.failure = std::current_exception();
    }
    page.lastSliceEnd = std::chrono::steady_clock::now();
    return outcome;
}

QCoro::Task<SliceOutcome> postSlice(AppDatabase* db, SliceJob job)
{
    auto run = [job = std::move(job)](SqlConnection& c) { return applySlice(c, job); };
    return db->execute(std::move(run));
}

}  // namespace

struct LocalSyncPullService::Impl {
    Impl(AppDatabase& db, LocalDeletePurgeService& purge, SyncPullTransport& transport, const Clock& clock)
        : db(&db), purge(&purge), transport(&transport), clock(&clock), state(db, clock)
    {
    }

    AppDatabase* db;
    LocalDeletePurgeService* purge;
    SyncPullTransport* transport;
    const Clock* clock;
    // Conflict copies made while applying take their ids from here.
    std::shared_ptr<IdGenerator> ids = std::make_shared<IdGenerator>();
    SyncStateRepository state;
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
        SyncPullResponse response = co_await d->transport->pullChanges(std::move(request));
        ensureAlive();
        ++result.pageCount;
        hasMore = response.hasMore;
        if (response.changes.empty()) {
            break;
        }
        auto page = std::make_shared<PageChanges>();
        page->changes = std::move(response.changes);
        page->watermark = response.nextCommitId;
        std::stable_sort(page->changes.begin(), page->changes.end(),
                         [](const SyncPullChange& a, const SyncPullChange& b) { return a.commitId < b.commitId; });
        // A page that brings nothing past the position would be asked for again forever.
        if (page->changes.back().commitId <= position) {
            throw SyncProtocolException(QStringLiteral("sync pull page did not advance: its last commit ")
                                            + QString::number(page->changes.back().commitId)
                                            + QStringLiteral(" is not after the stored position ")
                                            + QString::number(position) + QLatin1Char('.'),
                                        std::nullopt);
        }
        qint64 applied = position;
        size_t next = 0;
        bool storePageCursor = true;
        while (storePageCursor || next < page->changes.size()) {
            SliceJob job{.page = page,
                         .ids = d->ids,
                         .clock = d->clock,
                         .accountId = accountId,
                         .deviceId = deviceId,
                         .deviceDisplayName = deviceDisplayName,
                         .first = next,
                         .applied = applied,
                         .storePageCursor = storePageCursor};
            SliceOutcome outcome = co_await postSlice(d->db, std::move(job));
            if (alive && outcome.purged.hasAttachmentCleanup()) {
                co_await d->purge->cleanupAttachmentFiles(outcome.purged);
            }
            for (const SyncPullApplyDisposition disposition : outcome.dispositions) {
                ++result.changeCount;
                countDisposition(result, disposition);
            }
            applied = outcome.applied;
            next = outcome.next;
            storePageCursor = false;
            if (outcome.failure) {
                if (outcome.failedChange) {
                    const SyncPullChange& change = *outcome.failedChange;
                    try {
                        std::rethrow_exception(outcome.failure);
                    } catch (const std::exception& error) {
                        AppLogger::instance().warning(QStringLiteral("sync pull change could not be applied"),
                                                      QStringLiteral("sync"),
                                                      {{QStringLiteral("entityType"), change.entityTypeName},
                                                       {QStringLiteral("entityId"), change.entityId},
                                                       {QStringLiteral("commitId"), change.commitId}},
                                                      AppLogValue::fromException(error));
                    } catch (...) {
                    }
                }
                std::rethrow_exception(outcome.failure);
            }
            ensureAlive();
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
