#include "presentation/screens/workspace/workspace_banner_state.h"

#include "application/sync_orchestration/library_access_controller.h"

namespace corvane {

WorkspaceBannerState::WorkspaceBannerState(LibraryAccessController* libraryAccess, QObject* parent)
    : QObject(parent), libraryAccess_(libraryAccess)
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
}

QString WorkspaceBannerState::text() const
{
    if (libraryAccess_) {
        const LibraryAccessStatus status = libraryAccess_->state().status;
        if (status == LibraryAccessStatus::blockedAccountMismatch
            || status == LibraryAccessStatus::blockedLegacyConflict) {
            return QStringLiteral("Sync is paused because this library's account history needs review.");
        }
    }
    // The paused-sync banner needs the sync resolution state, which arrives
    // with the sync engine.
    return {};
}

QString WorkspaceBannerState::actionLabel() const
{
    // The review opens the account screen, which this build does not have:
    // no action is offered rather than one that does nothing.
    return {};
}

}  // namespace corvane
