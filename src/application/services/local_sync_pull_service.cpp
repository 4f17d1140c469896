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
#include <deque>
#include <exception>
#include <memory>

namespace corvane {

namespace {

// The whole pass, checked before each page is asked for; each request has
// the transport's own time-out besides.
constexpr qint64 kPassBudgetMs = 30'000;

// A slice, one worker job, applies changes until its time is spent
// (sliceBudget); the next one goes on where it stopped, across pages.
constexpr std::chrono::nanoseconds kSliceMinBudget = std::chrono::milliseconds(8);
constexpr std::chrono::nanoseconds kSliceMaxBudget = std::chrono::milliseconds(250);

// Before a slice, pages are asked for until this many pages' worth of changes
// wait, so that the slice can run across pages and the watched queries run
// again once per slice rather than once per page; the memory held stays a
// few pages.
constexpr qint64 kPagesAhead = 3;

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

// One received page: its changes sorted by commit and the server's position.
struct ReceivedPage {
    std::vector<SyncPullChange> changes;
    qint64 watermark = 0;
    // Whether its cursor (the position before it, its watermark) is stored.
    bool cursorStored = false;
};

// The pages received and not yet applied, in order. The pass adds pages
// only between jobs and each job touches it alone: the pass awaits a job
// before it reads the outcome or adds a page.
struct PendingPages {
    std::deque<ReceivedPage> pages;
    // The first change of the front page not yet taken.
    size_t next = 0;
    // When the last slice ended on the worker (steady clock): the time until
    // the next one starts is what the other work of the worker took.
    std::optional<std::chrono::steady_clock::time_point> lastSliceEnd;

    qint64 waiting() const
    {
        qint64 count = 0;
        for (const ReceivedPage& page : pages) {
            count += qint64(page.changes.size());
        }
        return count - qint64(next);
    }
};

// What a slice did: every change it counted committed with its cursor.
struct SliceOutcome {
    std::vector<SyncPullApplyDisposition> dispositions;
    qint64 applied = 0;
    LocalDeletePurgeResult purged;
    std::exception_ptr failure;
    // The change the failure belongs to, when applying it failed (not its cursor).
    std::optional<SyncPullChange> failedChange;
};

struct SliceJob {
    std::shared_ptr<PendingPages> pending;
    // Owned here: a job still queued when the service goes keeps using it.
    std::shared_ptr<IdGenerator> ids;
    const Clock* clock = nullptr;
    QString accountId;
    QString deviceId;
    std::optional<QString> deviceDisplayName;
    qint64 applied = 0;
};

void writeCursor(SqlConnection& c, const WriteContext& context, const QString& accountId, qint64 watermark,
                 qint64 applied)
{
    SqlTransaction transaction(c);
    SyncStateRepository::updateCursor(c, context, accountId, watermark, applied);
    transaction.commit();
}

// How long a slice may keep the worker: at least kSliceMinBudget, and
// four times the time since the previous slice ended (the watched queries
// its commits woke, other jobs, the way back through the UI thread), so
// that the re-runs of a large window's queries (the sidebar's order reads
// every task) take a fifth of the pass at most while they take under a
// quarter of kSliceMaxBudget, and a save or a view's read still waits
// behind one slice only.
std::chrono::nanoseconds sliceBudget(const PendingPages& pending, std::chrono::steady_clock::time_point start)
{
    if (!pending.lastSliceEnd) {
        return kSliceMinBudget;
    }
    const auto others = std::chrono::duration_cast<std::chrono::nanoseconds>(start - *pending.lastSliceEnd);
    return std::clamp<std::chrono::nanoseconds>(4 * others, kSliceMinBudget, kSliceMaxBudget);
}

// Applies the waiting changes in order, each in a transaction of its own
// followed by its cursor (a page's first change after the page's own
// cursor), until none wait or the slice's time runs out. Watched queries
// run again once after the whole job, not per change.
SliceOutcome applySlice(SqlConnection& c, const SliceJob& job)
{
    const auto start = std::chrono::steady_clock::now();
    PendingPages& pending = *job.pending;
    const std::chrono::nanoseconds budget = sliceBudget(pending, start);
    const WriteContext cursorContext{nullptr, job.clock};
    const SyncApplyContext applyContext{job.ids.get(), job.clock};
    SliceOutcome outcome;
    outcome.applied = job.applied;
    try {
        int taken = 0;
        while (!pending.pages.empty()) {
            ReceivedPage& page = pending.pages.front();
            if (pending.next >= page.changes.size()) {
                pending.pages.pop_front();
                pending.next = 0;
                continue;
            }
            if (taken > 0 && std::chrono::steady_clock::now() - start >= budget) {
                break;
            }
            if (!page.cursorStored) {
                writeCursor(c, cursorContext, job.accountId, page.watermark, outcome.applied);
                page.cursorStored = true;
            }
            SyncPullChange& change = page.changes[pending.next];
            ++pending.next;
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
        // A cursor's own write failed: a change before it stays applied and
        // is skipped as stale when the next pass brings it again.
        outcome.failure = std::current_exception();
    }
    pending.lastSliceEnd = std::chrono::steady_clock::now();
    return outcome;
}

QCoro::Task<SliceOutcome> postSlice(AppDatabase* db, SliceJob job)
{
    auto run = [job = std::move(job)](SqlConnection& c) { return applySlice(c, job); };
    return db->execute(std::move(run));
}

// The requests of a pass. Lives in the pass's frame; touched on the UI thread only.
struct PageFetch {
    SyncPullTransport* transport = nullptr;
    const Clock* clock = nullptr;
    qint64 stopwatchStart = 0;
    int pageLimit = 0;
    std::optional<QString> generation{};
    // The last commit of the last page received: what the next request asks after.
    qint64 position = 0;
    bool hasMore = true;
    // A request's failure, or a page that did not advance: the pass ends with
    // it once the pages received before it are applied, as if asked for one
    // by one.
    std::exception_ptr failure{};
    qint64 requestCount = 0;
    qint64 pageCount = 0;

    bool canAsk() const { return hasMore && !failure; }
};

// Asks for the page after the position and adds it to `into`: the waiting
// pages while no slice runs, else a list of its own that joins them once
// the slice is done (the slice reads the waiting pages on the worker).
QCoro::Task<> fetchNextPage(PageFetch* fetch, std::deque<ReceivedPage>* into, LifetimeToken alive)
{
    try {
        if (fetch->clock->nowMs() - fetch->stopwatchStart >= kPassBudgetMs) {
            throw HttpTimeoutError(QStringLiteral("sync pull pass timed out after ")
                                       + AppLogValue::durationText(std::chrono::milliseconds(kPassBudgetMs)),
                                   QUrl(), kPassBudgetMs);
        }
        ++fetch->requestCount;
        // Arguments are built before the await: g++ 12 mishandles temporaries inside co_await.
        SyncPullRequest request{.afterCommitId = fetch->position,
                                .limit = fetch->pageLimit,
                                .syncGenerationId = fetch->generation};
        SyncPullResponse response = co_await fetch->transport->pullChanges(std::move(request));
        if (!alive) {
            throw OperationCancelledError();
        }
        ++fetch->pageCount;
        // A page without changes ends the pass, whatever hasMore said.
        fetch->hasMore = response.hasMore && !response.changes.empty();
        if (response.changes.empty()) {
            co_return;
        }
        ReceivedPage page{.changes = std::move(response.changes), .watermark = response.nextCommitId};
        std::stable_sort(page.changes.begin(), page.changes.end(),
                         [](const SyncPullChange& a, const SyncPullChange& b) { return a.commitId < b.commitId; });
        // A page that brings nothing past the position would be asked for again forever.
        if (page.changes.back().commitId <= fetch->position) {
            throw SyncProtocolException(QStringLiteral("sync pull page did not advance: its last commit ")
                                            + QString::number(page.changes.back().commitId)
                                            + QStringLiteral(" is not after the stored position ")
                                            + QString::number(fetch->position) + QLatin1Char('.'),
                                        std::nullopt);
        }
        fetch->position = page.changes.back().commitId;
        into->push_back(std::move(page));
    } catch (...) {
        fetch->failure = std::current_exception();
    }
}

// Asks for pages, one after the other, until `wanted` changes arrived or
// there is nothing more to ask: run while a slice applies on the worker,
// so the requests' time overlaps the writes' instead of adding to it.
QCoro::Task<> fetchAhead(PageFetch* fetch, std::deque<ReceivedPage>* into, qint64 wanted, LifetimeToken alive)
{
    qint64 received = 0;
    while (fetch->canAsk() && received < wanted) {
        const size_t before = into->size();
        co_await fetchNextPage(fetch, into, alive);
        if (into->size() > before) {
            received += qint64(into->back().changes.size());
        }
    }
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
    qint64 mostChangesHeld = 0;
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

qint64 LocalSyncPullService::mostChangesHeld() const
{
    return d_->mostChangesHeld;
}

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
    PageFetch fetch{.transport = d->transport,
                    .clock = d->clock,
                    .stopwatchStart = d->clock->nowMs(),
                    .pageLimit = pageLimit,
                    .generation = stored->syncGenerationId,
                    .position = stored->lastAppliedCommitId.value_or(0)};
    qint64 applied = fetch.position;
    LocalSyncPullResult result;
    auto pending = std::make_shared<PendingPages>();
    const qint64 aheadChanges = kPagesAhead * qint64(std::max(pageLimit, 1));
    while (true) {
        // A slice starts with a few pages' worth waiting, so that it can run
        // across pages and the watched queries run again once per slice
        // rather than once per page.
        if (fetch.canAsk() && pending->waiting() < aheadChanges) {
            co_await fetchNextPage(&fetch, &pending->pages, alive);
            continue;
        }
        if (pending->waiting() == 0) {
            break;
        }
        // Read before the slice starts: from then on the worker takes from
        // the waiting pages until the pass awaits it.
        const qint64 waiting = pending->waiting();
        SliceJob job{.pending = pending,
                     .ids = d->ids,
                     .clock = d->clock,
                     .accountId = accountId,
                     .deviceId = deviceId,
                     .deviceDisplayName = deviceDisplayName,
                     .applied = applied};
        // The slice starts on the worker at once; meanwhile pages are asked
        // for until twice a slice's start waits, so that the next slice
        // finds enough without waiting for them. Counted with what still
        // waits: a slice that takes fewer than it was given (a busy worker
        // shortens it) must not let pages pile up for the whole pass.
        QCoro::Task<SliceOutcome> slice = postSlice(d->db, std::move(job));
        std::deque<ReceivedPage> arrived;
        co_await fetchAhead(&fetch, &arrived, std::max<qint64>(0, 2 * aheadChanges - waiting), alive);
        SliceOutcome outcome = co_await std::move(slice);
        qint64 held = waiting;
        for (const ReceivedPage& page : arrived) {
            held += qint64(page.changes.size());
        }
        d->mostChangesHeld = std::max(d->mostChangesHeld, held);
        for (ReceivedPage& page : arrived) {
            pending->pages.push_back(std::move(page));
        }
        if (alive && outcome.purged.hasAttachmentCleanup()) {
            co_await d->purge->cleanupAttachmentFiles(outcome.purged);
        }
        for (const SyncPullApplyDisposition disposition : outcome.dispositions) {
            ++result.changeCount;
            countDisposition(result, disposition);
        }
        applied = outcome.applied;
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
    ensureAlive();
    if (fetch.failure) {
        std::rethrow_exception(fetch.failure);
    }
    result.requestCount = fetch.requestCount;
    result.pageCount = fetch.pageCount;
    const qint64 position = applied;
    co_await d->state.updatePullSuccess(accountId, position, d->clock->nowMs());
    ensureAlive();
    if (stored->bootstrapState == SyncBootstrapState::initialSyncPending) {
        co_await d->state.updateBootstrapState(accountId);
    }
    result.lastAppliedCommitId = position;
    co_return result;
}

}  // namespace corvane
