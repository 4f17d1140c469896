/*
 * Fires timers by jumping a manual clock from one due time to the next, so long waits cost a test
 * nothing. createTimer gives the timer to the caller and keeps a QPointer, which turns null when
 * the caller deletes it. start() fixes a due time from the clock, and advance() works through
 * those times.
 */
#include "support/fake_time.h"

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <limits>

namespace corvane::testing {

std::unique_ptr<AppTimer> FakeTimerFactory::createTimer(bool singleShot)
{
    auto timer = std::make_unique<FakeTimer>(*this, singleShot);
    timers_.emplace_back(timer.get());
    return timer;
}

void FakeTimer::start(qint64 intervalMs)
{
    intervalMs_ = std::max<qint64>(0, intervalMs);
    dueMicros_ = factory_.clock_.nowMicros() + intervalMs_ * 1000;
    active_ = true;
}

int FakeTimerFactory::activeTimerCount() const
{
    return static_cast<int>(std::count_if(timers_.begin(), timers_.end(),
                                          [](const auto& t) { return t && t->active_; }));
}

void FakeTimerFactory::advance(qint64 ms)
{
    const qint64 end = clock_.nowMicros() + ms * 1000;
    for (;;) {
        timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [](const auto& t) { return t.isNull(); }),
                      timers_.end());
        FakeTimer* next = nullptr;
        for (const auto& timer : timers_) {
            // The strict comparison lets the timer created first win when two are due together.
            if (timer->active_ && timer->dueMicros_ <= end && (!next || timer->dueMicros_ < next->dueMicros_)) {
                next = timer.data();
            }
        }
        if (next == nullptr) {
            break;
        }
        // A timer can be overdue if the clock was moved directly; max keeps time from running
        // backwards then.
        clock_.setMicros(std::max(clock_.nowMicros(), next->dueMicros_));
        if (next->singleShot_) {
            // Cleared before the signal, so a handler may start the timer again.
            next->active_ = false;
        } else {
            // Counted from the last due time: an interval of 300 fires at 300, 600 and 900 within
            // advance(1000). An interval of 0 steps by 1 ms, or the loop would not end.
            next->dueMicros_ += std::max<qint64>(1, next->intervalMs_) * 1000;
        }
        QPointer<FakeTimer> guard(next);
        emit next->timeout();
        // Let queued work started by the timeout run before the next timer.
        QCoreApplication::processEvents();
    }
    clock_.setMicros(end);
    QCoreApplication::processEvents();
}

}  // namespace corvane::testing
