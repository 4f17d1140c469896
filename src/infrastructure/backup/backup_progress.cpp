#include "infrastructure/backup/backup_progress.h"

#include <QtCore/QThread>

namespace corvane {

namespace {
// A report at least every 1/200 of the total (or 4 MiB, whichever is smaller).
constexpr qint64 kMinimumStep = 4 * 1024 * 1024;
}  // namespace

BackupProgressRelay::BackupProgressRelay(BackupProgressCallback callback)
    : state_(std::make_shared<State>()), contextOwner_(std::make_shared<QObject>())
{
    state_->callback = std::move(callback);
    state_->context = contextOwner_.get();
}

void BackupProgressRelay::setTotal(qint64 total)
{
    state_->total = total;
    state_->done = 0;
    state_->lastReported = -1;
    report(0);
}

void BackupProgressRelay::report(qint64 done)
{
    if (!state_->callback) {
        return;
    }
    const qint64 total = state_->total.load();
    state_->done = done;
    const qint64 step = qMax<qint64>(1, qMin(kMinimumStep, total / 200));
    const qint64 last = state_->lastReported.load();
    if (last >= 0 && done != total && done - last < step) {
        return;
    }
    state_->lastReported = done;
    std::shared_ptr<State> state = state_;
    QObject* context = state->context.data();
    if (context == nullptr) {
        return;
    }
    if (QThread::currentThread() == context->thread()) {
        state->callback(done, total);
    } else {
        QMetaObject::invokeMethod(
            context, [state, done, total] { state->callback(done, total); }, Qt::QueuedConnection);
    }
}

}  // namespace corvane
