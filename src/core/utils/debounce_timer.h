// A debounce on the injected timer factory: every schedule() restarts the
// delay, and the action runs once when the delay passes without another.
#pragma once

#include "core/utils/clock.h"

#include <QtCore/QObject>

#include <functional>
#include <memory>

namespace corvane {

class DebounceTimer {
public:
    DebounceTimer(TimerFactory& timers, qint64 delayMs, std::function<void()> action);
    DebounceTimer(const DebounceTimer&) = delete;
    DebounceTimer& operator=(const DebounceTimer&) = delete;

    void schedule();
    // Drops the pending run without running it.
    void cancel();
    // Runs a pending action now; nothing when none is pending.
    void flush();
    bool isPending() const;
    qint64 delayMs() const { return delayMs_; }

private:
    void fire();

    std::unique_ptr<AppTimer> timer_;
    qint64 delayMs_;
    std::function<void()> action_;
};

}  // namespace corvane
