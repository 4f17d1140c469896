#include "infrastructure/network/auth_api_client.h"

#include "domain/models/auth_session_models.h"
#include "infrastructure/network/json_http_client.h"

#include <QtCore/QRegularExpression>

#include <cmath>
#include <limits>
#include <vector>

namespace corvane {

namespace {

const QString kGenericFailure = QStringLiteral("We could not complete that request. Please try again.");
const QString kSignInFirst = QStringLiteral("Please sign in before continuing.");
const QString kSessionExpired = QStringLiteral("Your session expired. Please sign in again.");
const QString kIncorrectCredentials = QStringLiteral("Incorrect email or password.");
const QString kReviewLogin = QStringLiteral("Please review your email and password and try again.");
const QString kReviewInformation = QStringLiteral("Please review the information you entered and try again.");
const QString kAlreadyRegistered =
    QStringLiteral("An account already exists for that email address. Try logging in instead.");
const QString kRegistrationUnavailable = QStringLiteral("Account registration is unavailable right now.");
const QString kTooManyAttempts = QStringLiteral("Too many attempts. Please wait a moment and try again.");
const QString kAcceptTerms =
    QStringLiteral("Please accept the current Terms of Use and Privacy Policy before continuing.");
const QString kDeletionRequested =
    QStringLiteral("Account deletion has been requested for this account. Normal sync access is disabled while "
                   "the request is pending.");
const QString kSignOutUnconfirmed = QStringLiteral("We could not confirm your sign-out with the server.");
const QString kVerificationCodeInvalid = QStringLiteral("Enter the 6-digit verification code from your email.");
const QString kVerificationNotSent = QStringLiteral("We could not send a verification code for that email.");
const QString kResetCodeIncorrect =
    QStringLiteral("That password reset code is incorrect. Check the code and try again.");

// The body as an object: none for an empty, non-UTF-8, non-JSON or non-object body.
std::optional<OrderedJson> tryDecodeJson(const QByteArray& body)
{
    if (body.isEmpty()) {
        return std::nullopt;
    }
    const std::optional<QString> text = decodeUtf8Strict(body);
    if (!text) {
        return std::nullopt;
    }
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    std::optional<OrderedJson> json = tryParseJson(trimmed.toUtf8());
    if (!json || !json->is_object()) {
        return std::nullopt;
    }
    return json;
}

std::vector<const OrderedJson*> errorSources(const OrderedJson& body)
{
    std::vector<const OrderedJson*> sources{&body};
    if (const auto error = body.find("error"); error != body.end() && error->is_object()) {
        sources.push_back(&*error);
    }
    if (const auto errors = body.find("errors"); errors != body.end() && errors->is_array()) {
        for (const OrderedJson& element : *errors) {
            if (element.is_object()) {
                sources.push_back(&element);
            }
        }
    }
    return sources;
}

bool looksLikeMachineReadableCode(const QString& value)
{
    const QString text = value.trimmed();
    if (text.isEmpty() || text.contains(QLatin1Char(' '))) {
        return false;
    }
    if (text.contains(QLatin1Char('_')) || text.contains(QLatin1Char('-')) || text.contains(QLatin1Char('.'))) {
        return true;
    }
    for (const QChar c : text) {
        if (!((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))) {
            return false;
        }
    }
    return true;
}

bool looksTechnicalBackendMessage(const QString& message)
{
    QString text = message.trimmed().toLower();
    if (text.isEmpty() || text.contains(QStringLiteral("http ")) || text.contains(QStringLiteral("status code"))) {
        return true;
    }
    text.remove(QLatin1Char('.'));
    text.remove(QLatin1Char('!'));
    static const QStringList kTechnical = {
        QStringLiteral("unauthorized"),         QStringLiteral("forbidden"),
        QStringLiteral("bad request"),          QStringLiteral("invalid request"),
        QStringLiteral("authentication failed"), QStringLiteral("auth request failed"),
        QStringLiteral("request failed"),
    };
    return kTechnical.contains(text);
}

std::optional<QString> bodyErrorText(const OrderedJson& body)
{
    const auto error = body.find("error");
    return error == body.end() ? std::nullopt : normalizedText(*error);
}

std::optional<QString> errorCodeFromResponse(const OrderedJson& body)
{
    for (const OrderedJson* source : errorSources(body)) {
        for (const char* key : {"code", "errorCode", "error_code"}) {
            if (std::optional<QString> code = stringFromMap(*source, key)) {
                return normalizeAuthErrorCode(*code);
            }
        }
    }
    if (std::optional<QString> error = bodyErrorText(body); error && looksLikeMachineReadableCode(*error)) {
        return normalizeAuthErrorCode(*error);
    }
    return std::nullopt;
}

std::optional<QString> errorMessageFromResponse(const OrderedJson& body)
{
    for (const OrderedJson* source : errorSources(body)) {
        for (const char* key : {"userMessage", "user_message", "message", "detail", "error_description",
                                "description"}) {
            if (std::optional<QString> message = stringFromMap(*source, key)) {
                return message;
            }
        }
    }
    if (std::optional<QString> error = bodyErrorText(body); error && !looksLikeMachineReadableCode(*error)) {
        return error;
    }
    return std::nullopt;
}

std::optional<int> positiveSeconds(const OrderedJson& value)
{
    std::optional<qint64> seconds;
    if (value.is_number_integer()) {
        seconds = value.is_number_unsigned() ? static_cast<qint64>(std::min<quint64>(
                                                   value.get<quint64>(), std::numeric_limits<qint64>::max()))
                                             : value.get<qint64>();
    } else if (value.is_number_float()) {
        const double number = value.get<double>();
        if (std::isfinite(number) && std::abs(number) < 1e15) {
            seconds = static_cast<qint64>(std::trunc(number));
        }
    } else if (value.is_string()) {
        bool ok = false;
        const qint64 parsed = fromJsonString(value).trimmed().toLongLong(&ok);
        if (ok) {
            seconds = parsed;
        }
    }
    if (!seconds || *seconds < 1 || *seconds > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(*seconds);
}

std::optional<int> retryAfterSecondsFromResponse(const OrderedJson& body)
{
    for (const OrderedJson* source : errorSources(body)) {
        for (const char* key : {"retryAfterSeconds", "retry_after_seconds"}) {
            if (const auto value = source->find(key); value != source->end()) {
                if (std::optional<int> seconds = positiveSeconds(*value)) {
                    return seconds;
                }
            }
        }
    }
    return std::nullopt;
}

std::optional<QString> friendlyMessageForCode(const QString& code, AuthRequestOperation operation,
                                              std::optional<int> retryAfter)
{
    const auto in = [&code](std::initializer_list<const char*> codes) {
        for (const char* candidate : codes) {
            if (code == QLatin1String(candidate)) {
                return true;
            }
        }
        return false;
    };
    if (in({"invalid_credentials", "invalid_login", "invalid_login_credentials", "wrong_password",
            "bad_credentials"})) {
        return kIncorrectCredentials;
    }
    if (in({"email_not_verified", "account_not_verified", "verification_required", "email_verification_required",
            "account_verification_required"})) {
        return QStringLiteral("Please verify your email address before logging in.");
    }
    if (in({"invalid_verification_code"})) {
        return kVerificationCodeInvalid;
    }
    if (in({"expired_verification_code"})) {
        return QStringLiteral("That verification code has expired. Request a new code and try again.");
    }
    if (in({"verification_attempts_exceeded"})) {
        return QStringLiteral("Too many attempts failed. Request a new verification code.");
    }
    if (in({"verification_resend_too_soon"})) {
        return retryAfter ? QStringLiteral("Please wait %1 before requesting another verification code.")
                                .arg(formatRetryAfter(*retryAfter))
                          : QStringLiteral("Please wait before requesting another verification code.");
    }
    if (in({"verification_resend_limit_exceeded"})) {
        return retryAfter ? QStringLiteral("Too many verification codes were requested. Try again in %1.")
                                .arg(formatRetryAfter(*retryAfter))
                          : QStringLiteral("Too many verification codes were requested. Wait for the current code "
                                           "to expire, then request a new one.");
    }
    if (in({"invalid_password_reset_code"})) {
        return kResetCodeIncorrect;
    }
    if (in({"expired_password_reset_code"})) {
        return QStringLiteral("That password reset code has expired. Request a new code and try again.");
    }
    if (in({"password_reset_attempts_exceeded"})) {
        return QStringLiteral("Too many password reset attempts failed. Request a new code.");
    }
    if (in({"password_validation_failed"})) {
        return QStringLiteral("Choose a password from 8 to 128 characters.");
    }
    if (in({"email_already_registered", "email_already_exists", "account_already_exists", "user_already_exists",
            "duplicate_email"})) {
        return kAlreadyRegistered;
    }
    if (in({"invalid_email", "invalid_email_address", "email_invalid"})) {
        return QStringLiteral("Enter a valid email address.");
    }
    if (in({"weak_password", "password_too_short", "password_too_weak"})) {
        return QStringLiteral("Choose a stronger password and try again.");
    }
    if (in({"registration_disabled", "sign_up_disabled", "signup_disabled"})) {
        return kRegistrationUnavailable;
    }
    if (in({"too_many_requests", "rate_limited"})) {
        return kTooManyAttempts;
    }
    if (in({"invalid_refresh_token", "refresh_token_invalid", "session_expired"})) {
        return kSessionExpired;
    }
    if (in({"legal_acceptance_required"})) {
        return kAcceptTerms;
    }
    if (in({"account_deletion_requested"})) {
        return kDeletionRequested;
    }
    if (in({"account_owner_required"})) {
        return QStringLiteral("Only the account owner can request account deletion.");
    }
    if (in({"invalid_request"})) {
        return operation == AuthRequestOperation::login ? kReviewLogin : kReviewInformation;
    }
    return std::nullopt;
}

std::optional<QString> friendlyMessageForStatus(int status, AuthRequestOperation operation)
{
    using Op = AuthRequestOperation;
    switch (status) {
    case 400:
    case 422:
        switch (operation) {
        case Op::login:
            return kReviewLogin;
        case Op::registerAccount:
            return kReviewInformation;
        case Op::refresh:
            return kSessionExpired;
        default:
            return kGenericFailure;
        }
        break;
    case 401:
        switch (operation) {
        case Op::login:
            return kIncorrectCredentials;
        case Op::registerAccount:
            return QStringLiteral(
                "We could not create your account with those details. Please review them and try again.");
        case Op::refresh:
            return kSessionExpired;
        case Op::logout:
            return kSignOutUnconfirmed;
        case Op::emailVerificationConfirm:
            return kVerificationCodeInvalid;
        case Op::emailVerificationResend:
            return kVerificationNotSent;
        case Op::passwordResetRequest:
            return QStringLiteral("Please review the email address and try again.");
        case Op::passwordResetConfirm:
            return kResetCodeIncorrect;
        case Op::legalStatus:
        case Op::legalAcceptance:
        case Op::accountDeletionRequest:
            return kSignInFirst;
        }
        break;
    case 403:
        switch (operation) {
        case Op::login:
            return QStringLiteral("This account cannot sign in yet. Check your email for verification instructions.");
        case Op::registerAccount:
            return kRegistrationUnavailable;
        case Op::refresh:
            return kSessionExpired;
        case Op::logout:
            return kSignOutUnconfirmed;
        case Op::emailVerificationConfirm:
            return QStringLiteral("That verification code cannot be used. Request a new code and try again.");
        case Op::emailVerificationResend:
            return kVerificationNotSent;
        case Op::passwordResetRequest:
            return QStringLiteral("We could not request a password reset for that email.");
        case Op::passwordResetConfirm:
            return QStringLiteral("That password reset code cannot be used. Request a new code and try again.");
        case Op::legalStatus:
        case Op::legalAcceptance:
            return kSignInFirst;
        case Op::accountDeletionRequest:
            return QStringLiteral("We could not request account deletion for this account.");
        }
        break;
    case 404:
        if (operation == Op::login) {
            return QStringLiteral("We couldn't find an account for that email address.");
        }
        return std::nullopt;
    case 409:
        if (operation == Op::registerAccount) {
            return kAlreadyRegistered;
        }
        return std::nullopt;
    case 423:
        return kDeletionRequested;
    case 428:
        return kAcceptTerms;
    case 429:
        return kTooManyAttempts;
    default:
        if (status >= 500 && status <= 599) {
            return QStringLiteral("The server is unavailable right now.");
        }
        return std::nullopt;
    }
    return std::nullopt;
}

QString resolvedErrorMessage(const std::optional<QString>& serverMessage, const std::optional<QString>& code,
                             AuthRequestOperation operation, std::optional<int> retryAfter, int status)
{
    const std::optional<QString> codeText = code ? friendlyMessageForCode(*code, operation, retryAfter) : std::nullopt;
    const bool technical = !serverMessage || looksTechnicalBackendMessage(*serverMessage);
    if (codeText && technical) {
        return *codeText;
    }
    if (!technical) {
        return *serverMessage;
    }
    if (std::optional<QString> statusText = friendlyMessageForStatus(status, operation)) {
        return *statusText;
    }
    return serverMessage.value_or(kGenericFailure);
}

// A timestamp that must be readable but is not kept.
void checkTimestamp(const OrderedJson& json, const char* key)
{
    if (const auto value = json.find(key); value != json.end()) {
        parseTimestamp(*value);
    }
}

std::optional<qint64> timestampFromMap(const OrderedJson& json, const char* key)
{
    const auto value = json.find(key);
    return value == json.end() ? std::nullopt : parseTimestamp(*value);
}

OrderedJson textBody(std::initializer_list<std::pair<const char*, QString>> fields)
{
    OrderedJson body = OrderedJson::object();
    for (const auto& [key, value] : fields) {
        body[key] = toJsonString(value);
    }
    return body;
}

}  // namespace

AuthApiException::AuthApiException(const QString& message, std::optional<int> statusCode, std::optional<QString> code,
                                   std::optional<int> retryAfterSeconds)
    : std::runtime_error(message.toStdString()),
      message_(message),
      statusCode_(statusCode),
      code_(std::move(code)),
      retryAfterSeconds_(retryAfterSeconds)
{
}

QString failureMessage(const std::exception_ptr& error, const QString& fallback)
{
    try {
        std::rethrow_exception(error);
    } catch (const AuthApiException& failure) {
        return failure.message();
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return fallback;
    }
}

bool AuthApiException::isBackendUnavailable() const
{
    return code_ == QStringLiteral("backend_unavailable") || (statusCode_ && *statusCode_ >= 500 && *statusCode_ <= 599);
}

bool AuthApiException::isSessionPersistenceFailure() const
{
    return code_ == QStringLiteral("session_persistence_failed");
}

QString AuthApiException::toString() const
{
    const QString null = QStringLiteral("null");
    return QStringLiteral("AuthApiException(%1, %2, %3, %4)")
        .arg(statusCode_ ? QString::number(*statusCode_) : null, code_.value_or(null), message_,
             retryAfterSeconds_ ? QString::number(*retryAfterSeconds_) : null);
}

AuthApiException authApiExceptionFromResponse(int statusCode, const QByteArray& body, AuthRequestOperation operation)
{
    const std::optional<OrderedJson> json = tryDecodeJson(body);
    std::optional<QString> code;
    std::optional<QString> message;
    std::optional<int> retryAfter;
    if (json) {
        code = errorCodeFromResponse(*json);
        message = errorMessageFromResponse(*json);
        retryAfter = retryAfterSecondsFromResponse(*json);
    }
    return AuthApiException(resolvedErrorMessage(message, code, operation, retryAfter, statusCode), statusCode, code,
                            retryAfter);
}

QString normalizeAuthErrorCode(const QString& code)
{
    static const QRegularExpression kSeparators(QStringLiteral("[\\s.\\-]+"));
    QString normalized = code.trimmed().toLower();
    normalized.replace(kSeparators, QStringLiteral("_"));
    return normalized;
}

QString formatRetryAfter(int seconds)
{
    if (seconds < 60) {
        return QStringLiteral("%1s").arg(seconds);
    }
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

OrderedJson AuthRequestContext::toJson() const
{
    OrderedJson json = textBody({{"email", email}, {"password", password}, {"clientDeviceId", clientDeviceId},
                                 {"platform", platform}});
    if (displayName && !displayName->trimmed().isEmpty()) {
        json["displayName"] = toJsonString(displayName->trimmed());
    }
    if (legalAcceptance) {
        json["legalAcceptance"] = *legalAcceptance;
    }
    return json;
}

OrderedJson AccountDeletionRequestPayload::toJson() const
{
    OrderedJson json = OrderedJson::object();
    if (!platform.trimmed().isEmpty()) {
        json["platform"] = toJsonString(platform.trimmed());
    }
    if (!locale.trimmed().isEmpty()) {
        json["locale"] = toJsonString(locale.trimmed());
    }
    return json;
}

AuthSessionPayload AuthSessionPayload::fromJson(const OrderedJson& json)
{
    AuthSessionPayload payload;
    payload.accessToken = requiredString(json, "accessToken");
    payload.refreshToken = requiredString(json, "refreshToken");
    payload.accessTokenExpiresAt = timestampFromMap(json, "accessTokenExpiresAt");
    payload.refreshTokenExpiresAt = timestampFromMap(json, "refreshTokenExpiresAt");
    payload.user = requiredObject(json, "user");
    payload.account = requiredObject(json, "account");
    payload.device = requiredObject(json, "device");
    return payload;
}

AuthRegistrationPayload AuthRegistrationPayload::fromJson(const OrderedJson& json)
{
    requiredString(json, "status");
    return {.email = requiredString(json, "email")};
}

EmailVerificationPayload EmailVerificationPayload::fromJson(const OrderedJson& json)
{
    requiredString(json, "status");
    return {.email = requiredString(json, "email")};
}

PasswordResetPayload PasswordResetPayload::fromJson(const OrderedJson& json)
{
    requiredString(json, "status");
    return {.retryAfterSeconds = intFromMap(json, "retryAfterSeconds")};
}

LegalDocumentStatusPayload LegalDocumentStatusPayload::fromJson(const OrderedJson& json)
{
    for (const char* key :
         {"termsVersion", "privacyVersion", "termsDocumentHash", "privacyDocumentHash", "acceptanceTextHash"}) {
        requiredString(json, key);
    }
    boolFromJson(json, "accepted");
    const bool requiresAcceptance = boolFromJson(json, "requiresAcceptance");
    checkTimestamp(json, "acceptedAt");
    return {.requiresAcceptance = requiresAcceptance};
}

LegalAcceptanceResponsePayload LegalAcceptanceResponsePayload::fromJson(const OrderedJson& json)
{
    for (const char* key : {"status", "termsVersion", "privacyVersion"}) {
        requiredString(json, key);
    }
    checkTimestamp(json, "acceptedAt");
    return {};
}

AccountDeletionRequestResponsePayload AccountDeletionRequestResponsePayload::fromJson(const OrderedJson& json)
{
    requiredString(json, "status");
    requiredString(json, "requestId");
    checkTimestamp(json, "requestedAt");
    checkTimestamp(json, "dueAt");
    return {};
}

HttpAuthApiClient::HttpAuthApiClient(JsonHttpClient& http, AuthApiEndpoints endpoints, qint64 timeoutMs)
    : http_(&http), endpoints_(std::move(endpoints)), timeoutMs_(timeoutMs)
{
}

namespace {

// Sends one request and returns the decoded object. Nothing of the client
// object is touched after the send.
QCoro::Task<OrderedJson> sendAccountRequest(JsonHttpClient* http, HttpRequest request, AuthRequestOperation operation)
{
    HttpResponse response;
    try {
        response = co_await http->send(std::move(request));
    } catch (const HttpTimeoutError&) {
        throw AuthApiException(QStringLiteral("The server took too long to respond. Please try again in a moment."),
                               std::nullopt, QStringLiteral("backend_unavailable"));
    } catch (const HttpConnectionError&) {
        throw AuthApiException(QStringLiteral("Unable to reach the server right now."), std::nullopt,
                               QStringLiteral("backend_unavailable"));
    }
    if (!response.isSuccess()) {
        throw authApiExceptionFromResponse(response.statusCode, response.body, operation);
    }
    std::optional<OrderedJson> json = tryDecodeJson(response.body);
    co_return json ? std::move(*json) : OrderedJson::object();
}

}  // namespace

QCoro::Task<OrderedJson> HttpAuthApiClient::post(QUrl url, OrderedJson body, AuthRequestOperation operation,
                                                 std::optional<QString> accessToken)
{
    return sendAccountRequest(http_,
                              {.method = HttpMethod::post,
                               .url = std::move(url),
                               .body = dumpJson(body),
                               .bearerToken = std::move(accessToken),
                               .timeoutMs = timeoutMs_},
                              operation);
}

QCoro::Task<AuthRegistrationPayload> HttpAuthApiClient::registerAccount(AuthRequestContext context)
{
    const OrderedJson json =
        co_await post(endpoints_.registerUri, context.toJson(), AuthRequestOperation::registerAccount);
    co_return AuthRegistrationPayload::fromJson(json);
}

QCoro::Task<AuthSessionPayload> HttpAuthApiClient::login(AuthRequestContext context)
{
    context.displayName.reset();
    context.legalAcceptance.reset();
    const OrderedJson json = co_await post(endpoints_.login, context.toJson(), AuthRequestOperation::login);
    co_return AuthSessionPayload::fromJson(json);
}

QCoro::Task<AuthSessionPayload> HttpAuthApiClient::refresh(QString refreshToken)
{
    OrderedJson body = textBody({{"refreshToken", refreshToken}});
    const OrderedJson json = co_await post(endpoints_.refresh, std::move(body), AuthRequestOperation::refresh);
    co_return AuthSessionPayload::fromJson(json);
}

QCoro::Task<> HttpAuthApiClient::logout(QString refreshToken)
{
    OrderedJson body = textBody({{"refreshToken", refreshToken}});
    co_await post(endpoints_.logout, std::move(body), AuthRequestOperation::logout);
}

QCoro::Task<EmailVerificationPayload> HttpAuthApiClient::confirmEmailVerification(QString code, QString email)
{
    OrderedJson body = textBody({{"email", email}, {"code", code}});
    const OrderedJson json = co_await post(endpoints_.emailVerificationConfirm, std::move(body),
                                           AuthRequestOperation::emailVerificationConfirm);
    co_return EmailVerificationPayload::fromJson(json);
}

QCoro::Task<EmailVerificationPayload> HttpAuthApiClient::resendEmailVerification(QString email)
{
    OrderedJson body = textBody({{"email", email}});
    const OrderedJson json = co_await post(endpoints_.emailVerificationResend, std::move(body),
                                           AuthRequestOperation::emailVerificationResend);
    co_return EmailVerificationPayload::fromJson(json);
}

QCoro::Task<PasswordResetPayload> HttpAuthApiClient::requestPasswordReset(QString email)
{
    OrderedJson body = textBody({{"email", email}});
    const OrderedJson json = co_await post(endpoints_.passwordResetRequest, std::move(body),
                                           AuthRequestOperation::passwordResetRequest);
    co_return PasswordResetPayload::fromJson(json);
}

QCoro::Task<PasswordResetPayload> HttpAuthApiClient::confirmPasswordReset(QString code, QString email,
                                                                          QString newPassword)
{
    OrderedJson body =
        textBody({{"email", email.trimmed()}, {"code", code.trimmed()}, {"newPassword", newPassword}});
    const OrderedJson json =
        co_await post(endpoints_.passwordResetConfirm, std::move(body), AuthRequestOperation::passwordResetConfirm);
    co_return PasswordResetPayload::fromJson(json);
}

QCoro::Task<LegalDocumentStatusPayload> HttpAuthApiClient::legalStatus(QString accessToken)
{
    HttpRequest request{.method = HttpMethod::get,
                        .url = endpoints_.legalStatus,
                        .bearerToken = std::move(accessToken),
                        .contentTypeWithoutBody = true,
                        .timeoutMs = timeoutMs_};
    const OrderedJson json = co_await sendAccountRequest(http_, std::move(request), AuthRequestOperation::legalStatus);
    co_return LegalDocumentStatusPayload::fromJson(json);
}

QCoro::Task<LegalAcceptanceResponsePayload> HttpAuthApiClient::acceptLegalDocuments(OrderedJson acceptance,
                                                                                    QString accessToken)
{
    const OrderedJson json = co_await post(endpoints_.legalAcceptance, std::move(acceptance),
                                           AuthRequestOperation::legalAcceptance, std::move(accessToken));
    co_return LegalAcceptanceResponsePayload::fromJson(json);
}

QCoro::Task<AccountDeletionRequestResponsePayload> HttpAuthApiClient::requestAccountDeletion(
    QString accessToken, AccountDeletionRequestPayload payload)
{
    const OrderedJson json = co_await post(endpoints_.accountDeletionRequests, payload.toJson(),
                                           AuthRequestOperation::accountDeletionRequest, std::move(accessToken));
    co_return AccountDeletionRequestResponsePayload::fromJson(json);
}

}  // namespace corvane
