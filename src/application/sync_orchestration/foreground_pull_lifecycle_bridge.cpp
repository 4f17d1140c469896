/*
 * Turns two events into detached sync runs: the frame after construction or re-enabling, and a
 * change of the application to resumed. Both end in trigger(), which hands a request to the
 * injected runner and does not wait for it. Once dispose() has run, neither event starts a run.
 */
#include "application/sync_orchestration/foreground_pull_lifecycle_bridge.h"

#include "application/services/app_lifecycle_events.h"
#include "core/utils/clock.h"
#include "core/utils/detached_task.h"

namespace corvane {

namespace {

// The result already reached the resolution state through the runner.
QCoro::Task<> runBestEffort(ForegroundPullLifecycleBridge::Runner run, SyncOrchestratorRequest request)
{
    // Runner and request are by-value parameters, so they live in the coroutine frame even if the
    // bridge goes first.
    co_await run(request);
}

}  // namespace

ForegroundPullLifecycleBridge::ForegroundPullLifecycleBridge(Collaborators collaborators, bool enabled,
                                                             QObject* parent)
    : QObject(parent), c_(std::move(collaborators)), frames_(*c_.timers), enabled_(enabled)
{
    // The signal source and the runner may be null, but timers and clock are dereferenced
    // unchecked.
    if (c_.lifecycle) {
        connect(c_.lifecycle, &AppLifecycleEvents::stateChanged, this,
                [this](AppLifecycleState state) { handleLifecycle(state); });
    }
    scheduleStartupRun();
}

ForegroundPullLifecycleBridge::~ForegroundPullLifecycleBridge()
{
    dispose();
}

void ForegroundPullLifecycleBridge::setEnabled(bool enabled)
{
    if (enabled_ == enabled) {
        return;
    }
    enabled_ = enabled;
    if (enabled_) {
        scheduleStartupRun();
    }
}

void ForegroundPullLifecycleBridge::dispose()
{
    disposed_ = true;
    guard_.end();
    if (c_.lifecycle) {
        disconnect(c_.lifecycle, nullptr, this, nullptr);
    }
}

void ForegroundPullLifecycleBridge::scheduleStartupRun()
{
    frames_.scheduleAfterFrame([this, alive = guard_.token()] {
        // Tested when the frame arrives, so disabling in between cancels the run.
        if (alive && !disposed_ && enabled_) {
            trigger(SyncOrchestratorTrigger::startup);
        }
    });
}

void ForegroundPullLifecycleBridge::handleLifecycle(AppLifecycleState state)
{
    if (state != AppLifecycleState::resumed || disposed_ || !enabled_) {
        return;
    }
    const qint64 now = c_.clock->nowMs();
    // After a run at 100000, a resume at 159999 is dropped and one at 160000 runs. A clock set
    // back to 90000 does not block.
    if (lastResumeRunAt_ && now - *lastResumeRunAt_ < resumeRunSpacingMs && now >= *lastResumeRunAt_) {
        return;
    }
    lastResumeRunAt_ = now;
    trigger(SyncOrchestratorTrigger::resume);
}

void ForegroundPullLifecycleBridge::trigger(SyncOrchestratorTrigger trigger)
{
    if (!c_.run) {
        return;
    }
    runDetached(runBestEffort(c_.run, SyncOrchestratorRequest{.trigger = trigger}),
                QStringLiteral("foreground_pull_lifecycle_bridge"));
}

}  // namespace corvane
