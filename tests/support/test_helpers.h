// Small helpers shared by the tests.
#pragma once

#include <qcoro/qcorotask.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QString>

#include <functional>

namespace corvane::testing {

// Runs a coroutine to completion on a nested event loop and returns its value
// (or rethrows its exception).
template<typename T>
T await(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}

// Processes events until the condition holds or the time runs out; the
// result says which. For waiting on queued signals, never for timing.
inline bool processEventsUntil(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

}  // namespace corvane::testing
