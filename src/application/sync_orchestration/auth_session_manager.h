// The one owner of the signed-in state of an opened library: keeps the
// session in memory, persists it (refresh token in the secret store, the rest
// in the preferences), hands out access tokens (refreshing them shortly before
// they expire, one refresh at a time) and is the only way the app talks to
// the account side of the cloud API.
#pragma once

#include "application/services/legal_document_catalog.h"
#include "infrastructure/network/sync_access_token_provider.h"
#include "core/utils/clock.h"
#include "core/utils/lifetime_guard.h"
#include "core/utils/single_flight.h"
#include "domain/models/auth_session_models.h"
#include "infrastructure/network/auth_api_client.h"

#include <QtCore/QFuture>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace corvane {

class AppLogger;
class PersistentAuthSessionStore;
class SyncDeviceIdProvider;

enum class AuthSessionStatus { restoring, signedOut, authenticated };

// available: the secret store works and the state is saved; unavailable: it
// was found unusable while restoring or clearing (nobody is signed in);
// temporary: signed in, but only in memory until the app quits.
enum class AuthSessionPersistenceStatus { available, unavailable, temporary };

// An operation that needs the account service while the build has none.
class AuthNotConfiguredError : public std::logic_error {
public:
    AuthNotConfiguredError() : std::logic_error("Sync auth is not configured.") {}
};

// Sign-in or registration without a device id to send.
class AuthDeviceIdMissingError : public std::logic_error {
public:
    AuthDeviceIdMissingError() : std::logic_error("A client device id is required for auth.") {}
};

class AuthSessionManager : public QObject, public SyncAccessTokenProvider {
    Q_OBJECT
public:
    // Tokens count as expired this long before their expiry time.
    static constexpr qint64 kAccessTokenExpiryMarginMs = 30'000;

    // Without an API client (no cloud configured) every server operation
    // fails with AuthNotConfiguredError. The device-id provider must outlive
    // the manager. Nothing starts until restore() is called.
    AuthSessionManager(std::shared_ptr<PersistentAuthSessionStore> store, SyncDeviceIdProvider& deviceIds,
                       std::unique_ptr<HttpAuthApiClient> api, const Clock& clock = Clock::system(),
                       AppLogger* logger = nullptr, QObject* parent = nullptr);
    ~AuthSessionManager() override;

    AuthSessionStatus status() const { return status_; }
    AuthSessionPersistenceStatus persistenceStatus() const { return persistenceStatus_; }
    const std::optional<AuthRuntimeSession>& currentSession() const { return session_; }
    bool hasRuntimeSession() const { return session_.has_value(); }
    // Cloud sync is configured for this build.
    bool hasApiClient() const { return api_ != nullptr; }

    std::optional<QString> accountId() const;
    std::optional<QString> accountName() const;
    std::optional<QString> userEmail() const;
    std::optional<QString> displayName() const;
    std::optional<QString> clientDeviceId() const;

    // Reads the saved session once per manager; later calls join that read.
    // Completes at once while a session is held.
    QCoro::Task<> restore();

    QCoro::Task<AuthRuntimeSession> login(QString email, QString password);
    // Creates no session: the account goes on with e-mail verification.
    QCoro::Task<AuthRegistrationPayload> registerAccount(QString email, QString password,
                                                         std::optional<QString> displayName = std::nullopt,
                                                         std::optional<LegalAcceptancePayload> legalAcceptance =
                                                             std::nullopt);
    QCoro::Task<EmailVerificationPayload> confirmEmailVerification(QString email, QString code);
    QCoro::Task<EmailVerificationPayload> resendEmailVerification(QString email);
    QCoro::Task<PasswordResetPayload> requestPasswordReset(QString email);
    QCoro::Task<PasswordResetPayload> confirmPasswordReset(QString email, QString code, QString newPassword);

    // A still valid token (more than the margin before its expiry) without
    // any I/O; otherwise the shared refresh. None while signed out.
    QCoro::Task<std::optional<QString>> getAccessToken() override;
    QCoro::Task<std::optional<QString>> refreshAccessToken() override;

    // Tells the server (its failures are ignored), then always signs out here.
    QCoro::Task<> logout();

    QCoro::Task<LegalDocumentStatusPayload> legalStatus();
    QCoro::Task<LegalAcceptanceResponsePayload> acceptCurrentLegalDocuments();
    QCoro::Task<AccountDeletionRequestResponsePayload> requestAccountDeletion();
    // With the system locale as a language tag (en-US).
    LegalAcceptancePayload currentLegalAcceptancePayload() const;
    AccountDeletionRequestPayload currentAccountDeletionRequestPayload() const;

    // Signs out on this computer without asking the server (the wipes and
    // the account deletion use it too). An unavailable secret store gives
    // the persistence status unavailable; any other store error propagates
    // without a notification.
    QCoro::Task<> clearSession(bool notify = true);

    // No notification and no change of state afterwards; running work ends
    // without effect.
    void dispose();
    bool isDisposed() const { return disposed_; }

signals:
    void changed();

private:
    QCoro::Task<> runRestore(std::shared_ptr<QPromise<void>> promise);
    QCoro::Task<std::optional<QString>> runRefresh();
    QCoro::Task<std::optional<QString>> sharedRefresh();
    QCoro::Task<AuthRequestContext> buildRequestContext(QString email, QString password,
                                                        std::optional<QString> displayName,
                                                        std::optional<OrderedJson> legalAcceptance);
    QCoro::Task<AuthRuntimeSession> applyPayload(AuthSessionPayload payload);
    QCoro::Task<QString> requireAccessToken();
    HttpAuthApiClient& requireApi() const;
    void notify();

    std::shared_ptr<PersistentAuthSessionStore> store_;
    SyncDeviceIdProvider& deviceIds_;
    std::unique_ptr<HttpAuthApiClient> api_;
    const Clock& clock_;
    AppLogger* logger_;
    AuthSessionStatus status_ = AuthSessionStatus::restoring;
    AuthSessionPersistenceStatus persistenceStatus_ = AuthSessionPersistenceStatus::available;
    std::optional<AuthRuntimeSession> session_;
    std::optional<QFuture<void>> restoring_;
    SingleFlight<std::optional<QString>> refreshFlight_;
    bool disposed_ = false;
    LifetimeGuard guard_;
};

}  // namespace corvane
