/*
 * Queues callbacks and runs them in order as one batch, started by the host's frame signal or by a
 * zero-delay timer, whichever comes first.
 */
#include "core/utils/frame_scheduler.h"

#include "core/utils/app_logger.h"

#include <exception>

namespace corvane {

FrameScheduler::FrameScheduler(TimerFactory& timers, QObject* parent)
    : QObject(parent), fallback_(timers.createTimer(true))
{
    connect(fallback_.get(), &AppTimer::timeout, this, &FrameScheduler::runPending);
}

FrameScheduler::~FrameScheduler() = default;

void FrameScheduler::scheduleAfterFrame(std::function<void()> fn)
{
    pending_.push_back(std::move(fn));
    if (!fallback_->isActive()) {
        fallback_->start(0);
    }
}

void FrameScheduler::runPending()
{
    // If the frame signal came first, the timer would still fire for work already done.
    fallback_->stop();
    std::vector<std::function<void()>> batch;
    // Swapped out before the loop, so a callback that calls scheduleAfterFrame() adds to the next
    // batch and cannot invalidate this iteration.
    batch.swap(pending_);
    for (auto& fn : batch) {
        try {
            fn();
        } catch (...) {
            // Never let a callback's error leave the event loop's slot.
            AppLogger::instance().error(QStringLiteral("post-frame callback failed"), QStringLiteral("app"),
                                        AppLogValue::fromException(std::current_exception()));
        }
    }
    if (!pending_.empty()) {
        fallback_->start(0);
    }
}

}  // namespace corvane
