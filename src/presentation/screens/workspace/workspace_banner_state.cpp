#include "presentation/screens/workspace/workspace_banner_state.h"

#include "application/sync_orchestration/library_access_controller.h"
#include "application/sync_orchestration/sync_resolution_state_controller.h"

namespace corvane {

WorkspaceBannerState::WorkspaceBannerState(LibraryAccessController* libraryAccess,
                                           std::function<void()> reviewAccount, QObject* parent)
    : QObject(parent), libraryAccess_(libraryAccess), reviewAccount_(std::move(reviewAccount))
{
    if (libraryAccess_) {
        connect(libraryAccess_, &LibraryAccessController::changed, this, &WorkspaceBannerState::changed);
    }
}

void WorkspaceBannerState::setSyncResolution(SyncResolutionStateController* resolution,
                                             std::function<void()> resolveSync)
{
    resolution_ = resolution;
    resolveSync_ = std::move(resolveSync);
    if (resolution_) {
        connect(resolution_, &SyncResolutionStateController::changed, this, &WorkspaceBannerState::changed);
    }
    emit changed();
}

bool WorkspaceBannerState::syncPaused() const
{
    return !accountHistoryNeedsReview() && resolution_ && resolution_->pendingState().has_value();
}

bool WorkspaceBannerState::pausedForSourceChoice() const
{
    return syncPaused() && resolution_->pendingState()->reason == SyncResolutionStateReason::sourceChoice;
}

void WorkspaceBannerState::dispose()
{
    if (resolution_) {
        resolution_->disconnect(this);
        resolution_ = nullptr;
    }
    resolveSync_ = {};
    if (libraryAccess_) {
        libraryAccess_->disconnect(this);
        libraryAccess_ = nullptr;
    }
    reviewAccount_ = {};
}

bool WorkspaceBannerState::accountHistoryNeedsReview() const
{
    if (!libraryAccess_) {
        return false;
    }
    const LibraryAccessStatus status = libraryAccess_->state().status;
    return status == LibraryAccessStatus::blockedAccountMismatch || status == LibraryAccessStatus::blockedLegacyConflict;
}

QString WorkspaceBannerState::text() const
{
    if (accountHistoryNeedsReview()) {
        return QStringLiteral("Sync is paused because this library's account history needs review.");
    }
    if (syncPaused()) {
        return pausedForSourceChoice() ? QStringLiteral("Sync is paused: choose a sync source.")
                                       : QStringLiteral("Sync is paused: recovery needed.");
    }
    return {};
}

QString WorkspaceBannerState::actionLabel() const
{
    return accountHistoryNeedsReview() ? QStringLiteral("Review options")
           : syncPaused()              ? QStringLiteral("Resolve sync")
                                       : QString();
}

QString WorkspaceBannerState::bannerKey() const
{
    return accountHistoryNeedsReview() ? QStringLiteral("accountHistorySyncBanner")
           : syncPaused()              ? QStringLiteral("syncPausedResolutionBanner")
                                       : QString();
}

QString WorkspaceBannerState::actionKey() const
{
    return accountHistoryNeedsReview() ? QStringLiteral("accountHistoryReviewOptionsButton")
           : syncPaused()              ? QStringLiteral("syncPausedResolveButton")
                                       : QString();
}

void WorkspaceBannerState::triggerAction()
{
    if (accountHistoryNeedsReview()) {
        if (reviewAccount_) {
            reviewAccount_();
        }
    } else if (syncPaused() && resolveSync_) {
        resolveSync_();
    }
}

}  // namespace corvane
