/*
 * Restarts a single-shot timer on each schedule() and runs the action from its timeout or from
 * flush().
 */
#include "core/utils/debounce_timer.h"

namespace corvane {

DebounceTimer::DebounceTimer(TimerFactory& timers, qint64 delayMs, std::function<void()> action)
    : timer_(timers.createTimer(true)), delayMs_(delayMs), action_(std::move(action))
{
    QObject::connect(timer_.get(), &AppTimer::timeout, timer_.get(), [this] { fire(); });
}

void DebounceTimer::schedule()
{
    timer_->start(delayMs_);
}

void DebounceTimer::cancel()
{
    timer_->stop();
}

void DebounceTimer::flush()
{
    if (timer_->isActive()) {
        // Stopped first, so the timer cannot run the action a second time and a schedule() made
        // inside the action stays pending.
        timer_->stop();
        fire();
    }
}

bool DebounceTimer::isPending() const
{
    return timer_->isActive();
}

void DebounceTimer::fire()
{
    if (action_) {
        action_();
    }
}

}  // namespace corvane
