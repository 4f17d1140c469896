// Asynchronous jobs run one after another in the order they were queued; each
// caller gets a future of its own job.
#pragma once

#include <QtCore/QFuture>
#include <QtCore/QPromise>
#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <memory>

namespace corvane {

class SerialQueue {
public:
    using Job = std::function<QCoro::Task<>()>;

    SerialQueue();
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // Queues the job; it starts when every job queued before it has ended
    // (a failed job does not stop the queue: its failure goes to its future).
    QFuture<void> enqueue(Job job);

    bool isIdle() const;

private:
    struct State;
    static QCoro::Task<> drain(std::shared_ptr<State> state);
    // Shared with the draining coroutine, which may outlive the queue object.
    std::shared_ptr<State> state_;
};

}  // namespace corvane
