// Hands memory the process freed back to the system. glibc returns memory
// only from the top of its heaps on its own: what is freed below it (a
// closed board's items, a task's long texts, a replaced library) stays
// resident, and over a long session the heaps creep up around the holes.
#pragma once

#include "core/utils/clock.h"

#include <functional>
#include <memory>

namespace corvane {

// Releases the free pages of every heap of the process (glibc); does
// nothing where the allocator returns memory by itself.
void returnFreedHeapMemory();
// The same on a pool thread: the walk over the heaps takes tens of
// milliseconds on a large session, a stall the UI thread need not have.
void returnFreedHeapMemoryInBackground();

// One trim a while after work freed memory: requests while one is waiting
// join it, so a busy session trims at most once per delay and an idle one
// never wakes for it.
class HeapTrimScheduler {
public:
    static constexpr qint64 delayMs = 5000;

    explicit HeapTrimScheduler(TimerFactory& timers,
                               std::function<void()> trim = &returnFreedHeapMemoryInBackground);
    HeapTrimScheduler(const HeapTrimScheduler&) = delete;
    HeapTrimScheduler& operator=(const HeapTrimScheduler&) = delete;

    void request();
    bool isPending() const { return timer_->isActive(); }

private:
    std::unique_ptr<AppTimer> timer_;
    std::function<void()> trim_;
};

}  // namespace corvane
