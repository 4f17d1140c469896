/*
 * Thins out byte counts coming from worker threads and delivers the rest on the application's
 * thread. A run goes setTotal, then report or advance, then finish. Nothing here sets the active
 * flag again, so a finished relay stays silent even after another setTotal.
 */
#include "infrastructure/backup/backup_progress.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

namespace corvane {

namespace {
// A report at least every 1/200 of the total (or 4 MiB, whichever is smaller).
constexpr qint64 kMinimumStep = 4 * 1024 * 1024;
}  // namespace

BackupProgressRelay::BackupProgressRelay(BackupProgressCallback callback) : state_(std::make_shared<State>())
{
    state_->callback = std::move(callback);
}

void BackupProgressRelay::setTotal(qint64 total)
{
    state_->total = total;
    state_->done = 0;
    // With -1 the report below skips the step test, so the new run shows zero at once.
    state_->lastReported = -1;
    report(0);
}

void BackupProgressRelay::finish()
{
    state_->active = false;
}

void BackupProgressRelay::report(qint64 done)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!state_->callback || !state_->active || application == nullptr) {
        return;
    }
    const qint64 total = state_->total.load();
    state_->done = done;
    // A total of 2,000,000 gives a step of 10,000; a total of 100 gives 0, raised to 1. From 800
    // MiB upwards the 4 MiB cap applies.
    const qint64 step = qMax<qint64>(1, qMin(kMinimumStep, total / 200));
    const qint64 last = state_->lastReported.load();
    if (last >= 0 && done != total && done - last < step) {
        return;
    }
    state_->lastReported = done;
    if (QThread::currentThread() == application->thread()) {
        state_->callback(done, total);
        return;
    }
    // The queued call owns a share of the state, so it stays valid if the relay is destroyed
    // first.
    std::shared_ptr<State> state = state_;
    QMetaObject::invokeMethod(
        application,
        [state, done, total] {
            if (state->active) {
                state->callback(done, total);
            }
        },
        Qt::QueuedConnection);
}

}  // namespace corvane
