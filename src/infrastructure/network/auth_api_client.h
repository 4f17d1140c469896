// The JSON client of the cloud service's account endpoints. It keeps no state:
// the session manager supplies device id, tokens and payloads. Its main work
// is failures: every refusal becomes one AuthApiException whose message is a
// sentence the account screens show as it stands.
#pragma once

#include "core/utils/json.h"
#include "infrastructure/network/api_endpoints.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <stdexcept>

namespace corvane {

class JsonHttpClient;

inline constexpr const char* kAccountPlatform = "MACOS";

// A refusal or failure of an account request, with a message for the user.
class AuthApiException : public std::runtime_error {
public:
    explicit AuthApiException(const QString& message, std::optional<int> statusCode = std::nullopt,
                              std::optional<QString> code = std::nullopt,
                              std::optional<int> retryAfterSeconds = std::nullopt);

    const QString& message() const { return message_; }
    std::optional<int> statusCode() const { return statusCode_; }
    const std::optional<QString>& code() const { return code_; }
    std::optional<int> retryAfterSeconds() const { return retryAfterSeconds_; }

    bool isBackendUnavailable() const;
    bool isSessionPersistenceFailure() const;
    // "AuthApiException(<status>, <code>, <message>, <retry>)", null for an absent value.
    QString toString() const;

private:
    QString message_;
    std::optional<int> statusCode_;
    std::optional<QString> code_;
    std::optional<int> retryAfterSeconds_;
};

// The text a failure shows the user: the server's sentence for an account
// error, else the error's own text, else (no std::exception) `fallback`.
QString failureMessage(const std::exception_ptr& error, const QString& fallback);

// Which request failed: several failure texts depend on it.
enum class AuthRequestOperation {
    registerAccount,
    login,
    refresh,
    logout,
    emailVerificationConfirm,
    emailVerificationResend,
    passwordResetRequest,
    passwordResetConfirm,
    legalStatus,
    legalAcceptance,
    accountDeletionRequest,
};

// The exception an error answer (any status outside 2xx) becomes; the body
// may be empty, not JSON or not an object.
AuthApiException authApiExceptionFromResponse(int statusCode, const QByteArray& body,
                                              AuthRequestOperation operation);
// Trimmed, lower-cased, runs of white space, "." and "-" as one "_".
QString normalizeAuthErrorCode(const QString& code);
// "45s" under a minute, else "m:ss".
QString formatRetryAfter(int seconds);

// Sent by register and login.
struct AuthRequestContext {
    QString email{};
    QString password{};
    QString clientDeviceId{};
    QString platform = QString::fromLatin1(kAccountPlatform);
    std::optional<QString> displayName{};
    // The acceptance payload's JSON, sent when present.
    std::optional<OrderedJson> legalAcceptance{};

    OrderedJson toJson() const;
};

struct AccountDeletionRequestPayload {
    QString platform = QString::fromLatin1(kAccountPlatform);
    QString locale{};

    OrderedJson toJson() const;
};

// Readers of the success bodies: format errors (JsonFormatError) name the key.
struct AuthSessionPayload {
    QString accessToken{};
    QString refreshToken{};
    std::optional<qint64> accessTokenExpiresAt{};
    std::optional<qint64> refreshTokenExpiresAt{};
    OrderedJson user = OrderedJson::object();
    OrderedJson account = OrderedJson::object();
    OrderedJson device = OrderedJson::object();

    static AuthSessionPayload fromJson(const OrderedJson& json);
};

struct AuthRegistrationPayload {
    QString email{};
    static AuthRegistrationPayload fromJson(const OrderedJson& json);
};

struct EmailVerificationPayload {
    QString email{};
    static EmailVerificationPayload fromJson(const OrderedJson& json);
};

struct PasswordResetPayload {
    std::optional<qint64> retryAfterSeconds{};
    static PasswordResetPayload fromJson(const OrderedJson& json);
};

struct LegalDocumentStatusPayload {
    bool requiresAcceptance = false;
    static LegalDocumentStatusPayload fromJson(const OrderedJson& json);
};

struct LegalAcceptanceResponsePayload {
    static LegalAcceptanceResponsePayload fromJson(const OrderedJson& json);
};

struct AccountDeletionRequestResponsePayload {
    static AccountDeletionRequestResponsePayload fromJson(const OrderedJson& json);
};

class HttpAuthApiClient {
public:
    // The HTTP client must outlive every call; a call keeps nothing of this
    // object past its send, so the client may go while one is under way.
    HttpAuthApiClient(JsonHttpClient& http, AuthApiEndpoints endpoints, qint64 timeoutMs = 10'000);

    QCoro::Task<AuthRegistrationPayload> registerAccount(AuthRequestContext context);
    QCoro::Task<AuthSessionPayload> login(AuthRequestContext context);
    QCoro::Task<AuthSessionPayload> refresh(QString refreshToken);
    QCoro::Task<> logout(QString refreshToken);
    QCoro::Task<EmailVerificationPayload> confirmEmailVerification(QString code, QString email);
    QCoro::Task<EmailVerificationPayload> resendEmailVerification(QString email);
    QCoro::Task<PasswordResetPayload> requestPasswordReset(QString email);
    QCoro::Task<PasswordResetPayload> confirmPasswordReset(QString code, QString email, QString newPassword);
    QCoro::Task<LegalDocumentStatusPayload> legalStatus(QString accessToken);
    // The acceptance payload's JSON, as the catalog writes it.
    QCoro::Task<LegalAcceptanceResponsePayload> acceptLegalDocuments(OrderedJson acceptance, QString accessToken);
    QCoro::Task<AccountDeletionRequestResponsePayload> requestAccountDeletion(QString accessToken,
                                                                             AccountDeletionRequestPayload payload);

private:
    QCoro::Task<OrderedJson> post(QUrl url, OrderedJson body, AuthRequestOperation operation,
                                  std::optional<QString> accessToken = std::nullopt);

    JsonHttpClient* http_;
    AuthApiEndpoints endpoints_;
    qint64 timeoutMs_;
};

}  // namespace corvane
