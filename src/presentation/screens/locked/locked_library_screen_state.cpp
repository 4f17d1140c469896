#include "presentation/screens/locked/locked_library_screen_state.h"

#include "application/services/local_data_wipe_service.h"
#include "application/sync_orchestration/auth_session_manager.h"
#include "application/sync_orchestration/library_access_controller.h"
#include "core/utils/detached_task.h"
#include "core/utils/masked_email.h"
#include "infrastructure/network/auth_api_client.h"
#include "presentation/screens/account/library_binding_resolution_sheet_state.h"
#include "presentation/screens/account/sync_account_screen_state.h"
#include "presentation/screens/legal/legal_documents_screen_state.h"
#include "presentation/screens/legal/open_source_notices_state.h"
#include "presentation/widgets/app_toast_controller.h"
#include "presentation/widgets/workspace_dialog_host.h"
#include "presentation/widgets/workspace_dialogs.h"

namespace corvane {

namespace {

bool isBlockedStatus(LibraryAccessStatus status)
{
    return status == LibraryAccessStatus::blockedAccountMismatch ||
           status == LibraryAccessStatus::blockedLegacyConflict;
}

}  // namespace

LockedLibraryScreenState::LockedLibraryScreenState(LockedLibraryScreenServices services, QObject* parent)
    : QObject(parent), services_(std::move(services))
{
    if (!services_.toasts) {
        services_.toasts = &AppToastController::instance();
    }
    dialogs_ = std::make_unique<WorkspaceDialogHost>(services_.toasts);
    if (!services_.openAccount && services_.session && services_.binding) {
        legalDocuments_ = std::make_unique<LegalDocumentsScreenState>();
        account_ = std::make_unique<SyncAccountScreenState>(SyncAccountScreenServices{
            .session = services_.session,
            .binding = services_.binding,
            .access = services_.access,
            .localLegal = services_.localLegal,
            .legalPage = legalDocuments_.get(),
            .runSync = services_.runSync,
            .deviceIds = services_.deviceIds,
            .toasts = services_.toasts,
            .clock = services_.clock,
            .timers = services_.timers,
        });
        SyncAccountScreenState* page = account_.get();
        services_.openAccount = [page]() -> QCoro::Task<> { co_await page->show(SyncAccountInitialMode::login); };
    }
    connect(services_.access, &LibraryAccessController::changed, this, &LockedLibraryScreenState::accessChanged);
}

LockedLibraryScreenState::~LockedLibraryScreenState()
{
    dispose();
}

QString LockedLibraryScreenState::libraryAccountLine() const
{
    const std::optional<QString> masked = maskedEmail(services_.access->state().boundEmail);
    return masked ? QStringLiteral("Library account: ") + *masked : QString();
}

bool LockedLibraryScreenState::signOutFirst() const
{
    return isBlockedStatus(services_.access->state().status);
}

void LockedLibraryScreenState::signIn()
{
    runDetached(runSignIn(), QStringLiteral("locked library sign-in"));
}

void LockedLibraryScreenState::discard()
{
    runDetached(runDiscard(), QStringLiteral("locked library discard"));
}

QCoro::Task<> LockedLibraryScreenState::runSignIn()
{
    if (busy() || !guard_.alive()) {
        co_return;
    }
    if (signOutFirst()) {
        co_await signOutAndOpenAccount();
        co_return;
    }
    std::function<QCoro::Task<>()> openAccount = services_.openAccount;
    if (openAccount) {
        co_await openAccount();
    }
}

QCoro::Task<> LockedLibraryScreenState::signOutAndOpenAccount()
{
    const LifetimeToken alive = guard_.token();
    AuthSessionManager* session = services_.session;
    LibraryAccessController* access = services_.access;
    AppToastController* toasts = services_.toasts;
    std::function<QCoro::Task<>()> openAccount = services_.openAccount;
    setFlags(true, false);
    try {
        co_await session->logout();
        co_await access->recheck();
    } catch (const std::exception&) {
        if (alive) {
            toasts->show(QStringLiteral("Unable to sign out: ") + failureMessage(std::current_exception(), QString()),
                         AppToastController::defaultDurationMs, AppToastTone::Error);
            setFlags(false, false);
        }
        co_return;
    }
    if (!alive) {
        co_return;
    }
    // Not busy while the page is open: a sign-in there opens the library,
    // and the shell then drops this screen with its page at once.
    setFlags(false, false);
    if (openAccount) {
        co_await openAccount();
    }
}

QCoro::Task<> LockedLibraryScreenState::runDiscard()
{
    if (busy() || !guard_.alive()) {
        co_return;
    }
    const LifetimeToken alive = guard_.token();
    LocalWholeDatabaseWipeService* wipe = services_.wipe;
    LibraryAccessController* access = services_.access;
    AppToastController* toasts = services_.toasts;
    const std::optional<QString>& sessionAccountId = access->state().sessionAccountId;
    const bool hasSessionAccount = sessionAccountId && !sessionAccountId->trimmed().isEmpty();
    const bool confirmed = co_await showResetLocalLibraryDialog(dialogs_.get(), hasSessionAccount);
    if (!alive || !confirmed || busy()) {
        co_return;
    }
    setFlags(false, true);
    try {
        co_await wipe->wipe(true);
        co_await access->recheck();
        if (alive) {
            toasts->show(QStringLiteral("Discarded the local library from this device."),
                         AppToastController::defaultDurationMs, AppToastTone::Success);
        }
    } catch (const std::exception&) {
        if (alive) {
            toasts->show(QStringLiteral("Unable to discard the local library: ")
                             + failureMessage(std::current_exception(), QString()),
                         AppToastController::defaultDurationMs, AppToastTone::Error);
        }
    }
    if (alive) {
        setFlags(false, false);
    }
}

void LockedLibraryScreenState::dispose()
{
    guard_.end();
    dialogs_->dispose();
    if (account_) {
        account_->dispose();
    }
    if (legalDocuments_) {
        legalDocuments_->dispose();
    }
}

void LockedLibraryScreenState::setFlags(bool signingOut, bool resetting)
{
    if (signingOut_ == signingOut && resetting_ == resetting) {
        return;
    }
    signingOut_ = signingOut;
    resetting_ = resetting;
    emit busyChanged();
}

}  // namespace corvane
