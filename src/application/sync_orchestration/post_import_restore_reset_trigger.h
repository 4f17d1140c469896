// After a backup import the reloaded library carries an active restore-reset
// marker: this runs one sync after the workspace's first frame so the cloud
// is re-seeded from it, and keeps the start-up and resume syncs off until
// that reset is done. One attempt per reload; a reset that a later run
// finishes (a manual sync, the automatic one) completes it too, since the
// marker is read again after every run.
#pragma once

#include "application/sync_orchestration/sync_orchestrator.h"
#include "core/utils/frame_scheduler.h"
#include "core/utils/lifetime_guard.h"

#include <QtCore/QObject>

#include <functional>

namespace corvane {

class LocalRestoreResetMarkerStore;
class SyncActivityController;

class PostImportRestoreResetTrigger final : public QObject {
    Q_OBJECT
public:
    // Runs a sync and hands its result to the resolution state.
    using Runner = std::function<QCoro::Task<SyncOrchestratorRunResult>(SyncOrchestratorRequest)>;

    // All belong to the storage and app scopes and outlive the trigger.
    struct Collaborators {
        LocalRestoreResetMarkerStore* marker = nullptr;
        SyncActivityController* activity = nullptr;
        TimerFactory* timers = nullptr;
        Runner run{};
    };

    // `generation` is the shell's count of reloads after an import (0 at start).
    PostImportRestoreResetTrigger(Collaborators collaborators, int generation, QObject* parent = nullptr);
    ~PostImportRestoreResetTrigger() override;

    // While pending, the lifecycle bridge stays disabled.
    bool isPending() const { return generation_ >= 1 && generation_ != completedGeneration_; }
    bool isRunning() const { return running_; }
    // Schedules the run for this generation after the next frame (once).
    void schedule();
    void dispose();
    FrameScheduler& frames() { return frames_; }

signals:
    void pendingChanged(bool pending);

private:
    QCoro::Task<> runFor(int generation);
    void complete(int generation);
    void recheckAfterRun();

    Collaborators c_;
    FrameScheduler frames_;
    const int generation_;
    int scheduledGeneration_ = 0;
    int completedGeneration_ = 0;
    bool running_ = false;
    bool disposed_ = false;
    LifetimeGuard guard_;
};

}  // namespace corvane
