/*
 * Gives freed heap pages back through glibc, on the calling thread or a pool thread, and joins
 * delayed requests for it on a single-shot timer.
 */
#include "core/utils/heap_trim.h"

#include <QtCore/QThreadPool>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace corvane {

void returnFreedHeapMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void returnFreedHeapMemoryInBackground()
{
    QThreadPool::globalInstance()->start([] { returnFreedHeapMemory(); });
}

HeapTrimScheduler::HeapTrimScheduler(TimerFactory& timers, std::function<void()> trim)
    : timer_(timers.createTimer(true)), trim_(std::move(trim))
{
    QObject::connect(timer_.get(), &AppTimer::timeout, timer_.get(), [this] { trim_(); });
}

void HeapTrimScheduler::request()
{
    // A running timer is not restarted: requests at 0 s and 4 s give one trim at 5 s.
    if (!timer_->isActive()) {
        timer_->start(delayMs);
    }
}

}  // namespace corvane
