/*
 * Counts down whole seconds by timer ticks after a single reading of the clock. start() replaces a
 * running countdown, and both the last tick and stop() clear the remaining time and drop the
 * timer.
 */
#include "presentation/screens/account/sync_account_cooldown.h"

namespace corvane {

SyncAccountCooldown::SyncAccountCooldown(const Clock& clock, TimerFactory& timers, QObject* parent)
    : QObject(parent), clock_(clock), timers_(timers)
{
}

SyncAccountCooldown::~SyncAccountCooldown() = default;

std::optional<int> SyncAccountCooldown::remainingSeconds(std::optional<qint64> endsAtMs, qint64 nowMs)
{
    if (!endsAtMs) {
        return std::nullopt;
    }
    const qint64 left = *endsAtMs - nowMs;
    if (left <= 0) {
        return std::nullopt;
    }
    // Rounding up keeps a wait from showing zero early: 1 ms left gives 1, 1000 ms gives 1 and
    // 1001 ms gives 2.
    return static_cast<int>((left + 999) / 1000);
}

void SyncAccountCooldown::dropTimer()
{
    // Deleted later: the timer may be the one whose tick runs now.
    if (timer_) {
        timer_->stop();
        timer_->disconnect(this);
        timer_.release()->deleteLater();
    }
}

void SyncAccountCooldown::start(std::optional<qint64> endsAtMs)
{
    dropTimer();
    const std::optional<int> remaining = remainingSeconds(endsAtMs, clock_.nowMs());
    // Compared before the overwrite, so a restart that leaves the same number emits nothing.
    const bool differs = remaining != remaining_;
    remaining_ = remaining;
    if (remaining_) {
        timer_ = timers_.createTimer(false);
        connect(timer_.get(), &AppTimer::timeout, this, &SyncAccountCooldown::tick);
        timer_->start(1000);
    }
    if (differs) {
        emit changed();
    }
}

void SyncAccountCooldown::stop()
{
    dropTimer();
    if (remaining_) {
        remaining_.reset();
        emit changed();
    }
}

void SyncAccountCooldown::tick()
{
    // At 1 the countdown ends through stop(), so zero is not shown.
    if (!remaining_ || *remaining_ - 1 <= 0) {
        stop();
        return;
    }
    remaining_ = *remaining_ - 1;
    emit changed();
}

}  // namespace corvane
