// Runs a sync once after the workspace first shows and again whenever the
// application comes back to the foreground, while enabled (a backup import
// holds it off until the cloud was re-seeded). Nothing is shown: what a run
// asks of the user reaches them through the resolution state.
#pragma once

#include "application/sync_orchestration/sync_orchestrator.h"
#include "core/utils/frame_scheduler.h"
#include "core/utils/lifetime_guard.h"

#include <QtCore/QObject>

#include <functional>
#include <optional>

namespace corvane {

class AppLifecycleEvents;
class Clock;
enum class AppLifecycleState;

class ForegroundPullLifecycleBridge final : public QObject {
    Q_OBJECT
public:
    // Runs a sync and hands its result to the resolution state.
    using Runner = std::function<QCoro::Task<SyncOrchestratorRunResult>(SyncOrchestratorRequest)>;

    struct Collaborators {
        AppLifecycleEvents* lifecycle = nullptr;
        const Clock* clock = nullptr;
        TimerFactory* timers = nullptr;
        Runner run;
    };

    // A desktop reports "active" at every focus switch back to the window:
    // at most one resume run starts in this span.
    static constexpr qint64 resumeRunSpacingMs = 60'000;

    ForegroundPullLifecycleBridge(Collaborators collaborators, bool enabled, QObject* parent = nullptr);
    ~ForegroundPullLifecycleBridge() override;

    bool isEnabled() const { return enabled_; }
    // Enabling after having been disabled schedules the start-up run again.
    void setEnabled(bool enabled);
    // Torn down with the workspace: no run starts and no result is applied after this.
    void dispose();

    FrameScheduler& frames() { return frames_; }

private:
    void scheduleStartupRun();
    void handleLifecycle(AppLifecycleState state);
    void trigger(SyncOrchestratorTrigger trigger);

    Collaborators c_;
    FrameScheduler frames_;
    bool enabled_;
    bool disposed_ = false;
    std::optional<qint64> lastResumeRunAt_;
    LifetimeGuard guard_;
};

}  // namespace corvane
