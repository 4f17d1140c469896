#include "presentation/screens/workspace/workspace_banner_state.h"

#include "application/sync_orchestration/library_access_controller.h"

namespace corvane {

WorkspaceBannerState::WorkspaceBannerState(LibraryAccessController* libraryAccess,
                                           std::function<void()> reviewAccount, QObject* parent)
    : QObject(parent), libraryAccess_(libraryAccess), reviewAccount_(std::move(reviewAccount))
{
    if (libraryAccess_) {
        connect(libraryAccess_, &LibraryAccessController::changed, this, &WorkspaceBannerState::changed);
    }
}

void WorkspaceBannerState::dispose()
{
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

// The paused-sync banner needs the sync resolution state, which arrives with
// the sync engine; until then only the account-history banner exists.
QString WorkspaceBannerState::text() const
{
    return accountHistoryNeedsReview()
               ? QStringLiteral("Sync is paused because this library's account history needs review.")
               : QString();
}

QString WorkspaceBannerState::actionLabel() const
{
    return accountHistoryNeedsReview() ? QStringLiteral("Review options") : QString();
}

QString WorkspaceBannerState::bannerKey() const
{
    return accountHistoryNeedsReview() ? QStringLiteral("accountHistorySyncBanner") : QString();
}

QString WorkspaceBannerState::actionKey() const
{
    return accountHistoryNeedsReview() ? QStringLiteral("accountHistoryReviewOptionsButton") : QString();
}

void WorkspaceBannerState::triggerAction()
{
    if (accountHistoryNeedsReview() && reviewAccount_) {
        reviewAccount_();
    }
}

}  // namespace corvane
