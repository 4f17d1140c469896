/*
 * Runs the sync reset that an import leaves behind and tracks whether it is still pending.
 * schedule() queues one attempt per generation after a frame, and runFor() starts a sync unless
 * the stored marker shows the reset is done. The marker, not the run's result, decides completion.
 * If the attempt leaves it active, recheckAfterRun() looks again whenever syncing stops.
 */
#include "application/sync_orchestration/post_import_restore_reset_trigger.h"

#include "application/sync_orchestration/sync_activity_controller.h"
#include "core/utils/detached_task.h"
#include "infrastructure/backup/restore_reset_marker_store.h"

namespace corvane {

namespace {

// None or inactive: the import's reset is done. Unreadable: not known to be.
bool resetIsDone(LocalRestoreResetMarkerStore* store)
{
    const std::optional<RestoreResetMarker> marker = store->read();
    return !marker || !marker->isActive();
}

}  // namespace

PostImportRestoreResetTrigger::PostImportRestoreResetTrigger(Collaborators collaborators, int generation,
                                                             QObject* parent)
    : QObject(parent), c_(std::move(collaborators)), frames_(*c_.timers), generation_(generation)
{
    if (c_.activity) {
        connect(c_.activity, &SyncActivityController::syncingChanged, this, [this] {
            if (!c_.activity->isSyncing()) {
                recheckAfterRun();
            }
        });
    }
}

PostImportRestoreResetTrigger::~PostImportRestoreResetTrigger()
{
    dispose();
}

void PostImportRestoreResetTrigger::dispose()
{
    disposed_ = true;
    // Ends the tokens, so a queued frame callback or a run that resumes later returns without
    // touching members.
    guard_.end();
    if (c_.activity) {
        c_.activity->disconnect(this);
    }
}

void PostImportRestoreResetTrigger::schedule()
{
    // A generation of 0 or less has nothing to reset. Calling this repeatedly for generation 3
    // queues one attempt, and a failed attempt is not queued again.
    if (disposed_ || generation_ <= 0 || generation_ == scheduledGeneration_ || running_) {
        return;
    }
    scheduledGeneration_ = generation_;
    const int generation = generation_;
    frames_.scheduleAfterFrame([this, alive = guard_.token(), generation] {
        if (alive) {
            runDetached(runFor(generation), QStringLiteral("post-import restore reset"));
        }
    });
}

QCoro::Task<> PostImportRestoreResetTrigger::runFor(int generation)
{
    const LifetimeToken alive = guard_.token();
    running_ = true;
    bool completed = false;
    try {
        // Another run may have finished the reset before this frame, in which case no sync is
        // started.
        if (resetIsDone(c_.marker)) {
            completed = true;
        } else {
            const SyncOrchestratorRequest request{.trigger = SyncOrchestratorTrigger::postImportRestoreReset};
            co_await c_.run(request);
            if (!alive) {
                co_return;
            }
            completed = resetIsDone(c_.marker);
        }
    } catch (...) {
        // Best effort: the outcome reached the person through the resolution state.
        completed = false;
    }
    if (!alive) {
        co_return;
    }
    // Stays set while the run is awaited, so recheckAfterRun() leaves the marker to this method's
    // own check.
    running_ = false;
    if (completed) {
        complete(generation);
    }
}

void PostImportRestoreResetTrigger::complete(int generation)
{
    // Pending is compared before and after, so the signal goes out only on the change to done and
    // not on a repeated completion.
    const bool wasPending = isPending();
    completedGeneration_ = generation;
    if (wasPending && !isPending()) {
        emit pendingChanged(false);
    }
}

void PostImportRestoreResetTrigger::recheckAfterRun()
{
    // Another trigger's run may have finished the import's reset.
    if (disposed_ || running_ || !isPending()) {
        return;
    }
    try {
        if (resetIsDone(c_.marker)) {
            complete(generation_);
        }
    } catch (...) {
        // An unreadable marker keeps the generation pending.
    }
}

}  // namespace corvane
