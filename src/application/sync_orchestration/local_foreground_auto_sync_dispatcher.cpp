/*
 * Turns outbox changes and due retries into sync runs. The watched activity query feeds
 * handleActivityChanged(), which starts the debounce; that timer and the wake-up timer both lead
 * through flushNowIfNeeded() into runPasses(), shared by overlapping callers through pass_. After
 * a run, refreshWakeUp() reads the next retry time and scheduleWakeUp() arms the timer, pushed out
 * by the back-off if one holds. Work that arrives during a pass only sets needsAnotherPass_. Code
 * that resumes after an await checks its lifetime token before it touches members.
 */
#include "application/sync_orchestration/local_foreground_auto_sync_dispatcher.h"

#include "core/utils/clock.h"
#include "core/utils/detached_task.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/repositories/sync/pending_mutation_repository.h"

#include <algorithm>

namespace corvane {

namespace {

using Disposition = SyncOrchestratorResultDisposition;

// A due retry after one of these waits for the outbox to change: running
// again at once would only be blocked again.
bool holdsDueWakeUp(Disposition disposition)
{
    switch (disposition) {
    case Disposition::blockedNotConfigured:
    case Disposition::blockedLegal:
    case Disposition::needsSourceChoice:
    case Disposition::needsSyncRecovery:
    case Disposition::blockedAccountMismatch:
    case Disposition::blockedRestoreInProgress:
        return true;
    default:
        return false;
    }
}

// Decides whether a run ends the back-off or lengthens it. Promoting or pulling a whole library
// counts without a normal sync result; a failed run does not count, even if its normal sync did
// some work.
bool settledSomething(const SyncOrchestratorRunResult& result)
{
    if (result.disposition == Disposition::promotedLocalLibrary
        || result.disposition == Disposition::pulledCloudLibrary) {
        return true;
    }
    return result.disposition != Disposition::failed && result.normalSync
           && result.normalSync->didPerformUsefulSyncWork();
}

bool hasReady(SqlConnection& connection, qint64 now)
{
    // The last argument is a cutoff two minutes back: at now = 500,000 ms it is 380,000.
    return PendingMutationRepository::hasReadyForProcessing(
        connection, now, now - LocalForegroundAutoSyncDispatcher::staleProcessingWindowMs);
}

}  // namespace

LocalForegroundAutoSyncDispatcher::LocalForegroundAutoSyncDispatcher(Collaborators collaborators, QObject* parent)
    : QObject(parent), c_(std::move(collaborators))
{
    debounce_ = c_.timers->createTimer(true);
    connect(debounce_.get(), &AppTimer::timeout, this, [this] { startFlushDetached(); });
    activity_ = c_.outbox->watchPendingOutboxActivity();
    connect(activity_.get(), &WatchedQueryBase::changed, this, [this] { handleActivityChanged(); });
}

LocalForegroundAutoSyncDispatcher::~LocalForegroundAutoSyncDispatcher()
{
    dispose();
}

bool LocalForegroundAutoSyncDispatcher::isDebouncing() const
{
    return debounce_ && debounce_->isActive();
}

// With the length at 0, the next unproductive run starts again from 30 s. An armed timer is left
// alone here; the next refresh moves it.
void LocalForegroundAutoSyncDispatcher::resetBackOff()
{
    backOffMs_ = 0;
    backOffUntil_.reset();
}

void LocalForegroundAutoSyncDispatcher::handleActivityChanged()
{
    // The disposed check comes first because dispose() resets activity_, which the second half
    // dereferences.
    if (disposed_ || !activity_->hasValue()) {
        return;
    }
    const PendingOutboxActivitySignal& signal = activity_->value();
    // Compared before the stored values are overwritten below. Sequence 7 to 8 is a new edit and a
    // count of 5 to 3 is settled work; on the first signal a sequence number counts as new, while
    // settled needs an earlier count.
    const bool newLocalEdit =
        signal.highestLocalEnqueueSeq && (!lastEnqueueSeq_ || *signal.highestLocalEnqueueSeq > *lastEnqueueSeq_);
    // Rows leaving the outbox were settled, by any run ("Sync now" included).
    const bool settled = lastPendingCount_ && signal.pendingOutboxCount < *lastPendingCount_;
    lastEnqueueSeq_ = signal.highestLocalEnqueueSeq;
    lastPendingCount_ = signal.pendingOutboxCount;
    unblockedQueued_ = signal.unblockedQueuedCount;
    if (newLocalEdit || settled) {
        resetBackOff();
    }
    // The outbox has changed, so a due retry that was held back may fire again.
    suppressedDueWakeUpAt_.reset();
    runDetached(refreshWakeUp(false), QStringLiteral("auto_sync_wake_up"));
    if (signal.pendingOutboxCount <= 0 || signal.unblockedQueuedCount <= 0) {
        return;
    }
    // During the run itself the flag is enough: the loop in runPasses() reads it once the run and
    // the refresh are over.
    if (runInFlight_) {
        needsAnotherPass_ = true;
        return;
    }
    // The pass is outside the run, perhaps past its readiness read and about to end without
    // looking at the flag, so a flush is also chained to its end.
    if (pass_.isRunning()) {
        needsAnotherPass_ = true;
        scheduleFlushAfterInFlight();
        return;
    }
    // While backing off, rows that are merely still queued wait for the
    // back-off's wake-up; only a new edit starts the debounce.
    if (backOffUntil_ && *backOffUntil_ > c_.clock->nowMs()) {
        return;
    }
    // Restarting makes a burst count as one: changes at 0, 1 and 2 s flush at 5 s.
    debounce_->stop();
    debounce_->start(debounceMs);
}

void LocalForegroundAutoSyncDispatcher::startFlushDetached()
{
    runDetached(flushNowIfNeeded(), QStringLiteral("auto_sync_flush"));
}

QCoro::Task<> LocalForegroundAutoSyncDispatcher::flushNowIfNeeded()
{
    if (disposed_) {
        co_return;
    }
    debounce_->stop();
    // No second pass starts beside a running one. The caller asks for another round and waits for
    // the pass under way, which includes that round if the loop takes it up.
    if (pass_.isRunning() || runInFlight_) {
        needsAnotherPass_ = true;
        if (std::optional<QFuture<void>> running = pass_.current()) {
            co_await *running;
        }
        co_return;
    }
    QFuture<void> started = pass_.run([this] { return runPasses(); });
    co_await started;
}

void LocalForegroundAutoSyncDispatcher::scheduleFlushAfterInFlight()
{
    // One continuation per pass is enough, however many signals arrive. It is attached for success
    // and for failure alike, so a pass that throws still gets its follow-up.
    if (flushAfterPassScheduled_) {
        return;
    }
    std::optional<QFuture<void>> running = pass_.current();
    if (!running) {
        return;
    }
    flushAfterPassScheduled_ = true;
    const LifetimeToken alive = guard_.token();
    running->then(this, [this, alive] {
        if (!alive) {
            return;
        }
        flushAfterPassScheduled_ = false;
        if (needsAnotherPass_ && !disposed_) {
            startFlushDetached();
        }
    }).onFailed(this, [this, alive] {
        if (!alive) {
            return;
        }
        flushAfterPassScheduled_ = false;
        if (needsAnotherPass_ && !disposed_) {
            startFlushDetached();
        }
    });
}

QCoro::Task<> LocalForegroundAutoSyncDispatcher::runPasses()
{
    const LifetimeToken alive = guard_.token();
    AppDatabase* db = c_.database;
    try {
        do {
            // Cleared before the read, so an edit that arrives during the read or the run sets it
            // again and is not lost.
            needsAnotherPass_ = false;
            const qint64 now = c_.clock->nowMs();
            const auto readyQuery = [now](SqlConnection& connection) { return hasReady(connection, now); };
            const bool ready = co_await db->execute(readyQuery);
            if (!alive) {
                co_return;
            }
            // With nothing ready there is no run and the back-off stays as it is; only the timer
            // is brought up to date.
            if (!ready || disposed_) {
                co_await refreshWakeUp(false);
                co_return;
            }
            runInFlight_ = true;
            SyncOrchestratorRunResult result;
            // The error is kept until runInFlight_ is cleared and the back-off armed, since
            // co_await is not allowed inside a catch block. If the flag stayed set, later flushes
            // would only mark another pass and never start one.
            std::exception_ptr runError;
            try {
                const SyncOrchestratorRequest request{.trigger = SyncOrchestratorTrigger::foregroundAuto};
                result = co_await c_.run(request);
            } catch (...) {
                runError = std::current_exception();
            }
            if (!alive) {
                co_return;
            }
            runInFlight_ = false;
            if (runError) {
                backOffAfterRun_ = true;
                co_await refreshWakeUp(false);
                std::rethrow_exception(runError);
            }
            if (settledSomething(result)) {
                resetBackOff();
                backOffAfterRun_ = false;
            } else {
                backOffAfterRun_ = true;
            }
            // For a blocked result this holds a due retry instead of firing it at once, and the
            // unproductive run then starts no back-off.
            co_await refreshWakeUp(holdsDueWakeUp(result.disposition));
            if (!alive) {
                co_return;
            }
        } while (needsAnotherPass_ && !disposed_);
    } catch (...) {
        // Once the dispatcher is destroyed or disposed the error is dropped; otherwise it reaches
        // whoever awaits the pass.
        if (!alive || disposed_) {
            co_return;
        }
        throw;
    }
}

QCoro::Task<> LocalForegroundAutoSyncDispatcher::refreshWakeUp(bool suppressImmediateDueWakeUp)
{
    if (disposed_) {
        co_return;
    }
    const LifetimeToken alive = guard_.token();
    // Only the newest refresh may set the timer: if 5 starts while 4 is still reading, 4 drops its
    // result. The pending back-off flag is then left for 5 to use.
    const quint64 generation = ++refreshGeneration_;
    const qint64 now = c_.clock->nowMs();
    AppDatabase* db = c_.database;
    const auto wakeUpQuery = [now](SqlConnection& connection) {
        return PendingMutationRepository::earliestAutoSyncWakeUpAt(connection, now);
    };
    const std::optional<qint64> wakeUpAt = co_await db->execute(wakeUpQuery);
    if (!alive || disposed_ || generation != refreshGeneration_) {
        co_return;
    }
    scheduleWakeUp(wakeUpAt, now, suppressImmediateDueWakeUp);
}

void LocalForegroundAutoSyncDispatcher::scheduleWakeUp(std::optional<qint64> wakeUpAt, qint64 now, bool suppress)
{
    // An unproductive run with work still waiting backs off before the next
    // attempt, doubling each time the next attempt is unproductive too.
    if (std::exchange(backOffAfterRun_, false) && !suppress && (wakeUpAt || unblockedQueued_ > 0)) {
        backOffMs_ = backOffMs_ == 0 ? firstBackOffMs : std::min(backOffMs_ * 2, longestBackOffMs);
        backOffUntil_ = now + backOffMs_;
    }
    // The later time wins: a retry due in 5 s under a back-off of 30 s waits the 30 s.
    if (backOffUntil_ && *backOffUntil_ > now && !suppress) {
        // Rows that are only queued have no wake-up time of their own.
        wakeUpAt = std::max(wakeUpAt.value_or(*backOffUntil_), *backOffUntil_);
    }
    if (!wakeUpAt) {
        if (wakeUp_) {
            wakeUp_->stop();
        }
        scheduledWakeUpAt_.reset();
        suppressedDueWakeUpAt_.reset();
        return;
    }
    const bool due = *wakeUpAt <= now;
    // A future time is armed even when suppress is set. A due one fires at once, unless it is
    // being held now or was held before at this same time.
    if (!due || (!suppress && suppressedDueWakeUpAt_ != wakeUpAt)) {
        // The timer already stands at this time, so repeated refreshes leave it running.
        if (wakeUp_ && wakeUp_->isActive() && scheduledWakeUpAt_ == wakeUpAt) {
            return;
        }
        if (!due) {
            suppressedDueWakeUpAt_.reset();
        }
        if (!wakeUp_) {
            wakeUp_ = c_.timers->createTimer(true);
            connect(wakeUp_.get(), &AppTimer::timeout, this, [this] {
                scheduledWakeUpAt_.reset();
                if (!disposed_) {
                    startFlushDetached();
                }
            });
        }
        wakeUp_->stop();
        scheduledWakeUpAt_ = wakeUpAt;
        wakeUp_->start(due ? 0 : *wakeUpAt - now);
        return;
    }
    if (wakeUp_) {
        wakeUp_->stop();
    }
    scheduledWakeUpAt_.reset();
    // Remembered so that a later refresh finding the same due time stays quiet. An outbox change,
    // a future wake-up or an empty schedule forgets it.
    if (suppress) {
        suppressedDueWakeUpAt_ = wakeUpAt;
    }
}

// Can be called more than once, as the destructor calls it again. A run in flight is not
// cancelled; its pass ends at the next disposed_ check, and the raised generation makes a pending
// refresh drop its result.
void LocalForegroundAutoSyncDispatcher::dispose()
{
    if (disposed_) {
        return;
    }
    disposed_ = true;
    ++refreshGeneration_;
    if (debounce_) {
        debounce_->stop();
    }
    if (wakeUp_) {
        wakeUp_->stop();
    }
    scheduledWakeUpAt_.reset();
    suppressedDueWakeUpAt_.reset();
    activity_.reset();
}

}  // namespace corvane
