/*
 * Derives the sync button's state from the activity controller, forwarding its change signal
 * instead of caching a flag, and hands each press to a callback that may be empty.
 */
#include "presentation/screens/sidebar/sync_now_button_state.h"

#include "application/sync_orchestration/sync_activity_controller.h"

namespace corvane {

SyncNowButtonState::SyncNowButtonState(SyncActivityController& activity, std::function<void()> syncNow, QObject* parent)
    : QObject(parent), activity_(&activity), syncNow_(std::move(syncNow))
{
    connect(&activity, &SyncActivityController::syncingChanged, this, &SyncNowButtonState::syncingChanged);
}

bool SyncNowButtonState::syncing() const
{
    // The QPointer turns null once the controller is destroyed, which then reads as not syncing.
    return activity_ && activity_->isSyncing();
}

QString SyncNowButtonState::tooltip() const
{
    return syncing() ? QStringLiteral("Sync in progress") : QStringLiteral("Sync now");
}

void SyncNowButtonState::press()
{
    if (syncNow_) {
        syncNow_();
    }
}

void SyncNowButtonState::dispose()
{
    syncNow_ = nullptr;
}

}  // namespace corvane
