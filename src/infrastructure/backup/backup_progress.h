// Progress of a long backup or import, for the workspace's progress overlay:
// bytes done of bytes in total. Reports arrive on the main thread, however
// the work is spread, and stop once the operation has finished.
#pragma once

#include <QtCore/QtGlobal>

#include <atomic>
#include <functional>
#include <memory>

namespace corvane {

using BackupProgressCallback = std::function<void(qint64 done, qint64 total)>;

// Hands reports made on any thread to the callback on the main thread,
// dropping those too close to the previous one to matter (a 2 GB library
// would otherwise post thousands of events).
class BackupProgressRelay {
public:
    explicit BackupProgressRelay(BackupProgressCallback callback);

    void setTotal(qint64 total);
    qint64 total() const { return state_->total.load(); }
    // Sets the bytes done; reports when it moved far enough or reached the total.
    void report(qint64 done);
    void advance(qint64 bytes) { report(state_->done.load() + bytes); }
    // Called on the main thread when the operation ends: reports still
    // queued are dropped, so the callback never outlives its caller.
    void finish();

private:
    struct State {
        BackupProgressCallback callback;
        std::atomic<bool> active{true};
        std::atomic<qint64> total{0};
        std::atomic<qint64> done{0};
        std::atomic<qint64> lastReported{-1};
    };
    std::shared_ptr<State> state_;
};

}  // namespace corvane
