// The six typed errors a sync request can end with, and the one place that
// reads them out of an error body. Every sync HTTP client raises what the
// mapping gives; the engine and the orchestrator catch them by type.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <exception>
#include <optional>
#include <stdexcept>

namespace corvane {

class SyncProtocolException : public std::runtime_error {
public:
    SyncProtocolException(const QString& text, std::optional<QUrl> uri);
    const std::optional<QUrl>& uri() const { return uri_; }

private:
    std::optional<QUrl> uri_;
};

struct SyncGenerationMismatchDetails {
    // Empty when the server named none.
    QString currentGenerationId{};
    std::optional<QString> requiredAction{};
    std::optional<QString> restoreId{};
    // As the server sent it, trimmed, case kept.
    std::optional<QString> code{};
    std::optional<QString> message{};
    std::optional<int> statusCode{};
    std::optional<QUrl> uri{};
};

class SyncGenerationMismatchException : public SyncProtocolException {
public:
    explicit SyncGenerationMismatchException(SyncGenerationMismatchDetails details);
    const QString& currentGenerationId() const { return details_.currentGenerationId; }
    const std::optional<QString>& requiredAction() const { return details_.requiredAction; }
    const std::optional<QString>& restoreId() const { return details_.restoreId; }
    const std::optional<QString>& code() const { return details_.code; }
    const std::optional<QString>& message() const { return details_.message; }
    const std::optional<int>& statusCode() const { return details_.statusCode; }

private:
    SyncGenerationMismatchDetails details_;
};

class SyncRestoreInProgressException : public SyncProtocolException {
public:
    explicit SyncRestoreInProgressException(QUrl uri);
};

class SyncClientUpdateRequiredException : public SyncProtocolException {
public:
    explicit SyncClientUpdateRequiredException(std::optional<QUrl> uri);
};

class SyncRestoreBaselineIncompleteException : public SyncProtocolException {
public:
    explicit SyncRestoreBaselineIncompleteException(std::optional<QUrl> uri);
};

class SyncLegalAcceptanceRequiredException : public SyncProtocolException {
public:
    SyncLegalAcceptanceRequiredException(std::optional<QString> code, std::optional<QString> message,
                                         std::optional<int> statusCode, std::optional<QUrl> uri);
    const std::optional<QString>& code() const { return code_; }
    const std::optional<QString>& message() const { return message_; }
    const std::optional<int>& statusCode() const { return statusCode_; }

private:
    std::optional<QString> code_;
    std::optional<QString> message_;
    std::optional<int> statusCode_;
};

class SyncAuthContextMismatchException : public SyncProtocolException {
public:
    explicit SyncAuthContextMismatchException(std::optional<QUrl> uri);
};

// One of the six errors for a non-success answer's raw body, the address
// called and the status; null when the body names no known code or action
// (the client then raises its own generic error). Never throws: a body that
// is not strict UTF-8 JSON, or not an object, gives null.
std::exception_ptr syncProtocolExceptionFromResponseBody(const QByteArray& body, const QUrl& uri, int statusCode);

}  // namespace corvane
