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

namespace corvane::testing {

namespace detail {

// QCoro::waitFor never returns when the task throws, so the exception is
// caught inside the coroutine and rethrown by await.
template<typename T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
};

// The awaited value goes to a named local first: g++ 12 destroys a
// temporary holding a co_await result inside a braced initializer twice.
template<typename T>
QCoro::Task<Outcome<T>> captureResult(QCoro::Task<T> task)
{
    Outcome<T> outcome;
    try {
        T value = co_await std::move(task);
        outcome.value.emplace(std::move(value));
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

// A task cannot carry an exception_ptr as its value (the task's own state
// holds one), so it travels in a struct.
struct Completion {
    std::exception_ptr error;
};

inline QCoro::Task<Completion> captureCompletion(QCoro::Task<void> task)
{
    Completion completion;
    try {
        co_await std::move(task);
    } catch (...) {
        completion.error = std::current_exception();
    }
    co_return completion;
}

}  // namespace detail

// Runs a coroutine to completion on a nested event loop and returns its value
// (or rethrows its exception).
template<typename T>
T await(QCoro::Task<T>&& task)
{
    if constexpr (std::is_void_v<T>) {
        if (const detail::Completion completion = QCoro::waitFor(detail::captureCompletion(std::move(task)));
            completion.error) {
            std::rethrow_exception(completion.error);
        }
    } else {
        detail::Outcome<T> outcome = QCoro::waitFor(detail::captureResult(std::move(task)));
        if (outcome.error) {
            std::rethrow_exception(outcome.error);
        }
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
