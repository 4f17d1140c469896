// One run of an asynchronous operation that any number of callers share:
// a caller that arrives while it runs joins it instead of starting another.
#pragma once

#include "core/utils/detached_task.h"

#include <QtCore/QFuture>
#include <QtCore/QPromise>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace corvane {

// The shared run is a QFuture fed by a QPromise, so every caller may await it
// (a QCoro::Task has exactly one awaiter). A failure reaches every caller.
template<typename T>
class SingleFlight {
public:
    using Start = std::function<QCoro::Task<T>()>;

    // Joins the running flight, or starts one with `start`.
    QFuture<T> run(const Start& start)
    {
        if (running_ && !running_->isFinished()) {
            return *running_;
        }
        auto promise = std::make_shared<QPromise<T>>();
        promise->start();
        running_ = promise->future();
        runDetached(drive(start(), promise), QStringLiteral("single_flight"));
        return *running_;
    }

    bool isRunning() const { return running_ && !running_->isFinished(); }

    // The running flight, if any.
    std::optional<QFuture<T>> current() const
    {
        if (isRunning()) {
            return running_;
        }
        return std::nullopt;
    }

private:
    static QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<QPromise<T>> promise)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
            } else {
                promise->addResult(co_await std::move(task));
            }
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    }

    std::optional<QFuture<T>> running_;
};

}  // namespace corvane
