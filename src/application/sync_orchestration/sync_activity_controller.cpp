/*
 * Keeps a count of running syncs through move-only tickets: constructing one raises the count and
 * ending it lowers the count. Both signals are emitted after the count has changed.
 */
#include "application/sync_orchestration/sync_activity_controller.h"

#include <utility>

namespace corvane {

SyncRunTicket::SyncRunTicket(SyncActivityController* controller) : controller_(controller)
{
    if (controller_) {
        controller_->raise();
    }
}

SyncRunTicket::SyncRunTicket(SyncRunTicket&& other) noexcept : controller_(std::exchange(other.controller_, nullptr)) {}

SyncRunTicket& SyncRunTicket::operator=(SyncRunTicket&& other) noexcept
{
    if (this != &other) {
        // The run this ticket already holds is ended first, or its count would stay raised.
        end();
        controller_ = std::exchange(other.controller_, nullptr);
    }
    return *this;
}

SyncRunTicket::~SyncRunTicket()
{
    end();
}

void SyncRunTicket::end()
{
    // The pointer is emptied before lower() emits, so a slot that calls end() again finds nothing
    // to lower.
    if (SyncActivityController* controller = std::exchange(controller_, nullptr)) {
        controller->lower();
    }
}

SyncActivityController::SyncActivityController(QObject* parent) : QObject(parent) {}

SyncRunTicket SyncActivityController::begin()
{
    return disposed_ ? SyncRunTicket() : SyncRunTicket(this);
}

QCoro::Task<> SyncActivityController::track(QCoro::Task<> run)
{
    // Lives in the coroutine frame, so an exception from the run lowers the count too.
    SyncRunTicket ticket = begin();
    co_await std::move(run);
}

void SyncActivityController::raise()
{
    if (disposed_) {
        return;
    }
    ++count_;
    emit activeRunCountChanged();
    if (count_ == 1) {
        emit syncingChanged();
    }
}

void SyncActivityController::lower()
{
    if (count_ == 0 || disposed_) {
        return;
    }
    --count_;
    emit activeRunCountChanged();
    if (count_ == 0) {
        emit syncingChanged();
    }
}

}  // namespace corvane
