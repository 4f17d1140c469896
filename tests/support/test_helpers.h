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
QCoro::Task<std::optional<T>> captureResult(QCoro::Task<T> task, std::exception_ptr& error)
{
    try {
        co_return std::optional<T>(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
    co_return std::nullopt;
}

inline QCoro::Task<void> captureCompletion(QCoro::Task<void> task, std::exception_ptr& error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
}

}  // namespace detail

// Runs a coroutine to completion on a nested event loop and returns its value
// (or rethrows its exception).
template<typename T>
T await(QCoro::Task<T>&& task)
{
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor(detail::captureCompletion(std::move(task), error));
        if (error) {
            std::rethrow_exception(error);
        }
    } else {
        std::optional<T> result = QCoro::waitFor(detail::captureResult(std::move(task), error));
        if (error) {
            std::rethrow_exception(error);
        }
        return std::move(*result);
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
