// Starts sync runs by itself: 3 s after local edits settle in the outbox, and
// when a scheduled retry falls due. One pass at a time; edits made during a
// pass fold into one more pass. After a run that failed, or that left due
// rows unsent without settling anything, it backs off (30 s doubling to
// 10 min) instead of retrying back to back against a refusing server; a new
// edit or rows settled by any run end the back-off.
#pragma once

#include "application/services/foreground_auto_sync_dispatcher.h"
#include "application/sync_orchestration/sync_orchestrator.h"
#include "core/utils/lifetime_guard.h"
#include "core/utils/single_flight.h"

#include <QtCore/QObject>

#include <functional>
#include <memory>
#include <optional>

namespace corvane {

class AppDatabase;
class AppTimer;
class Clock;
class PendingMutationRepository;
class TimerFactory;
struct PendingOutboxActivitySignal;
template<typename T>
class WatchedQuery;

class LocalForegroundAutoSyncDispatcher final : public QObject, public ForegroundAutoSyncDispatcher {
    Q_OBJECT
public:
    // Runs a sync and hands its result to the resolution state.
    using Runner = std::function<QCoro::Task<SyncOrchestratorRunResult>(SyncOrchestratorRequest)>;

    struct Collaborators {
        AppDatabase* database = nullptr;
        PendingMutationRepository* outbox = nullptr;
        const Clock* clock = nullptr;
        TimerFactory* timers = nullptr;
        Runner run;
    };

    static constexpr qint64 debounceMs = 3'000;
    static constexpr qint64 staleProcessingWindowMs = 120'000;
    static constexpr qint64 firstBackOffMs = 30'000;
    static constexpr qint64 longestBackOffMs = 600'000;

    explicit LocalForegroundAutoSyncDispatcher(Collaborators collaborators, QObject* parent = nullptr);
    ~LocalForegroundAutoSyncDispatcher() override;

    QCoro::Task<> flushNowIfNeeded() override;
    bool isEnabled() const override { return true; }
    void dispose() override;

    // For tests and diagnostics.
    bool isDebouncing() const;
    bool isIdle() const { return !pass_.isRunning(); }
    qint64 backOffMs() const { return backOffMs_; }

private:
    QCoro::Task<> runPasses();
    QCoro::Task<> refreshWakeUp(bool suppressImmediateDueWakeUp);
    void handleActivityChanged();
    void scheduleWakeUp(std::optional<qint64> wakeUpAt, qint64 now, bool suppress);
    void scheduleFlushAfterInFlight();
    void resetBackOff();
    void startFlushDetached();

    Collaborators c_;
    std::unique_ptr<WatchedQuery<PendingOutboxActivitySignal>> activity_;
    std::unique_ptr<AppTimer> debounce_;
    std::unique_ptr<AppTimer> wakeUp_;
    std::optional<qint64> scheduledWakeUpAt_;
    std::optional<qint64> suppressedDueWakeUpAt_;
    quint64 refreshGeneration_ = 0;
    bool disposed_ = false;
    bool runInFlight_ = false;
    bool needsAnotherPass_ = false;
    bool flushAfterPassScheduled_ = false;
    SingleFlight<void> pass_;
    // The back-off: its current length (0 when none) and until when it holds.
    qint64 backOffMs_ = 0;
    std::optional<qint64> backOffUntil_;
    // Set after a run that settled nothing; the next wake-up refresh arms the back-off.
    bool backOffAfterRun_ = false;
    std::optional<qint64> lastEnqueueSeq_;
    std::optional<qint64> lastPendingCount_;
    qint64 unblockedQueued_ = 0;
    LifetimeGuard guard_;
};

}  // namespace corvane
