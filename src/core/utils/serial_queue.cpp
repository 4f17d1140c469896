/*
 * Runs queued jobs one at a time through a single detached coroutine. enqueue adds an entry and
 * starts drain unless one is active; drain then takes entries from the front until none is left.
 */
#include "core/utils/serial_queue.h"

#include "core/utils/detached_task.h"

#include <qcoro/qcorofuture.h>

#include <exception>

namespace corvane {

struct SerialQueue::State {
    struct Entry {
        Job job;
        std::shared_ptr<QPromise<void>> promise;
    };
    std::deque<Entry> pending;
    bool draining = false;
};

SerialQueue::SerialQueue() : state_(std::make_shared<State>()) {}

SerialQueue::~SerialQueue() = default;

QFuture<void> SerialQueue::enqueue(Job job)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    state_->pending.push_back({std::move(job), std::move(promise)});
    if (!state_->draining) {
        state_->draining = true;
        runDetached(drain(state_), QStringLiteral("serial_queue"));
    }
    return future;
}

bool SerialQueue::isIdle() const
{
    return !state_->draining && state_->pending.empty();
}

QCoro::Task<> SerialQueue::drain(std::shared_ptr<State> state)
{
    while (!state->pending.empty()) {
        // Taken off the deque before the job runs, since the job may queue more. The entry also
        // keeps the callable, with its captures, alive while its task is suspended.
        State::Entry entry = std::move(state->pending.front());
        state->pending.pop_front();
        try {
            co_await entry.job();
        } catch (...) {
            entry.promise->setException(std::current_exception());
        }
        // Needed after a failure too.
        entry.promise->finish();
    }
    state->draining = false;
}

}  // namespace corvane
