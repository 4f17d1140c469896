// Blocking work (large file copies, folder moves) run on Qt's thread pool so
// the UI thread keeps drawing; the caller co_awaits the result, and the job's
// exception is rethrown to it unchanged.
#pragma once

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QFuture>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace corvane {

// Lets go of a large value (tens of thousands of records take milliseconds to
// free) on a pool thread when the caller holds the last reference; otherwise
// just drops the caller's hold.
void releaseOnPool(std::shared_ptr<const void> value);

// fn must own everything it touches (values, app-lifetime objects): it may
// outlive the object that started it.
template<typename F>
auto runBackgroundJob(F fn) -> QCoro::Task<std::invoke_result_t<F>>
{
    using R = std::invoke_result_t<F>;
    auto error = std::make_shared<std::exception_ptr>();
    if constexpr (std::is_void_v<R>) {
        QFuture<void> future = QtConcurrent::run([fn = std::move(fn), error]() mutable {
            try {
                fn();
            } catch (...) {
                *error = std::current_exception();
            }
        });
        co_await future;
        if (*error) {
            std::rethrow_exception(*error);
        }
    } else {
        auto result = std::make_shared<std::optional<R>>();
        QFuture<void> future = QtConcurrent::run([fn = std::move(fn), error, result]() mutable {
            try {
                result->emplace(fn());
            } catch (...) {
                *error = std::current_exception();
            }
        });
        co_await future;
        if (*error) {
            std::rethrow_exception(*error);
        }
        co_return std::move(**result);
    }
}

}  // namespace corvane
