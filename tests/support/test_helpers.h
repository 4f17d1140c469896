// Small helpers shared by the tests.
#pragma once

#include <qcoro/qcorotask.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QString>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace corvane::testing {

namespace detail {

// The end of a task as a plain value: QCoro::waitFor never returns when the
// task throws, so the exception is carried out this way.
template<typename T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
};
struct NoValue {};

template<typename T>
QCoro::Task<Outcome<T>> capture(QCoro::Task<T> task)
{
    Outcome<T> outcome;
    try {
        outcome.value.emplace(co_await std::move(task));
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

inline QCoro::Task<Outcome<NoValue>> capture(QCoro::Task<> task)
{
    Outcome<NoValue> outcome;
    try {
        co_await std::move(task);
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

}  // namespace detail

// Runs a coroutine to completion on a nested event loop and returns its value
// (or rethrows its exception).
template<typename T>
T await(QCoro::Task<T>&& task)
{
    auto outcome = QCoro::waitFor(detail::capture(std::move(task)));
    if (outcome.error) {
        std::rethrow_exception(outcome.error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*outcome.value);
    }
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
