/*
 * Reads the kernel's CPU clocks and the process's own /proc files. Both CPU readers go through one
 * helper, which turns a failed clock read into 0; a failed memory read gives -1 instead, so that a
 * caller can tell it from a size.
 */
#include "bench_process.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QList>

#include <cstring>

namespace corvane::bench {

namespace {

qint64 nsOf(clockid_t clock)
{
    timespec t{};
    if (clock_gettime(clock, &t) != 0) {
        return 0;
    }
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

qint64 threadCpuNs()
{
    return nsOf(CLOCK_THREAD_CPUTIME_ID);
}

ThreadCpuClock::ThreadCpuClock() : valid_(pthread_getcpuclockid(pthread_self(), &clock_) == 0) {}

qint64 ThreadCpuClock::ns() const
{
    return valid_ ? nsOf(clock_) : 0;
}

qint64 statusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            // For "VmRSS:   1234 kB" the cut leaves the padded number and its unit; trimming and
            // splitting leave 1234.
            return line.mid(static_cast<qsizetype>(std::strlen(field))).trimmed().split(' ').first().toLongLong();
        }
    }
    return -1;
}

void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
}

}  // namespace corvane::bench
