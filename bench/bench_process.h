// What a benchmark reads of its own process: a thread's CPU time and the
// resident memory. Links only Qt Core, so the start-up benchmark (a host
// replica that must not link the application) shares it.
#pragma once

#include <QtCore/QtGlobal>

#include <pthread.h>
#include <ctime>

namespace corvane::bench {

// The calling thread's CPU time in nanoseconds: the work it did, not the
// time it slept or waited for a worker.
qint64 threadCpuNs();

// One thread's CPU clock, readable from any thread: the UI thread's time is
// read where a render thread reports its frames.
class ThreadCpuClock {
public:
    // The clock of the calling thread.
    ThreadCpuClock();
    // Nanoseconds of CPU time; 0 once the thread is gone.
    qint64 ns() const;
    double ms() const { return double(ns()) / 1e6; }

private:
    clockid_t clock_{};
    bool valid_ = false;
};

// A "Vm…:" field of /proc/self/status in KiB ("VmRSS:", "VmHWM:"); -1 if unread.
qint64 statusKiB(const char* field);
// The process's resident memory in KiB.
inline qint64 rssKiB() { return statusKiB("VmRSS:"); }
// Lowers the peak resident size ("VmHWM:") to the current size (Linux 4.0+).
void resetPeak();

}  // namespace corvane::bench
