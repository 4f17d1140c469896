/*
 * Owns the signed-in session in memory and keeps it in step with a persistent store. restore()
 * loads what was saved. login() and the token refresh both end in applyPayload(), which writes the
 * store before it changes the memory, while signing out goes through clearSession(), which empties
 * the memory first. Work runs in coroutines that can be overtaken by a sign-out, a new sign-in or
 * the end of the manager, so they take a lifetime token before suspending and test it before
 * applying a result to the shared state. Concurrent restores and concurrent refreshes each share
 * one run.
 */
#include "application/sync_orchestration/auth_session_manager.h"

#include "core/utils/app_logger.h"
#include "core/utils/cancellation.h"
#include "core/utils/detached_task.h"
#include "infrastructure/preferences/persistent_auth_session_store.h"
#include "infrastructure/preferences/sync_device_id_provider.h"

#include <QtCore/QLocale>
#include <QtCore/QPromise>
#include <qcoro/qcorofuture.h>

namespace corvane {

namespace {

const QString kCategory = QStringLiteral("sync");

QString systemLanguageTag()
{
    // QLocale::name() gives language and territory with an underscore, so en_US becomes en-US
    // here.
    QString tag = QLocale::system().name();
    tag.replace(QLatin1Char('_'), QLatin1Char('-'));
    return tag;
}

AuthRuntimeSession sessionFromPayload(const AuthSessionPayload& payload)
{
    // Designated initializers leave an unnamed field at its default without an error, so a field
    // added to the runtime session has to be copied here as well.
    return {.refreshToken = payload.refreshToken,
            .accessToken = payload.accessToken,
            .accessTokenExpiresAt = payload.accessTokenExpiresAt,
            .refreshTokenExpiresAt = payload.refreshTokenExpiresAt,
            .user = payload.user,
            .account = payload.account,
            .device = payload.device};
}

QString errorText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

}  // namespace

// A null logger falls back to the shared instance, so the failure paths below use logger_
// unchecked. api_ may stay null and is tested where it is needed.
AuthSessionManager::AuthSessionManager(std::shared_ptr<PersistentAuthSessionStore> store,
                                       SyncDeviceIdProvider& deviceIds, std::unique_ptr<HttpAuthApiClient> api,
                                       const Clock& clock, AppLogger* logger, QObject* parent)
    : QObject(parent),
      store_(std::move(store)),
      deviceIds_(deviceIds),
      api_(std::move(api)),
      clock_(clock),
      logger_(logger ? logger : &AppLogger::instance())
{
}

AuthSessionManager::~AuthSessionManager()
{
    // Coroutines that are still suspended hold tokens of this guard. Ending it lets them notice on
    // resuming that the manager is gone, before they touch its members.
    guard_.end();
}

std::optional<QString> AuthSessionManager::accountId() const
{
    // An empty result has two meanings, here and in the four accessors below: nobody is signed in,
    // or the session itself has no such value.
    return session_ ? session_->accountId() : std::nullopt;
}

std::optional<QString> AuthSessionManager::accountName() const
{
    return session_ ? session_->accountName() : std::nullopt;
}

std::optional<QString> AuthSessionManager::userEmail() const
{
    return session_ ? session_->userEmail() : std::nullopt;
}

std::optional<QString> AuthSessionManager::displayName() const
{
    return session_ ? session_->displayName() : std::nullopt;
}

std::optional<QString> AuthSessionManager::clientDeviceId() const
{
    return session_ ? session_->clientDeviceId() : std::nullopt;
}

void AuthSessionManager::notify()
{
    if (!disposed_) {
        emit changed();
    }
}

void AuthSessionManager::dispose()
{
    // The flag silences notify() and makes clearSession() a no-op, while ending the guard stops
    // the coroutines that are already under way.
    disposed_ = true;
    guard_.end();
}

// Callers invoke this before their first wait, so a build without an API client fails at once
// instead of after a device id lookup or a token refresh.
HttpAuthApiClient& AuthSessionManager::requireApi() const
{
    if (!api_) {
        throw AuthNotConfiguredError();
    }
    return *api_;
}

QCoro::Task<> AuthSessionManager::restore()
{
    if (session_) {
        co_return;
    }
    // restoring_ is never emptied, so the store is read at most once. After a sign-out a further
    // call waits on the finished future and does not bring the old session back.
    if (!restoring_) {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        // The future is kept before runRestore() is called because a QCoro task runs at once up to
        // its first suspension. A restore() made during that stretch already finds something to
        // join.
        restoring_ = promise->future();
        runDetached(runRestore(promise), QStringLiteral("auth session restore"));
    }
    // The local copy keeps the wait independent of the member, which may be destroyed before the
    // read ends.
    QFuture<void> restoring = *restoring_;
    co_await restoring;
}

QCoro::Task<> AuthSessionManager::runRestore(std::shared_ptr<QPromise<void>> promise)
{
    const LifetimeToken alive = guard_.token();
    // The shared pointer keeps the store alive through the read even if the manager is destroyed
    // meanwhile.
    const std::shared_ptr<PersistentAuthSessionStore> store = store_;
    std::optional<AuthStoredSession> stored;
    // The handlers only record what happened, since C++ does not allow co_await inside a catch
    // block and the cleanup further down has to wait for the store.
    std::exception_ptr readFailure;
    bool unavailable = false;
    try {
        stored = co_await store->read();
    } catch (const AuthSessionStoreUnavailableError&) {
        unavailable = true;
    } catch (...) {
        readFailure = std::current_exception();
    }
    // A sign-in that finished while the store was read is newer than what it held.
    if (!alive || session_) {
        // Every way out has to finish the promise, or the callers waiting in restore() would never
        // resume.
        promise->finish();
        co_return;
    }
    std::exception_ptr outcome;
    if (stored) {
        // Expiry is not looked at here. An outdated access token is restored as it is, and
        // getAccessToken() refreshes it on first use.
        session_ = AuthRuntimeSession::fromStoredSession(*stored);
        status_ = AuthSessionStatus::authenticated;
        persistenceStatus_ = AuthSessionPersistenceStatus::available;
    } else if (unavailable) {
        // The keychain item is left alone: it may be readable next time.
        status_ = AuthSessionStatus::signedOut;
        persistenceStatus_ = AuthSessionPersistenceStatus::unavailable;
    } else if (readFailure) {
        // Malformed metadata or a broken keychain entry: remove what cannot be read.
        try {
            // Passing false holds back the signal, so listeners get a single one from the notify()
            // below, once the state is complete.
            co_await clearSession(false);
        } catch (...) {
            outcome = std::current_exception();
        }
        if (!alive) {
            promise->finish();
            co_return;
        }
        status_ = AuthSessionStatus::signedOut;
    } else {
        status_ = AuthSessionStatus::signedOut;
        persistenceStatus_ = AuthSessionPersistenceStatus::available;
    }
    notify();
    // The exception has to be stored before finish(), because a finished promise accepts nothing
    // more. Listeners were told about the signed-out state first, so a failed cleanup does not
    // hide it from them.
    if (outcome) {
        promise->setException(outcome);
    }
    promise->finish();
}

QCoro::Task<AuthRequestContext> AuthSessionManager::buildRequestContext(QString email, QString password,
                                                                        std::optional<QString> displayName,
                                                                        std::optional<OrderedJson> legalAcceptance)
{
    const std::optional<QString> deviceId = co_await deviceIds_.getDeviceId();
    // An id made only of blanks counts as missing. A usable one is sent exactly as the provider
    // gave it, without trimming.
    if (!deviceId || deviceId->trimmed().isEmpty()) {
        throw AuthDeviceIdMissingError();
    }
    // The e-mail is trimmed, but the password goes out as typed because blanks may belong to it.
    AuthRequestContext context{.email = email.trimmed(),
                               .password = password,
                               .clientDeviceId = *deviceId,
                               .displayName = std::nullopt,
                               .legalAcceptance = std::move(legalAcceptance)};
    if (displayName) {
        context.displayName = displayName->trimmed();
    }
    co_return context;
}

// Makes a server answer the current session, with three results. A saved session gives the status
// available, and an unavailable store still signs in but only as temporary. Any other store error
// drops the session, clears the store and throws. Both login() and runRefresh() use it, so a
// refresh whose result cannot be saved signs the user out too.
QCoro::Task<AuthRuntimeSession> AuthSessionManager::applyPayload(AuthSessionPayload payload)
{
    const LifetimeToken alive = guard_.token();
    AuthRuntimeSession session = sessionFromPayload(payload);
    const std::shared_ptr<PersistentAuthSessionStore> store = store_;
    std::optional<QString> persistenceFailure;
    bool unavailable = false;
    try {
        co_await store->write(session.toStoredSession());
    } catch (const AuthSessionStoreUnavailableError&) {
        unavailable = true;
    } catch (const std::exception& error) {
        persistenceFailure = errorText(error);
    }
    // The write may have completed by now. Only the change in memory and the signal are skipped.
    if (!alive) {
        throw OperationCancelledError();
    }
    if (persistenceFailure) {
        logger_->error(QStringLiteral("auth session persistence failed"), kCategory, AppLogValue(*persistenceFailure),
                       {{QStringLiteral("error"), *persistenceFailure}});
        // Memory is emptied before the wait for clear(), so nobody can pick up the previous
        // session while the store is being cleaned.
        session_.reset();
        status_ = AuthSessionStatus::signedOut;
        persistenceStatus_ = AuthSessionPersistenceStatus::available;
        try {
            // A failed write may have left part of the data behind. An error here is only logged,
            // so that the caller still learns of the original failure.
            co_await store->clear();
        } catch (const std::exception& error) {
            logger_->error(QStringLiteral("auth session cleanup after persistence failure also failed"), kCategory,
                           AppLogValue(errorText(error)), {{QStringLiteral("error"), errorText(error)}});
        }
        // clear() suspended, so the earlier check no longer tells whether the manager still
        // exists.
        if (alive) {
            notify();
        }
        // No HTTP status is given because the server did accept the sign-in. Callers can recognise
        // the case by its code.
        throw AuthApiException(QStringLiteral("You signed in, but the app could not securely save your session on "
                                              "this computer. Please try again. If it keeps happening, restart the "
                                              "app and try once more."),
                               std::nullopt, QStringLiteral("session_persistence_failed"));
    }
    session_ = session;
    status_ = AuthSessionStatus::authenticated;
    persistenceStatus_ =
        unavailable ? AuthSessionPersistenceStatus::temporary : AuthSessionPersistenceStatus::available;
    notify();
    co_return session;
}

QCoro::Task<AuthRuntimeSession> AuthSessionManager::login(QString email, QString password)
{
    HttpAuthApiClient& api = requireApi();
    const LifetimeToken alive = guard_.token();
    const AuthRequestContext context = co_await buildRequestContext(email, password, std::nullopt, std::nullopt);
    // The reference api points into the manager, so it must not be used after a wait until the
    // token has been tested.
    if (!alive) {
        throw OperationCancelledError();
    }
    AuthSessionPayload payload = co_await api.login(context);
    if (!alive) {
        throw OperationCancelledError();
    }
    AuthRuntimeSession session = co_await applyPayload(std::move(payload));
    co_return session;
}

QCoro::Task<AuthRegistrationPayload> AuthSessionManager::registerAccount(
    QString email, QString password, std::optional<QString> displayName,
    std::optional<LegalAcceptancePayload> legalAcceptance)
{
    HttpAuthApiClient& api = requireApi();
    const LifetimeToken alive = guard_.token();
    std::optional<OrderedJson> acceptance;
    if (legalAcceptance) {
        acceptance = legalAcceptance->toJson();
    }
    const AuthRequestContext context = co_await buildRequestContext(email, password, displayName, acceptance);
    if (!alive) {
        throw OperationCancelledError();
    }
    // The answer is passed straight on and no member is used afterwards, so no further lifetime
    // test follows.
    AuthRegistrationPayload result = co_await api.registerAccount(context);
    co_return result;
}

QCoro::Task<EmailVerificationPayload> AuthSessionManager::confirmEmailVerification(QString email, QString code)
{
    // The client takes the code first and the e-mail second, the reverse of this method. Both are
    // strings, so the compiler would not notice a swap.
    EmailVerificationPayload result = co_await requireApi().confirmEmailVerification(code, email);
    co_return result;
}

QCoro::Task<EmailVerificationPayload> AuthSessionManager::resendEmailVerification(QString email)
{
    EmailVerificationPayload result = co_await requireApi().resendEmailVerification(email);
    co_return result;
}

QCoro::Task<PasswordResetPayload> AuthSessionManager::requestPasswordReset(QString email)
{
    PasswordResetPayload result = co_await requireApi().requestPasswordReset(email.trimmed());
    co_return result;
}

QCoro::Task<PasswordResetPayload> AuthSessionManager::confirmPasswordReset(QString email, QString code,
                                                                           QString newPassword)
{
    // Code and e-mail are trimmed because pasted text often brings blanks along. The new password
    // is passed on unchanged.
    PasswordResetPayload result = co_await requireApi().confirmPasswordReset(code.trimmed(), email.trimmed(),
                                                                             newPassword);
    co_return result;
}

QCoro::Task<std::optional<QString>> AuthSessionManager::getAccessToken()
{
    const LifetimeToken alive = guard_.token();
    co_await restore();
    if (!alive || !session_) {
        co_return std::nullopt;
    }
    const std::optional<QString>& token = session_->accessToken;
    // With the margin of 30000 ms, a token expiring at 100000 is still handed out at 69999 but
    // refreshed from 70000 on. A blank token or an unknown expiry also leads to the refresh.
    if (token && !token->trimmed().isEmpty() && session_->accessTokenExpiresAt
        && *session_->accessTokenExpiresAt > clock_.nowMs() + kAccessTokenExpiryMarginMs) {
        std::optional<QString> usable = *token;  // a copy: co_return moves from a named value
        co_return usable;
    }
    std::optional<QString> refreshed = co_await sharedRefresh();
    co_return refreshed;
}

// Skips the expiry test of getAccessToken() and asks the server even if the held token still looks
// valid. The restore comes first so that a saved refresh token can be used.
QCoro::Task<std::optional<QString>> AuthSessionManager::refreshAccessToken()
{
    const LifetimeToken alive = guard_.token();
    co_await restore();
    if (!alive) {
        co_return std::nullopt;
    }
    std::optional<QString> refreshed = co_await sharedRefresh();
    co_return refreshed;
}

// Callers that arrive while a refresh is running receive its future. Without this, each of them
// would send the same refresh token to the server.
QCoro::Task<std::optional<QString>> AuthSessionManager::sharedRefresh()
{
    const std::function<QCoro::Task<std::optional<QString>>()> start = [this] { return runRefresh(); };
    QFuture<std::optional<QString>> flight = refreshFlight_.run(start);
    std::optional<QString> token = co_await flight;
    co_return token;
}

// Reports every failure as an empty result instead of throwing. Only a rejection by the server
// ends the session; other request failures leave it in place for a later attempt.
QCoro::Task<std::optional<QString>> AuthSessionManager::runRefresh()
{
    const LifetimeToken alive = guard_.token();
    if (!api_ || !session_) {
        co_return std::nullopt;
    }
    HttpAuthApiClient& api = *api_;
    // A copy, because session_ can be replaced or emptied during the request. It later shows
    // whether the answer still belongs to the current session.
    const QString sentRefreshToken = session_->refreshToken;
    AuthSessionPayload payload;
    bool rejected = false;
    try {
        payload = co_await api.refresh(sentRefreshToken);
    } catch (const AuthApiException& error) {
        const std::optional<int> status = error.statusCode();
        // A 401 marks the refresh token as rejected. A 503, or an error without a status, says
        // nothing about the token, so the session stays.
        if (!status || (*status != 400 && *status != 401 && *status != 403)) {
            co_return std::nullopt;
        }
        rejected = true;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    if (rejected) {
        // The refresh token is dead: this computer is signed out.
        if (alive && session_ && session_->refreshToken == sentRefreshToken) {
            try {
                co_await clearSession(true);
            } catch (const std::exception& clearFailure) {
                // clearSession() has already emptied the memory by the time the store fails, so a
                // warning is enough here.
                logger_->warning(QStringLiteral("clearing a rejected session failed"), kCategory, {},
                                 AppLogValue(errorText(clearFailure)));
            }
        }
        co_return std::nullopt;
    }
    // A sign-out while the refresh ran wins over its answer.
    if (!alive || !session_ || session_->refreshToken != sentRefreshToken) {
        co_return std::nullopt;
    }
    try {
        const AuthRuntimeSession session = co_await applyPayload(std::move(payload));
        std::optional<QString> token = session.accessToken;
        co_return token;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<> AuthSessionManager::logout()
{
    const LifetimeToken alive = guard_.token();
    // Restoring first lets a session that was saved but not yet read be ended on the server too.
    co_await restore();
    if (!alive) {
        co_return;
    }
    if (session_ && api_) {
        try {
            co_await api_->logout(session_->refreshToken);
        } catch (const std::exception&) {
            // Signing out here never depends on the network.
        }
        if (!alive) {
            co_return;
        }
    }
    // Runs even when no session was held, so the store is cleared in that case as well.
    co_await clearSession(true);
}

QCoro::Task<> AuthSessionManager::clearSession(bool notifyListeners)
{
    const LifetimeToken alive = guard_.token();
    // After dispose() neither the memory nor the store is touched.
    if (disposed_) {
        co_return;
    }
    // Emptied before the store is asked, so getAccessToken() stops handing out the token while
    // clear() is still running.
    session_.reset();
    status_ = AuthSessionStatus::signedOut;
    const std::shared_ptr<PersistentAuthSessionStore> store = store_;
    bool unavailable = false;
    try {
        // An unavailable store is not an error for the caller: it ends as a persistence status
        // with a normal return. Other exceptions are rethrown and leave the previous persistence
        // status.
        co_await store->clear();
    } catch (const AuthSessionStoreUnavailableError&) {
        unavailable = true;
    } catch (...) {
        // The session is gone in memory already: views must not keep showing
        // it signed in while the caller reports the keyring's error.
        if (alive && notifyListeners) {
            notify();
        }
        throw;
    }
    if (!alive) {
        co_return;
    }
    persistenceStatus_ =
        unavailable ? AuthSessionPersistenceStatus::unavailable : AuthSessionPersistenceStatus::available;
    if (notifyListeners) {
        notify();
    }
}

// getAccessToken() returns nothing both when signed out and when a refresh failed, so both cases
// end in this one error.
QCoro::Task<QString> AuthSessionManager::requireAccessToken()
{
    const std::optional<QString> token = co_await getAccessToken();
    if (!token || token->trimmed().isEmpty()) {
        throw AuthApiException(QStringLiteral("Please sign in before continuing."), std::nullopt,
                               QStringLiteral("auth_session_required"));
    }
    QString copy = *token;
    co_return copy;
}

QCoro::Task<LegalDocumentStatusPayload> AuthSessionManager::legalStatus()
{
    // Called only for its check, so that a missing configuration is reported ahead of a missing
    // sign-in.
    requireApi();
    const LifetimeToken alive = guard_.token();
    const QString token = co_await requireAccessToken();
    if (!alive) {
        throw OperationCancelledError();
    }
    LegalDocumentStatusPayload result = co_await api_->legalStatus(token);
    co_return result;
}

QCoro::Task<LegalAcceptanceResponsePayload> AuthSessionManager::acceptCurrentLegalDocuments()
{
    requireApi();
    const LifetimeToken alive = guard_.token();
    const QString token = co_await requireAccessToken();
    if (!alive) {
        throw OperationCancelledError();
    }
    // The payload is built after the wait for the token, so it carries the system locale of that
    // moment.
    LegalAcceptanceResponsePayload result =
        co_await api_->acceptLegalDocuments(currentLegalAcceptancePayload().toJson(), token);
    co_return result;
}

// Only files the request: session_ and the store are left as they are. Signing out afterwards is
// up to the caller, through clearSession().
QCoro::Task<AccountDeletionRequestResponsePayload> AuthSessionManager::requestAccountDeletion()
{
    requireApi();
    const LifetimeToken alive = guard_.token();
    const QString token = co_await requireAccessToken();
    if (!alive) {
        throw OperationCancelledError();
    }
    AccountDeletionRequestResponsePayload result =
        co_await api_->requestAccountDeletion(token, currentAccountDeletionRequestPayload());
    co_return result;
}

LegalAcceptancePayload AuthSessionManager::currentLegalAcceptancePayload() const
{
    return LegalDocumentCatalog::acceptancePayload(systemLanguageTag());
}

AccountDeletionRequestPayload AuthSessionManager::currentAccountDeletionRequestPayload() const
{
    return {.locale = systemLanguageTag()};
}

}  // namespace corvane
