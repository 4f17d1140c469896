/*
 * Drives the sync account page: which form its main card shows, the texts around it, and the
 * requests behind the buttons. The form is not stored but worked out by form() from the session
 * and a few flags; refreshForm() notices a switch and resets errors and countdowns. Button
 * commands check the input and then start a coroutine. Each flow takes a token from the guard of
 * the current opening, and after a wait it touches the page only while that token holds. A busy
 * flag per kind of work keeps the same request from running twice.
 */
#include "presentation/screens/account/sync_account_screen_state.h"

#include "application/services/local_legal_acceptance_controller.h"
#include "application/sync_orchestration/auth_session_manager.h"
#include "application/sync_orchestration/library_access_controller.h"
#include "application/sync_orchestration/library_sync_binding_controller.h"
#include "core/utils/cancellation.h"
#include "core/utils/clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/masked_email.h"
#include "infrastructure/network/auth_api_client.h"
#include "infrastructure/network/sync_protocol_errors.h"
#include "infrastructure/preferences/sync_device_id_provider.h"
#include "presentation/screens/account/library_binding_resolution_sheet_state.h"
#include "presentation/screens/account/sync_account_cooldown.h"
#include "presentation/screens/legal/legal_acceptance_flow.h"
#include "presentation/screens/legal/legal_documents_screen_state.h"
#include "presentation/widgets/app_toast_controller.h"

#include <QtCore/QDateTime>
#include <QtCore/QFuture>
#include <QtCore/QTimeZone>
#include <qcoro/qcorofuture.h>

namespace corvane {

namespace validation = sync_account_validation;

namespace {

// One minute in milliseconds. It is the wait after a code was sent when the reply is not asked
// for, or does not give, a wait of its own.
constexpr qint64 kDefaultCooldownMs = 60'000;

bool isBlank(const std::optional<QString>& text)
{
    return !text || text->trimmed().isEmpty();
}

// The format has no zone of its own, so UTC times get a "Z" appended: 0 in UTC gives "1970-01-01
// 00:00:00.000Z".
QString dateTimeText(qint64 ms, bool utc)
{
    const QDateTime time = utc ? QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc())
                               : QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + (utc ? QStringLiteral("Z") : QString());
}

// The text a failed request shows: the server's message for an account error.
QString actionErrorMessage(const std::exception_ptr& error)
{
    return failureMessage(error, QStringLiteral("Something went wrong."));
}

// Rethrowing is the way to look at the type behind an exception_ptr. The result is null for other
// errors, and it must not be used after the error it came from is released.
const AuthApiException* authFailure(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AuthApiException& failure) {
        return &failure;
    } catch (...) {
        return nullptr;
    }
}

bool isAuthContextMismatch(const std::exception_ptr& error)
{
    // A sync result may carry no error, and rethrowing an empty exception_ptr is undefined.
    if (!error) {
        return false;
    }
    try {
        std::rethrow_exception(error);
    } catch (const SyncAuthContextMismatchException&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Callers must check that there is an error first, since an empty pointer may not be rethrown.
// Cancelled work ends without a toast.
bool isCancellation(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const OperationCancelledError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Accepts null, so the result of authFailure() can be passed on without a check; an error of
// another type simply has no code.
bool hasCode(const AuthApiException* failure, const char* code)
{
    return failure && failure->code() == QString::fromLatin1(code);
}

QVariantList factList(const QStringList& lines)
{
    QVariantList facts;
    for (const QString& line : lines) {
        facts.append(QVariant::fromValue(SyncAccountFactLine::of(line)));
    }
    return facts;
}

}  // namespace

// Splits a fact for display: "Status: signed out" becomes the label "Status:" and the value
// "signed out". Only the first separator counts, so a value may contain another one. A line
// without it gets an empty label and is kept whole as the value.
SyncAccountFactLine SyncAccountFactLine::of(const QString& line)
{
    const qsizetype split = line.indexOf(QStringLiteral(": "));
    if (split < 0) {
        return {QString(), line};
    }
    return {line.left(split + 1), line.mid(split + 2)};
}

// Fills in the process-wide toasts, clock and timers where none were given, then builds the
// countdowns and the sheet and listens to the services. session and binding have no fallback and
// must be set.
SyncAccountScreenState::SyncAccountScreenState(SyncAccountScreenServices services, QObject* parent)
    : QObject(parent), services_(std::move(services))
{
    if (!services_.toasts) {
        services_.toasts = &AppToastController::instance();
    }
    if (!services_.clock) {
        services_.clock = &Clock::system();
    }
    if (!services_.timers) {
        services_.timers = &TimerFactory::system();
    }
    // The countdowns keep references to the clock and timer factory, so the fallbacks above have
    // to be in place by now. One countdown serves resending a verification code, the other serves
    // both reset forms.
    verificationCountdown_ = std::make_unique<SyncAccountCooldown>(*services_.clock, *services_.timers);
    resetCountdown_ = std::make_unique<SyncAccountCooldown>(*services_.clock, *services_.timers);
    // The sheet signs out through this page's logout(), so both places share the submitting_ flag
    // and cannot run a sign-out at the same time.
    bindingSheet_ = std::make_unique<LibraryBindingResolutionSheetState>(LibraryBindingResolutionSheetServices{
        .session = services_.session,
        .binding = services_.binding,
        .signOut = [this] { return logout(); },
        .toasts = services_.toasts,
    });
    connect(verificationCountdown_.get(), &SyncAccountCooldown::changed, this, &SyncAccountScreenState::changed);
    connect(resetCountdown_.get(), &SyncAccountCooldown::changed, this, &SyncAccountScreenState::changed);
    // A service change can switch the form, for example when a session appears, so refreshForm()
    // runs before the view is told to read again. While the page is closed nothing is done,
    // because show() computes everything anew.
    const auto servicesChanged = [this] {
        if (shown_) {
            refreshForm();
            emit changed();
        }
    };
    connect(services_.session, &AuthSessionManager::changed, this, servicesChanged);
    connect(services_.binding, &LibrarySyncBindingController::changed, this, servicesChanged);
}

SyncAccountScreenState::~SyncAccountScreenState()
{
    // Destroying the guard first ends the tokens of running work before waiters are released
    // below. finishShown() accepts the missing guard.
    pageGuard_.reset();
    finishShown();
}

// Opening and closing

QCoro::Task<> SyncAccountScreenState::show(SyncAccountInitialMode initialMode)
{
    if (disposed_) {
        co_return;
    }
    // Ends an earlier showing, so its caller completes before this one takes over the page and its
    // waiting_ promise.
    finishShown();
    // A new guard per opening keeps work left from the previous one cut off, although the page is
    // shown again.
    pageGuard_ = std::make_unique<LifetimeGuard>();
    const LifetimeToken alive = pageGuard_->token();

    // The review mode also starts on the login form; it differs only in the review that is started
    // further down.
    mode_ = initialMode == SyncAccountInitialMode::registration ? SyncAccountFormMode::registration
                                                                : SyncAccountFormMode::login;
    sessionRefreshMode_ = false;
    initialReviewDone_ = false;
    lastPostAuthDisposition_.reset();
    deviceId_.reset();
    deviceIdRead_ = false;
    // The known account prefills the form. Everything typed earlier, passwords and codes above
    // all, is cleared below so that it does not return with a new opening.
    email_ = services_.session->userEmail().value_or(QString());
    displayName_ = services_.session->displayName().value_or(QString());
    password_.clear();
    verificationCode_.clear();
    resetCode_.clear();
    newPassword_.clear();
    confirmPassword_.clear();
    pendingVerificationEmail_.reset();
    verificationCooldownEnd_.reset();
    resetRequestShown_ = false;
    resetEmail_.reset();
    resetCooldownEnd_.reset();
    // Flows cut off by the previous closing return without clearing their flags, so the flags are
    // cleared here. Otherwise the buttons concerned would stay blocked.
    submitting_ = verifying_ = resending_ = requestingResetCode_ = confirmingReset_ = false;
    errorsShownFor_ = ErrorForm::None;
    // A starting value for refreshForm() to compare with. If the form really is Unavailable, the
    // early return there does no harm: the errors are reset above and finishShown() has stopped
    // the countdowns.
    lastForm_ = Form::Unavailable;

    auto waiting = std::make_shared<QPromise<void>>();
    waiting->start();
    // The member lets finishShown() complete the wait, while the local pointer stays valid even if
    // a handler of the signals below closes the page at once.
    waiting_ = waiting;
    // Set before the signals go out, so handlers see an open page and its commands already work.
    shown_ = true;
    refreshForm();
    emit fieldsChanged();
    emit changed();
    emit shownChanged();

    // Runs beside the page, so a slow read does not delay showing it; deviceIdText() says
    // "Unavailable" until the id arrives.
    runDetached(readDeviceId(alive), QStringLiteral("sync account device id"));
    if (initialMode == SyncAccountInitialMode::reviewLibraryBinding) {
        runDetached(runInitialReview(alive), QStringLiteral("sync account review"));
    }
    QFuture<void> closed = waiting->future();
    co_await closed;
}

void SyncAccountScreenState::close()
{
    finishShown();
}

void SyncAccountScreenState::dispose()
{
    // Set before waiters are released, so one that calls show() again returns at once.
    disposed_ = true;
    finishShown();
    bindingSheet_->dispose();
    // The services may live on after the page, and their changes must no longer reach it.
    services_.session->disconnect(this);
    services_.binding->disconnect(this);
}

// The common end for close(), dispose(), the destructor and a repeated show(). It can run on a
// page that is not shown: each step checks whether it has something to end.
void SyncAccountScreenState::finishShown()
{
    // Work still running for this opening stops at its next step.
    if (pageGuard_) {
        pageGuard_->end();
    }
    if (verificationCountdown_) {
        verificationCountdown_->stop();
        resetCountdown_->stop();
    }
    // The flag is already false when the sheet closes and the signal goes out, so a command called
    // from a handler does nothing.
    if (std::exchange(shown_, false)) {
        bindingSheet_->close();
        emit shownChanged();
    }
    // waiting_ is emptied before the promise finishes, which leaves room for a new opening started
    // by the released caller.
    if (std::shared_ptr<QPromise<void>> waiting = std::exchange(waiting_, nullptr)) {
        waiting->finish();
    }
}

// A failed read is treated as having no id and is not reported. deviceIdRead_ is set either way,
// so it tells that the attempt is over and not that it succeeded.
QCoro::Task<> SyncAccountScreenState::readDeviceId(LifetimeToken alive)
{
    std::optional<QString> id;
    try {
        id = co_await services_.deviceIds->getDeviceId();
    } catch (...) {
        id.reset();
    }
    if (!alive) {
        co_return;
    }
    deviceId_ = id;
    deviceIdRead_ = true;
    emit changed();
}

// Opens the binding sheet by itself when the page was asked for a review, but only if there is a
// conflict to explain.
QCoro::Task<> SyncAccountScreenState::runInitialReview(LifetimeToken alive)
{
    if (initialReviewDone_) {
        co_return;
    }
    initialReviewDone_ = true;
    AuthSessionManager* session = services_.session;
    LibrarySyncBindingController* binding = services_.binding;
    // Session and binding are both restored before the comparison, since compatibility() asks
    // about the two together and could give a passing answer earlier. The page may be closed
    // during either wait, hence a check after each.
    co_await session->restore();
    if (!alive) {
        co_return;
    }
    co_await binding->restore();
    if (!alive) {
        co_return;
    }
    const LibrarySyncCompatibility current = compatibility();
    if (current == LibrarySyncCompatibility::mismatch || current == LibrarySyncCompatibility::legacyConflict) {
        reviewLibraryBinding();
    }
}

void SyncAccountScreenState::reviewLibraryBinding()
{
    if (shown_) {
        // The view is told before the sheet opens, so it can react to the review while the page is
        // still in its former state.
        emit libraryBindingReviewRequested();
        bindingSheet_->open();
    }
}

// What the cards show

LibrarySyncCompatibility SyncAccountScreenState::compatibility() const
{
    return services_.binding->compatibilityForCurrentSession();
}

// The first condition that holds decides: missing configuration, restoring, a binding that needs
// attention, a session refresh, a temporary session, signed out, connected. heroBody() and
// heroBadge() repeat this ladder, so a change of order or a new step has to be made in all three
// or the card contradicts itself.
QString SyncAccountScreenState::heroTitle() const
{
    const AuthSessionManager& session = *services_.session;
    if (!session.hasApiClient()) {
        return QStringLiteral("Sync account");
    }
    if (session.status() == AuthSessionStatus::restoring) {
        return QStringLiteral("Restoring your sync session");
    }
    switch (compatibility()) {
    case LibrarySyncCompatibility::legacyConflict:
        return QStringLiteral("This library needs sync attention");
    case LibrarySyncCompatibility::mismatch:
        return QStringLiteral("This library belongs to another sync account");
    case LibrarySyncCompatibility::unboundWillBind:
        return QStringLiteral("Ready to link this library");
    // The remaining states, loading, signed out and matching, have no title of their own and leave
    // the choice to the session checks below.
    default:
        break;
    }
    // Tested before the session checks because a refresh can be needed while a session is still
    // held; further down the page would claim to be connected.
    if (sessionRefreshMode_) {
        return QStringLiteral("Refresh this device\u2019s session");
    }
    if (session.persistenceStatus() == AuthSessionPersistenceStatus::temporary) {
        return QStringLiteral("Signed in for this session");
    }
    if (!session.hasRuntimeSession()) {
        return registering() ? QStringLiteral("Create your sync home") : QStringLiteral("Welcome back");
    }
    return QStringLiteral("You are connected");
}

// Follows the same order of conditions as heroTitle(), so the text belongs to the title above it.
QString SyncAccountScreenState::heroBody() const
{
    const AuthSessionManager& session = *services_.session;
    if (!session.hasApiClient()) {
        return QStringLiteral("This workspace is ready for account-based sync, but the backend URLs still need to be "
                              "configured first. Your local corvane remains fully usable in the meantime.");
    }
    if (session.status() == AuthSessionStatus::restoring) {
        return QStringLiteral("Corvane is bringing back your saved sync session locally. The app stays usable while "
                              "that happens, and sync can pick up once the session is ready.");
    }
    switch (compatibility()) {
    case LibrarySyncCompatibility::legacyConflict:
        return QStringLiteral("Corvane found conflicting sync-account history inside this local library. Sync is "
                              "disabled for safety until you return to the correct library/account or resolve it in "
                              "a later step.");
    case LibrarySyncCompatibility::mismatch:
        return QStringLiteral("The current signed-in account does not match the account already bound to this local "
                              "library. Cloud sync is paused so Corvane cannot mix account-owned local data, but "
                              "local work remains available.");
    case LibrarySyncCompatibility::unboundWillBind:
        return QStringLiteral("This local library is not bound yet. Corvane links it to the authenticated account "
                              "automatically before the workspace continues.");
    default:
        break;
    }
    if (sessionRefreshMode_) {
        return QStringLiteral("The server rejected this device\u2019s sync context. Sign in again so Corvane can issue "
                              "a fresh session for this device, then the pending sync can continue.");
    }
    if (session.persistenceStatus() == AuthSessionPersistenceStatus::temporary) {
        return QStringLiteral("Corvane cannot access secure storage, so this sign-in is temporary. Until secure "
                              "storage is fixed, Corvane may ask you to log in again next time.");
    }
    if (!session.hasRuntimeSession()) {
        return registering()
                   ? QStringLiteral("Set up an account for this device with the same look and feel as the rest of "
                                    "your workspace. After that, sync can authenticate quietly behind the scenes.")
                   : QStringLiteral("Sign in to reconnect sync without changing how Corvane feels. Your drafts, "
                                    "autosave, and local-first workflow stay exactly where you expect them.");
    }
    return QStringLiteral("This device already has an authenticated sync session. Push and pull can use it "
                          "automatically while your editing flow stays local-first and familiar.");
}

// The third copy of the ladder. heroGlyph() compares these exact texts, so a changed badge needs
// the same change there.
QString SyncAccountScreenState::heroBadge() const
{
    const AuthSessionManager& session = *services_.session;
    if (!session.hasApiClient()) {
        return QStringLiteral("Auth unavailable");
    }
    if (session.status() == AuthSessionStatus::restoring) {
        return QStringLiteral("Restoring");
    }
    switch (compatibility()) {
    case LibrarySyncCompatibility::legacyConflict:
        return QStringLiteral("Guarded");
    case LibrarySyncCompatibility::mismatch:
        return QStringLiteral("Mismatch");
    case LibrarySyncCompatibility::unboundWillBind:
        return QStringLiteral("Will link");
    default:
        break;
    }
    if (sessionRefreshMode_) {
        return QStringLiteral("Refresh session");
    }
    if (session.persistenceStatus() == AuthSessionPersistenceStatus::temporary) {
        return QStringLiteral("Session only");
    }
    if (!session.hasRuntimeSession()) {
        return registering() ? QStringLiteral("Register") : QStringLiteral("Log in");
    }
    return QStringLiteral("Signed in");
}

// Derives the glyph from the badge, which saves another copy of the ladder. A text not listed here
// gets the check mark, the sign for "Signed in".
QString SyncAccountScreenState::heroGlyph() const
{
    const QString badge = heroBadge();
    if (badge == QLatin1String("Auth unavailable")) {
        return QStringLiteral("\u2298");
    }
    if (badge == QLatin1String("Restoring")) {
        return QStringLiteral("\u21BA");
    }
    if (badge == QLatin1String("Guarded") || badge == QLatin1String("Mismatch")) {
        return QStringLiteral("\u26A0");
    }
    if (badge == QLatin1String("Will link")) {
        return QStringLiteral("\u21C4");
    }
    if (badge == QLatin1String("Refresh session") || badge == QLatin1String("Session only")) {
        return QStringLiteral("\u21BB");
    }
    if (badge == QLatin1String("Register")) {
        return QStringLiteral("+");
    }
    if (badge == QLatin1String("Log in")) {
        return QStringLiteral("\u2192");
    }
    return QStringLiteral("\u2713");
}

// Reads the current session itself, so the result is empty when none is held, even if the manager
// could still name an email.
QString SyncAccountScreenState::sessionEmail() const
{
    const std::optional<AuthRuntimeSession>& session = services_.session->currentSession();
    return session ? session->userEmail().value_or(QString()).trimmed() : QString();
}

// Collects the facts as plain "Label: value" lines and has factList() split them for the view.
// Facts without a value are left out, so the number of rows varies.
QVariantList SyncAccountScreenState::statusFacts() const
{
    const AuthSessionManager& manager = *services_.session;
    QStringList lines;
    switch (manager.status()) {
    case AuthSessionStatus::restoring:
        lines << QStringLiteral("Status: restoring local session");
        break;
    case AuthSessionStatus::signedOut:
        lines << QStringLiteral("Status: signed out");
        break;
    case AuthSessionStatus::authenticated:
        lines << QStringLiteral("Status: authenticated");
        break;
    }
    // Only the two states with limited storage are mentioned; for others there is no line.
    if (manager.persistenceStatus() == AuthSessionPersistenceStatus::unavailable) {
        lines << QStringLiteral("Secure storage: unavailable");
    } else if (manager.persistenceStatus() == AuthSessionPersistenceStatus::temporary) {
        lines << QStringLiteral("Secure storage: session only");
    }
    const std::optional<AuthRuntimeSession>& session = manager.currentSession();
    // The label includes its separator ": ", which the later split relies on. Blank values add
    // nothing.
    const auto addIfPresent = [&lines](const char* label, const std::optional<QString>& value) {
        if (!isBlank(value)) {
            lines << QString::fromLatin1(label) + *value;
        }
    };
    if (session) {
        addIfPresent("Email: ", session->userEmail());
    }
    addIfPresent("Display name: ", manager.displayName());
    addIfPresent("Account: ", manager.accountName());
    if (session) {
        addIfPresent("Device record id: ", session->deviceRecordId());
        // Expiry times are shown in UTC with a "Z", unlike the binding time in the card next to
        // it, which is local.
        if (session->accessTokenExpiresAt) {
            lines << QStringLiteral("Access token expiry: ") + dateTimeText(*session->accessTokenExpiresAt, true);
        }
        if (session->refreshTokenExpiresAt) {
            lines << QStringLiteral("Refresh token expiry: ") + dateTimeText(*session->refreshTokenExpiresAt, true);
        }
    }
    return factList(lines);
}

QVariantList SyncAccountScreenState::bindingFacts() const
{
    // Leaves out the line about the current session, because statusFacts() already shows that
    // state on the same page.
    return factList(libraryBindingFactLines(*services_.binding, *services_.session));
}

QString SyncAccountScreenState::bindingDetail() const
{
    return libraryBindingDetailLine(compatibility(), services_.binding->binding().has_value());
}

// An empty result means there is nothing to review, which is the case for every state except the
// two conflicts.
QString SyncAccountScreenState::bindingReviewNote() const
{
    switch (compatibility()) {
    case LibrarySyncCompatibility::legacyConflict:
        return QStringLiteral("Review the local library history before choosing the correct account.");
    case LibrarySyncCompatibility::mismatch:
        return QStringLiteral("Review the account and library facts before choosing the correct combination.");
    default:
        return {};
    }
}

QString SyncAccountScreenState::deviceIdText() const
{
    // Not yet read, failed and blank all look the same to the user.
    if (!deviceIdRead_ || isBlank(deviceId_)) {
        return QStringLiteral("Unavailable");
    }
    return deviceId_->trimmed();
}

// The main card

SyncAccountScreenState::Form SyncAccountScreenState::form() const
{
    // The order is the rule here. Without an API client no form can work. A held session hides the
    // sign-in forms unless the server asked for a refresh. Then a reset request comes before its
    // confirmation, and both come before a pending verification, so leftover state of a lower step
    // stays hidden until the upper one is cleared.
    const AuthSessionManager& session = *services_.session;
    if (!session.hasApiClient()) {
        return Form::Unavailable;
    }
    // In refresh mode the session is ignored, which is what lets a user who is already signed in
    // reach the login form again.
    if (session.hasRuntimeSession() && !sessionRefreshMode_) {
        return Form::SessionActions;
    }
    if (resetRequestShown_) {
        return Form::ResetRequest;
    }
    // A remembered address means that a code was requested, so the confirmation is next. The
    // request form wins above while its flag is set.
    if (!isBlank(resetEmail_)) {
        return Form::ResetConfirm;
    }
    if (!isBlank(pendingVerificationEmail_)) {
        return Form::Verification;
    }
    return Form::Auth;
}

// Follows form() and not the session, so title, subtitle and glyph describe the form that is on
// screen. Auth is the one form with variants: refresh, registration and login.
QString SyncAccountScreenState::cardTitle() const
{
    switch (form()) {
    case Form::Unavailable:
        return QStringLiteral("Sync auth unavailable");
    case Form::ResetRequest:
        return QStringLiteral("Reset your password");
    case Form::ResetConfirm:
        return QStringLiteral("Choose a new password");
    case Form::Verification:
        return QStringLiteral("Verify your email");
    case Form::Auth:
        if (sessionRefreshMode_) {
            return QStringLiteral("Refresh this device\u2019s session");
        }
        return registering() ? QStringLiteral("Create a sync account") : QStringLiteral("Sign in to this device");
    case Form::SessionActions:
        return QStringLiteral("Session actions");
    }
    return {};
}

QString SyncAccountScreenState::cardSubtitle() const
{
    switch (form()) {
    case Form::Unavailable:
        return QStringLiteral("Auth uses the same backend base URLs as sync. Once push or pull is configured, this "
                              "form becomes active immediately.");
    case Form::ResetRequest:
        return QStringLiteral(
            "Enter your account email. If the account can reset its password, Corvane will email a reset code.");
    case Form::ResetConfirm:
        return QStringLiteral(
            "Enter the reset code from your email and choose a new password. After it succeeds, log in normally.");
    case Form::Verification:
        return QStringLiteral(
            "Enter the code sent to your email. After verification, log in with the same email and password.");
    case Form::Auth:
        if (sessionRefreshMode_) {
            return QStringLiteral("Your account is still local to this app, but the sync server needs a fresh "
                                  "sign-in for this device.");
        }
        return registering() ? QStringLiteral("Create an account for this installation without changing the rest "
                                              "of your local-first workflow.")
                             : QStringLiteral("Use the same account you already trust so sync can authenticate "
                                              "quietly in the background.");
    case Form::SessionActions:
        return QStringLiteral("The current account is ready for authenticated push and pull on this device.");
    }
    return {};
}

QString SyncAccountScreenState::cardGlyph() const
{
    switch (form()) {
    case Form::Unavailable:
        return QStringLiteral("\u2298");
    case Form::ResetRequest:
    case Form::ResetConfirm:
        return QStringLiteral("\u21BB");
    case Form::Verification:
        return QStringLiteral("\u2709");
    case Form::Auth:
        // The refresh sign comes first because refresh mode also uses the login form, which would
        // otherwise show the arrow.
        if (sessionRefreshMode_) {
            return QStringLiteral("\u21BB");
        }
        return registering() ? QStringLiteral("+") : QStringLiteral("\u2192");
    case Form::SessionActions:
        return QStringLiteral("\u2713");
    }
    return {};
}

QString SyncAccountScreenState::submitLabel() const
{
    if (sessionRefreshMode_) {
        return QStringLiteral("Sign in again to refresh this device\u2019s session.");
    }
    return registering() ? QStringLiteral("Register") : QStringLiteral("Log in");
}

// Call this after changing anything form() depends on. It acts only on a switch, so repeated calls
// neither hide errors the user should see nor restart a countdown.
void SyncAccountScreenState::refreshForm()
{
    const Form current = form();
    if (current == lastForm_) {
        return;
    }
    // Stored before signals go out and countdowns start, so a nested call finds the form already
    // settled and returns.
    lastForm_ = current;
    // A form shown anew starts without errors and with its countdown computed afresh.
    errorsShownFor_ = ErrorForm::None;
    emit fieldsChanged();
    // The end of the wait is stored as a point in time, so showing a form again resumes the wait
    // and does not renew it: with an end 60 seconds ahead, coming back after 20 seconds starts at
    // 40.
    if (current == Form::Verification) {
        verificationCountdown_->start(verificationCooldownEnd_);
    } else {
        verificationCountdown_->stop();
    }
    // The two reset forms share one countdown because both of them ask the server for the same
    // kind of code.
    if (current == Form::ResetRequest || current == Form::ResetConfirm) {
        resetCountdown_->start(resetCooldownEnd_);
    } else {
        resetCountdown_->stop();
    }
}

// Fields and their errors

void SyncAccountScreenState::setEmail(const QString& text)
{
    // Emitting only on a real change keeps a field bound both ways from notifying itself in a
    // loop. The other plain text setters do the same.
    if (text != email_) {
        email_ = text;
        emit fieldsChanged();
    }
}

void SyncAccountScreenState::setPassword(const QString& text)
{
    if (text != password_) {
        password_ = text;
        emit fieldsChanged();
    }
}

void SyncAccountScreenState::setDisplayName(const QString& text)
{
    if (text != displayName_) {
        displayName_ = text;
        emit fieldsChanged();
    }
}

void SyncAccountScreenState::setVerificationCode(const QString& text)
{
    // Only digits are kept, six at most, so confirmation sends no spaces or dashes from pasted
    // text.
    const QString digits = validation::codeFieldText(text);
    if (digits != verificationCode_) {
        verificationCode_ = digits;
    }
    // Also when unchanged: a field holding refused characters takes the kept text back.
    emit fieldsChanged();
}

void SyncAccountScreenState::setResetCode(const QString& text)
{
    const QString digits = validation::codeFieldText(text);
    if (digits != resetCode_) {
        resetCode_ = digits;
    }
    // As with the verification code, this is emitted even when the kept digits are the same, so
    // the field drops what was refused.
    emit fieldsChanged();
}

void SyncAccountScreenState::setNewPassword(const QString& text)
{
    if (text != newPassword_) {
        newPassword_ = text;
        emit fieldsChanged();
    }
}

void SyncAccountScreenState::setConfirmPassword(const QString& text)
{
    if (text != confirmPassword_) {
        confirmPassword_ = text;
        emit fieldsChanged();
    }
}

// Errors are computed at each read but shown only after that form was submitted with invalid
// input. From then on a message disappears as soon as its text passes, without another submit.
QString SyncAccountScreenState::showErrorsFor(ErrorForm which, const QString& error) const
{
    return errorsShownFor_ == which ? error : QString();
}

QString SyncAccountScreenState::emailError() const
{
    // The email field is used by two forms, so the form on screen decides whose failed submit
    // makes its error visible.
    const ErrorForm which = form() == Form::ResetRequest ? ErrorForm::ResetRequest : ErrorForm::Auth;
    return showErrorsFor(which, validation::emailError(email_));
}

QString SyncAccountScreenState::passwordError() const
{
    // The rules depend on the mode: a short password is an error when registering but not when
    // logging in.
    return showErrorsFor(ErrorForm::Auth, validation::passwordError(password_, mode_));
}

QString SyncAccountScreenState::verificationCodeError() const
{
    return showErrorsFor(ErrorForm::Verification,
                         validation::codeError(verificationCode_, SyncAccountCodeKind::verification));
}

QString SyncAccountScreenState::resetCodeError() const
{
    return showErrorsFor(ErrorForm::ResetConfirm, validation::codeError(resetCode_, SyncAccountCodeKind::passwordReset));
}

QString SyncAccountScreenState::newPasswordError() const
{
    return showErrorsFor(ErrorForm::ResetConfirm, validation::newPasswordError(newPassword_));
}

QString SyncAccountScreenState::confirmPasswordError() const
{
    return showErrorsFor(ErrorForm::ResetConfirm, validation::confirmPasswordError(confirmPassword_, newPassword_));
}

// Countdowns

QString SyncAccountScreenState::resendButtonText() const
{
    // With 42 seconds left the text is "Resend in 0:42"; without a countdown it is the plain
    // label.
    const std::optional<int> left = verificationCountdown_->remaining();
    return left ? QStringLiteral("Resend in ") + validation::cooldownText(*left) : QStringLiteral("Resend code");
}

bool SyncAccountScreenState::resendLocked() const
{
    return verificationCountdown_->running();
}

QString SyncAccountScreenState::resetRequestButtonText() const
{
    // This label and the next read the same countdown, so a code requested on one reset form also
    // locks the button on the other.
    const std::optional<int> left = resetCountdown_->remaining();
    return left ? QStringLiteral("Send in ") + validation::cooldownText(*left) : QStringLiteral("Send reset code");
}

QString SyncAccountScreenState::requestNewCodeButtonText() const
{
    const std::optional<int> left = resetCountdown_->remaining();
    return left ? QStringLiteral("Request in ") + validation::cooldownText(*left)
                : QStringLiteral("Request new code");
}

bool SyncAccountScreenState::resetLocked() const
{
    return resetCountdown_->running();
}

qint64 SyncAccountScreenState::nowMs() const
{
    return services_.clock->nowMs();
}

// Changes the address and the end of the wait together. An address brings up the verification
// form, unless form() finds something of higher rank, and no address leaves it.
void SyncAccountScreenState::setPendingVerification(std::optional<QString> email, std::optional<qint64> cooldownEnd)
{
    // Must be compared before the new end is stored, since refreshForm() does not tell whether the
    // end moved.
    const bool endChanged = cooldownEnd != verificationCooldownEnd_;
    pendingVerificationEmail_ = std::move(email);
    verificationCooldownEnd_ = cooldownEnd;
    // Tells the two cases apart: on a switch to the form refreshForm() starts the countdown
    // itself, but when the form was already there it returns early and the countdown has to be
    // started here.
    const Form before = lastForm_;
    refreshForm();
    // A new end while the form stays restarts its countdown.
    if (endChanged && before == Form::Verification && lastForm_ == Form::Verification) {
        verificationCountdown_->start(verificationCooldownEnd_);
    }
    emit changed();
}

void SyncAccountScreenState::clearPendingVerification()
{
    setPendingVerification(std::nullopt, std::nullopt);
}

void SyncAccountScreenState::setResetCooldownEnd(std::optional<qint64> end)
{
    if (end == resetCooldownEnd_) {
        return;
    }
    resetCooldownEnd_ = end;
    // On other forms the end is only stored, and refreshForm() starts the countdown when a reset
    // form appears.
    if (lastForm_ == Form::ResetRequest || lastForm_ == Form::ResetConfirm) {
        resetCountdown_->start(resetCooldownEnd_);
    }
    emit changed();
}

// Leaves the reset forms and forgets what was typed there. The end of the wait is kept on purpose
// of the rule that reopening the request form does not shorten it; confirmPasswordReset() clears
// it separately.
void SyncAccountScreenState::clearPasswordResetState()
{
    resetRequestShown_ = false;
    resetEmail_.reset();
    resetCode_.clear();
    newPassword_.clear();
    confirmPassword_.clear();
    refreshForm();
    emit fieldsChanged();
    emit changed();
}

// Takes one of the busy members by reference, so the flag and its notification cannot drift apart.
// Setting a flag to its present value is silent, which lets flows clear it again at their end.
void SyncAccountScreenState::setFlag(bool& flag, bool value)
{
    if (flag != value) {
        flag = value;
        emit changed();
    }
}

void SyncAccountScreenState::toast(const QString& message, int tone, qint64 durationMs)
{
    // A duration of zero or less stands for the default.
    services_.toasts->show(message, durationMs > 0 ? durationMs : AppToastController::defaultDurationMs, tone);
}

// The forms' commands

void SyncAccountScreenState::submitAuthForm()
{
    // The command repeats the conditions that the button shows, because a key press or a second
    // click can arrive after the state has changed.
    if (!shown_ || submitting_ || form() != Form::Auth) {
        return;
    }
    // Invalid input makes the messages of this form visible and sends no request.
    if (!validation::emailError(email_).isEmpty() || !validation::passwordError(password_, mode_).isEmpty()) {
        errorsShownFor_ = ErrorForm::Auth;
        emit fieldsChanged();
        return;
    }
    runDetached(submit(), QStringLiteral("sync account submit"));
}

void SyncAccountScreenState::confirmVerificationForm()
{
    // Confirming and resending exclude each other, so a code is not checked while a new one is
    // being requested.
    if (!shown_ || verifying_ || resending_ || form() != Form::Verification) {
        return;
    }
    if (!validation::codeError(verificationCode_, SyncAccountCodeKind::verification).isEmpty()) {
        errorsShownFor_ = ErrorForm::Verification;
        emit fieldsChanged();
        return;
    }
    runDetached(confirmVerification(), QStringLiteral("sync account verification"));
}

void SyncAccountScreenState::resendVerificationForm()
{
    // resendLocked() enforces the wait here as well, not just through a disabled button.
    if (!shown_ || verifying_ || resending_ || resendLocked() || form() != Form::Verification) {
        return;
    }
    runDetached(resendVerification(), QStringLiteral("sync account resend"));
}

void SyncAccountScreenState::submitResetRequestForm()
{
    if (!shown_ || requestingResetCode_ || resetLocked() || form() != Form::ResetRequest) {
        return;
    }
    // The request form has only the email field to check, and its error is kept apart from that of
    // the login form.
    if (!validation::emailError(email_).isEmpty()) {
        errorsShownFor_ = ErrorForm::ResetRequest;
        emit fieldsChanged();
        return;
    }
    runDetached(requestPasswordReset(), QStringLiteral("sync account reset request"));
}

void SyncAccountScreenState::confirmResetForm()
{
    if (!shown_ || confirmingReset_ || requestingResetCode_ || form() != Form::ResetConfirm) {
        return;
    }
    // The error getters show the messages of all three fields after one attempt, since they share
    // one ErrorForm value.
    const bool hasErrors = !validation::codeError(resetCode_, SyncAccountCodeKind::passwordReset).isEmpty()
                           || !validation::newPasswordError(newPassword_).isEmpty()
                           || !validation::confirmPasswordError(confirmPassword_, newPassword_).isEmpty();
    if (hasErrors) {
        errorsShownFor_ = ErrorForm::ResetConfirm;
        emit fieldsChanged();
        return;
    }
    runDetached(confirmPasswordReset(), QStringLiteral("sync account reset"));
}

void SyncAccountScreenState::requestNewResetCodeForm()
{
    // Needs no check of the fields: the address comes from the earlier request, and the code and
    // passwords are not part of this one.
    if (!shown_ || confirmingReset_ || requestingResetCode_ || resetLocked() || form() != Form::ResetConfirm) {
        return;
    }
    runDetached(requestNewPasswordResetCode(), QStringLiteral("sync account new reset code"));
}

void SyncAccountScreenState::setRegistering(bool registeringMode)
{
    const SyncAccountFormMode picked = registeringMode ? SyncAccountFormMode::registration : SyncAccountFormMode::login;
    // Picking a tab ends whatever was half done: a session refresh, a pending verification and a
    // password reset. The email and password stay, so the user can switch without typing them
    // again.
    mode_ = picked;
    verificationCode_.clear();
    sessionRefreshMode_ = false;
    clearPendingVerification();
    clearPasswordResetState();
}

void SyncAccountScreenState::openPasswordResetRequest()
{
    if (!shown_ || submitting_) {
        return;
    }
    // Starts the reset from a blank state but keeps the email as typed on the login form.
    password_.clear();
    verificationCode_.clear();
    mode_ = SyncAccountFormMode::login;
    // These fields are cleared directly, because clearPendingVerification() would refresh the form
    // before resetRequestShown_ is set and briefly switch to the login form. The single
    // refreshForm() below goes straight to the request.
    pendingVerificationEmail_.reset();
    verificationCooldownEnd_.reset();
    resetRequestShown_ = true;
    resetEmail_.reset();
    resetCode_.clear();
    newPassword_.clear();
    confirmPassword_.clear();
    refreshForm();
    emit fieldsChanged();
    emit changed();
}

void SyncAccountScreenState::backToLoginFromVerification()
{
    password_.clear();
    verificationCode_.clear();
    mode_ = SyncAccountFormMode::login;
    // Dropping the pending address is what makes form() fall back to the login form; the email
    // field keeps its text.
    clearPendingVerification();
    emit fieldsChanged();
}

void SyncAccountScreenState::backToLoginFromPasswordReset()
{
    password_.clear();
    mode_ = SyncAccountFormMode::login;
    // Unlike the way back from verification, the end of the wait survives, so the next reset
    // request still counts it down.
    clearPasswordResetState();
}

void SyncAccountScreenState::logoutFromButton()
{
    if (!shown_ || submitting_) {
        return;
    }
    runDetached(logout(), QStringLiteral("sync account logout"));
}

// Flows

QCoro::Task<> SyncAccountScreenState::submit()
{
    // Runs a login or a registration. A login goes on through the legal check, the first sync and
    // a recheck of library access; a registration asks for the legal terms first and ends on the
    // verification form. Failures of either are collected and handled in one place at the end.
    if (!shown_ || submitting_) {
        co_return;
    }
    // pageGuard_ can be used without a check because show() creates it before it sets shown_.
    const LifetimeToken alive = pageGuard_->token();
    // A copy, because the user can switch the tab during the wait, and a failure must be handled
    // for the mode that was submitted.
    const SyncAccountFormMode mode = mode_;
    AuthSessionManager* session = services_.session;
    // A disposition left from an earlier login could otherwise announce a sync that did not happen
    // this time.
    lastPostAuthDisposition_.reset();
    setFlag(submitting_, true);

    std::exception_ptr failure;
    try {
        if (mode == SyncAccountFormMode::login) {
            co_await session->login(email_, password_);
            if (!alive) {
                co_return;
            }
            // The password is dropped as soon as the login has succeeded, before the longer steps
            // that follow.
            password_.clear();
            emit fieldsChanged();
            // The login request itself is over. The legal check and the sync run without this
            // flag, so a sign-out is possible during them.
            setFlag(submitting_, false);
            // A refusal has already signed the user out and shown its message, so nothing more is
            // said here.
            const bool legalAccepted = co_await ensureCurrentLegalAcceptance(alive);
            if (!alive || !legalAccepted) {
                co_return;
            }
            if (session->persistenceStatus() == AuthSessionPersistenceStatus::temporary) {
                toast(QStringLiteral("Signed in for this session only. Until secure storage is fixed, Corvane may "
                                     "ask you to log in again next time."),
                      AppToastTone::Info);
            } else {
                toast(QStringLiteral("Logged in."), AppToastTone::Success);
            }
            const bool synced = co_await handlePostAuthSync(alive);
            if (!alive) {
                co_return;
            }
            // Access is rechecked whatever the sync returned, since the login alone may have
            // changed it. The service is optional.
            if (LibraryAccessController* access = services_.access) {
                co_await access->recheck();
                if (!alive) {
                    co_return;
                }
            }
            // Only finished syncs are announced here. handlePostAuthSync() has its own messages
            // for the results that need attention, and an unset disposition means that no sync
            // ran.
            if (synced && lastPostAuthDisposition_) {
                switch (*lastPostAuthDisposition_) {
                case SyncOrchestratorResultDisposition::promotedLocalLibrary:
                    toast(QStringLiteral("Synced your local library."), AppToastTone::Success);
                    break;
                case SyncOrchestratorResultDisposition::pulledCloudLibrary:
                    toast(QStringLiteral("Pulled your cloud library."), AppToastTone::Success);
                    break;
                case SyncOrchestratorResultDisposition::synced:
                case SyncOrchestratorResultDisposition::noOp:
                    toast(QStringLiteral("Sync complete."), AppToastTone::Success);
                    break;
                default:
                    break;
                }
            }
        } else {
            // One payload is used for the local acceptance, the registration request and the mark
            // afterwards, so all three refer to the same documents.
            const LegalAcceptancePayload current = session->currentLegalAcceptancePayload();
            const bool accepted = co_await ensureCurrentLocalLegalAcceptance(
                QPointer<LegalDocumentsScreenState>(services_.legalPage), services_.localLegal, current,
                QStringLiteral("registration"));
            if (!alive) {
                co_return;
            }
            // Declining the terms is no error: the form stays filled and can be submitted again.
            if (!accepted) {
                setFlag(submitting_, false);
                co_return;
            }
            const AuthRegistrationPayload reply =
                co_await session->registerAccount(email_, password_, displayName_, current);
            if (!alive) {
                co_return;
            }
            // Marked as sent only after the registration call has returned, so a failed request
            // leaves the acceptance unsent.
            markCurrentLocalLegalAcceptanceSent(*services_.localLegal, current);
            password_.clear();
            verificationCode_.clear();
            // The reply's address replaces the typed one, so verification and the later login use
            // the same text.
            email_ = reply.email;
            emit fieldsChanged();
            // With the clock at 1,000,000 the end is 1,060,000, and the resend button starts at
            // "Resend in 1:00".
            setPendingVerification(reply.email, nowMs() + kDefaultCooldownMs);
            setFlag(submitting_, false);
            toast(QStringLiteral("Verification code sent."), AppToastTone::Success);
        }
    } catch (...) {
        // The error is kept until the token has been checked, so a failure that arrives after the
        // page closed is dropped without touching it.
        failure = std::current_exception();
    }
    if (!alive) {
        co_return;
    }
    if (failure && !isCancellation(failure)) {
        handleSubmitFailure(failure, mode);
    }
    setFlag(submitting_, false);
}

// Turns a failed submit into the next step the user can take. The error is taken by value, which
// keeps the exception alive while failure points to it.
void SyncAccountScreenState::handleSubmitFailure(std::exception_ptr error, SyncAccountFormMode mode)
{
    const AuthApiException* failure = authFailure(error);
    const bool registeringMode = mode == SyncAccountFormMode::registration;
    // The code says that just the email could not be delivered, so the page goes on to
    // verification, where the user can request another one after the usual wait. The early return
    // replaces the general message.
    if (registeringMode && hasCode(failure, "verification_email_delivery_failed")) {
        password_.clear();
        verificationCode_.clear();
        emit fieldsChanged();
        setPendingVerification(email_.trimmed(), nowMs() + kDefaultCooldownMs);
        toast(QStringLiteral("We could not send the first verification email. Try resending the code."),
              AppToastTone::Error);
        return;
    }
    QString message = actionErrorMessage(error);
    // Both cases are better solved by logging in, so the page switches mode and drops the
    // password. For an address already registered the message from the request is kept; a session
    // that could not be stored gets its own text.
    if (registeringMode && failure
        && (failure->isSessionPersistenceFailure() || hasCode(failure, "email_already_registered"))) {
        password_.clear();
        verificationCode_.clear();
        mode_ = SyncAccountFormMode::login;
        emit fieldsChanged();
        clearPendingVerification();
        if (!hasCode(failure, "email_already_registered")) {
            message = QStringLiteral(
                "This computer could not finish signing you in. We switched you to Log in so you can try again.");
        }
    } else if (!registeringMode && (hasCode(failure, "email_not_verified") || hasCode(failure, "verification_required"))) {
        // An account that is not verified yet leads to the verification form. No code was sent
        // just now, so there is no wait and the resend button works at once.
        verificationCode_.clear();
        emit fieldsChanged();
        setPendingVerification(email_.trimmed(), std::nullopt);
    }
    toast(message, AppToastTone::Error);
}

// Returns true when login may continue. If the server asks for acceptance, the local acceptance
// comes first, then the server is told, then the local record is marked as sent.
QCoro::Task<bool> SyncAccountScreenState::ensureCurrentLegalAcceptance(LifetimeToken alive)
{
    AuthSessionManager* session = services_.session;
    const LegalDocumentStatusPayload status = co_await session->legalStatus();
    // This returns before the token is checked, so the caller must check the page itself, as
    // submit() does.
    if (!status.requiresAcceptance) {
        co_return true;
    }
    if (!alive) {
        co_return false;
    }
    const LegalAcceptancePayload current = session->currentLegalAcceptancePayload();
    LocalLegalAcceptanceController* records = services_.localLegal;
    const bool accepted = co_await ensureCurrentLocalLegalAcceptance(
        QPointer<LegalDocumentsScreenState>(services_.legalPage), records, current, QStringLiteral("legalGate"));
    if (!alive) {
        co_return false;
    }
    if (accepted) {
        // The server is told before the local mark is set. If this call throws, the acceptance
        // stays unsent and the error reaches submit().
        co_await session->acceptCurrentLegalDocuments();
        if (!alive) {
            co_return false;
        }
        markCurrentLocalLegalAcceptanceSent(*records, current);
        co_return true;
    }
    // The login has already succeeded here, so declining has to end the session again; otherwise
    // the user would stay signed in without the terms.
    co_await session->logout();
    if (alive) {
        toast(QStringLiteral("Legal terms must be accepted before using sync."), AppToastTone::Error);
    }
    co_return false;
}

// Runs the sync that follows a login and reports results that need attention. True lets submit()
// announce a finished sync, while false means that the problem has been shown or the page is gone.
QCoro::Task<bool> SyncAccountScreenState::handlePostAuthSync(LifetimeToken alive)
{
    // Without a sync function the disposition stays unset, so true causes no message about a sync.
    if (!services_.runSync) {
        co_return true;
    }
    const SyncOrchestratorRequest request{.trigger = SyncOrchestratorTrigger::postAuth};
    const SyncOrchestratorRunResult result = co_await services_.runSync(request);
    if (!alive) {
        co_return false;
    }
    lastPostAuthDisposition_ = result.disposition;
    // Tested before the switch, because this failure is cured by signing in again and not by the
    // general message for failed syncs.
    if (result.disposition == SyncOrchestratorResultDisposition::failed && isAuthContextMismatch(result.error)) {
        showDeviceSessionRefresh();
        co_return false;
    }
    switch (result.disposition) {
    case SyncOrchestratorResultDisposition::synced:
    case SyncOrchestratorResultDisposition::noOp:
    case SyncOrchestratorResultDisposition::promotedLocalLibrary:
    case SyncOrchestratorResultDisposition::pulledCloudLibrary:
    // Returns true without a message, and submit() has none for it either: a login without a
    // configured sync simply ends.
    case SyncOrchestratorResultDisposition::blockedNotConfigured:
        co_return true;
    case SyncOrchestratorResultDisposition::needsSourceChoice:
        toast(QStringLiteral("Sync needs your choice before cloud sync can continue."), AppToastTone::Info);
        co_return true;
    case SyncOrchestratorResultDisposition::needsSyncRecovery:
        toast(QStringLiteral("Sync needs recovery before cloud sync can continue."), AppToastTone::Info);
        co_return true;
    case SyncOrchestratorResultDisposition::blockedLegal:
        toast(QStringLiteral("Legal terms must be accepted before using sync."), AppToastTone::Error);
        co_return false;
    case SyncOrchestratorResultDisposition::blockedAccountMismatch:
        toast(QStringLiteral("This local library belongs to another sync account."), AppToastTone::Error);
        co_return false;
    case SyncOrchestratorResultDisposition::blockedRestoreInProgress:
        // Stays for 10,000 ms in place of the default.
        toast(QStringLiteral("A cloud restore is still in progress. Try again shortly."), AppToastTone::Info, 10000);
        co_return false;
    case SyncOrchestratorResultDisposition::failed:
        // The login itself worked, so this counts as handled. submit() adds no second toast, since
        // it has no text for this result.
        toast(QStringLiteral("Logged in, but sync could not finish: ") + result.errorMessage(),
              AppToastTone::Error);
        co_return true;
    }
    co_return true;
}

// Brings back the login form although a session may still be held, so that the user can get a new
// one for this device.
void SyncAccountScreenState::showDeviceSessionRefresh()
{
    password_.clear();
    mode_ = SyncAccountFormMode::login;
    // Set before the clearing calls below, because each of them refreshes the form and would
    // otherwise pick the session actions while a session is held.
    sessionRefreshMode_ = true;
    clearPendingVerification();
    verificationCode_.clear();
    clearPasswordResetState();
    const QString email = services_.session->userEmail().value_or(QString()).trimmed();
    // The session's own address is preferred, so the refresh starts with the right account; the
    // typed text stays if there is none.
    if (!email.isEmpty()) {
        email_ = email;
    }
    refreshForm();
    emit fieldsChanged();
    emit changed();
    toast(QStringLiteral("This device\u2019s sync session needs to be refreshed before sync can continue."),
          AppToastTone::Error);
}

// Serves the page's button and the binding sheet. It uses the same flag as submit(), so a logout
// and a login request exclude each other. Errors end in a toast here and are not passed to the
// caller.
QCoro::Task<> SyncAccountScreenState::logout()
{
    if (!shown_ || submitting_) {
        co_return;
    }
    const LifetimeToken alive = pageGuard_->token();
    setFlag(submitting_, true);
    std::exception_ptr failure;
    try {
        co_await services_.session->logout();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) {
        co_return;
    }
    // A cancelled logout shows neither message, but the flag below is still released.
    if (!failure) {
        toast(QStringLiteral("Logged out."), AppToastTone::Success);
    } else if (!isCancellation(failure)) {
        toast(actionErrorMessage(failure), AppToastTone::Error);
    }
    setFlag(submitting_, false);
}

QCoro::Task<> SyncAccountScreenState::resendVerification()
{
    // A copy is taken for the whole request, so the address sent does not follow later changes of
    // the page.
    const QString address = pendingVerificationEmail();
    if (!shown_ || address.isEmpty() || resending_) {
        co_return;
    }
    const LifetimeToken alive = pageGuard_->token();
    setFlag(resending_, true);
    std::exception_ptr failure;
    try {
        const EmailVerificationPayload reply = co_await services_.session->resendEmailVerification(address);
        if (!alive) {
            co_return;
        }
        email_ = reply.email;
        emit fieldsChanged();
        // The form stays the same but the end is new, so setPendingVerification() restarts the
        // countdown.
        setPendingVerification(reply.email, nowMs() + kDefaultCooldownMs);
        toast(QStringLiteral("Verification code sent."), AppToastTone::Success);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) {
        co_return;
    }
    if (failure && !isCancellation(failure)) {
        const AuthApiException* refusal = authFailure(failure);
        // Only a refusal that concerns timing locks the button. "Too soon" without a stated wait
        // counts as 60 seconds; an exceeded limit without one sets no lock. A stated 90 gives an
        // end 90,000 ms from now.
        std::optional<qint64> lockedUntil;
        if (hasCode(refusal, "verification_resend_too_soon")) {
            lockedUntil = nowMs() + refusal->retryAfterSeconds().value_or(60) * qint64(1000);
        } else if (hasCode(refusal, "verification_resend_limit_exceeded") && refusal->retryAfterSeconds()) {
            lockedUntil = nowMs() + *refusal->retryAfterSeconds() * qint64(1000);
        }
        if (lockedUntil) {
            // Keeps the address and replaces only the end, so the countdown follows the server's
            // wait.
            setPendingVerification(pendingVerificationEmail_, lockedUntil);
        }
        toast(actionErrorMessage(failure), AppToastTone::Error);
    }
    setFlag(resending_, false);
}

QCoro::Task<> SyncAccountScreenState::confirmVerification()
{
    const QString address = pendingVerificationEmail();
    if (!shown_ || address.isEmpty() || verifying_) {
        co_return;
    }
    const LifetimeToken alive = pageGuard_->token();
    setFlag(verifying_, true);
    std::exception_ptr failure;
    try {
        const EmailVerificationPayload reply =
            co_await services_.session->confirmEmailVerification(address, verificationCode_);
        if (!alive) {
            co_return;
        }
        // Verifying does not sign the user in, so the page returns to the login form with the
        // address filled in and the password empty.
        password_.clear();
        verificationCode_.clear();
        email_ = reply.email;
        mode_ = SyncAccountFormMode::login;
        emit fieldsChanged();
        // Comes after the mode is set, so the form that replaces the verification form is already
        // the login variant.
        clearPendingVerification();
        toast(QStringLiteral("Email verified. Log in to continue."), AppToastTone::Success);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) {
        co_return;
    }
    if (failure && !isCancellation(failure)) {
        toast(actionErrorMessage(failure), AppToastTone::Error);
    }
    setFlag(verifying_, false);
}

QCoro::Task<> SyncAccountScreenState::requestPasswordReset()
{
    // Trimmed just as the validation does it, so the address sent is the one that passed the
    // check.
    const QString address = email_.trimmed();
    if (!shown_ || address.isEmpty() || requestingResetCode_) {
        co_return;
    }
    const LifetimeToken alive = pageGuard_->token();
    setFlag(requestingResetCode_, true);
    std::exception_ptr failure;
    try {
        const PasswordResetPayload reply = co_await services_.session->requestPasswordReset(address);
        if (!alive) {
            co_return;
        }
        resetCode_.clear();
        newPassword_.clear();
        confirmPassword_.clear();
        // Remembered apart from the email field: its presence selects the confirmation form, and
        // the later requests go to this address.
        resetEmail_ = address;
        // Only a positive wait from the server is used: 30 gives an end 30,000 ms from now, while
        // a missing or zero value gives 60,000.
        resetCooldownEnd_ = nowMs() + (reply.retryAfterSeconds.value_or(0) > 0 ? *reply.retryAfterSeconds * 1000
                                                                                : kDefaultCooldownMs);
        // Both the remembered address and this flag are needed, because form() would keep showing
        // the request form while the flag is set.
        resetRequestShown_ = false;
        // Request and confirmation are two forms: the countdown starts afresh on the new one.
        refreshForm();
        emit fieldsChanged();
        emit changed();
        // The wording leaves open whether an account exists for the address.
        toast(QStringLiteral("If that email can reset a password, a code has been sent."), AppToastTone::Success);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) {
        co_return;
    }
    if (failure && !isCancellation(failure)) {
        toast(actionErrorMessage(failure), AppToastTone::Error);
    }
    setFlag(requestingResetCode_, false);
}

// Asks for another code while the confirmation form stays. It uses the remembered address and not
// the email field.
QCoro::Task<> SyncAccountScreenState::requestNewPasswordResetCode()
{
    const QString address = resetEmail();
    if (!shown_ || address.isEmpty() || requestingResetCode_) {
        co_return;
    }
    const LifetimeToken alive = pageGuard_->token();
    setFlag(requestingResetCode_, true);
    std::exception_ptr failure;
    try {
        const PasswordResetPayload reply = co_await services_.session->requestPasswordReset(address);
        if (!alive) {
            co_return;
        }
        // A code typed for the earlier email is dropped, but the new password stays, since it does
        // not depend on the code.
        resetCode_.clear();
        emit fieldsChanged();
        // The form does not switch here, so the setter is needed to restart the visible countdown;
        // refreshForm() would return early.
        setResetCooldownEnd(nowMs() + (reply.retryAfterSeconds.value_or(0) > 0 ? *reply.retryAfterSeconds * 1000
                                                                               : kDefaultCooldownMs));
        toast(QStringLiteral("If that email can reset a password, a new code has been sent."), AppToastTone::Success);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) {
        co_return;
    }
    if (failure && !isCancellation(failure)) {
        toast(actionErrorMessage(failure), AppToastTone::Error);
    }
    setFlag(requestingResetCode_, false);
}

QCoro::Task<> SyncAccountScreenState::confirmPasswordReset()
{
    const QString address = resetEmail();
    if (!shown_ || address.isEmpty() || confirmingReset_) {
        co_return;
    }
    const LifetimeToken alive = pageGuard_->token();
    setFlag(confirmingReset_, true);
    std::exception_ptr failure;
    try {
        co_await services_.session->confirmPasswordReset(address, resetCode_, newPassword_);
        if (!alive) {
            co_return;
        }
        password_.clear();
        // The login form gets the address whose password was just changed, even if the email field
        // held something else.
        email_ = address;
        mode_ = SyncAccountFormMode::login;
        // clearPasswordResetState() keeps the wait, so it is dropped here: after a finished reset
        // a later request may start at once.
        resetCooldownEnd_.reset();
        clearPasswordResetState();
        toast(QStringLiteral("Password reset. Log in to continue."), AppToastTone::Success);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) {
        co_return;
    }
    if (failure && !isCancellation(failure)) {
        toast(actionErrorMessage(failure), AppToastTone::Error);
    }
    // Reached after success and after failure alike, but not once the page has closed; show()
    // clears the flag in that case.
    setFlag(confirmingReset_, false);
}

}  // namespace corvane
