/*
 * Reads a failed sync answer's JSON body and picks the typed exception that fits it. The helpers
 * pull out trimmed texts, and syncProtocolExceptionFromResponseBody compares lower-cased copies of
 * the code and the action with known values, in an order that decides between bodies matching
 * several. It hands back an exception_ptr for the caller to rethrow, or null. The constructors
 * build fixed sentences around the address, with the server's own message kept out of what().
 */
#include "infrastructure/network/sync_protocol_errors.h"

#include "core/utils/json.h"
#include "infrastructure/network/json_http_client.h"

namespace corvane {

namespace {

// Without an address this is empty, so the sentence around it still reads correctly.
QString atAddress(const std::optional<QUrl>& uri)
{
    return uri ? QStringLiteral(" at ") + uri->toString() : QString();
}

QString textWithAddress(const char* text, const std::optional<QUrl>& uri)
{
    return QString::fromLatin1(text) + atAddress(uri) + QLatin1Char('.');
}

// A key counts only when it holds a text that is not blank; the text is trimmed.
std::optional<QString> readText(const OrderedJson& object, const char* key)
{
    const auto it = object.find(key);
    // A value of another type counts as missing, so a numeric "code": 403 is passed over rather
    // than turned into text.
    if (it == object.end() || !it->is_string()) {
        return std::nullopt;
    }
    const QString text = fromJsonString(*it).trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text;
}

// The order of the keys is their priority. With an empty "error" and a "code" of "x", the search
// moves on and gives "x".
std::optional<QString> firstText(const OrderedJson& object, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        if (auto text = readText(object, key)) {
            return text;
        }
    }
    return std::nullopt;
}

// For comparing only; the exceptions carry the text in the case the server used. None stays none
// and so equals no known value.
std::optional<QString> normalized(const std::optional<QString>& text)
{
    return text ? std::optional<QString>(text->toLower()) : std::nullopt;
}

}  // namespace

SyncProtocolException::SyncProtocolException(const QString& text, std::optional<QUrl> uri)
    : std::runtime_error(text.toStdString()), uri_(std::move(uri))
{
}

// details is read for the base class's text first and moved into details_ afterwards.
SyncGenerationMismatchException::SyncGenerationMismatchException(SyncGenerationMismatchDetails details)
    : SyncProtocolException(QStringLiteral("sync generation mismatch") + atAddress(details.uri) +
                                QStringLiteral("; current generation is ") + details.currentGenerationId +
                                QLatin1Char('.'),
                            details.uri),
      details_(std::move(details))
{
}

SyncRestoreInProgressException::SyncRestoreInProgressException(QUrl uri)
    : SyncProtocolException(textWithAddress("sync restore is in progress", uri), uri)
{
}

SyncClientUpdateRequiredException::SyncClientUpdateRequiredException(std::optional<QUrl> uri)
    : SyncProtocolException(textWithAddress("sync client update required", uri), uri)
{
}

SyncRestoreBaselineIncompleteException::SyncRestoreBaselineIncompleteException(std::optional<QUrl> uri)
    : SyncProtocolException(textWithAddress("restore baseline is incomplete", uri), uri)
{
}

// The server's code and message are available only through the accessors; what() keeps its fixed
// wording.
SyncLegalAcceptanceRequiredException::SyncLegalAcceptanceRequiredException(std::optional<QString> code,
                                                                           std::optional<QString> message,
                                                                           std::optional<int> statusCode,
                                                                           std::optional<QUrl> uri)
    : SyncProtocolException(textWithAddress("sync legal acceptance required", uri), uri),
      code_(std::move(code)),
      message_(std::move(message)),
      statusCode_(statusCode)
{
}

SyncAuthContextMismatchException::SyncAuthContextMismatchException(std::optional<QUrl> uri)
    : SyncProtocolException(textWithAddress("sync auth context mismatch", uri), uri)
{
}

std::exception_ptr syncProtocolExceptionFromResponseBody(const QByteArray& body, const QUrl& uri, int statusCode)
{
    OrderedJson object;
    try {
        object = decodeJsonBody(body);
    } catch (const std::exception&) {
        // An unreadable body, such as a proxy's HTML page, is no error of its own here: null
        // leaves the caller to report the status.
        return nullptr;
    }
    // Valid JSON can also be an array or a bare value, which has no keys to look up.
    if (!object.is_object()) {
        return nullptr;
    }
    // Several spellings of the same field are accepted, with "errorCode" taking precedence.
    const auto code = firstText(object, {"errorCode", "error", "code", "error_code"});
    const auto requiredAction = readText(object, "requiredAction");
    const auto message = firstText(object, {"errorMessage", "message"});
    const auto currentGenerationId = readText(object, "currentGenerationId");
    const auto restoreId = readText(object, "restoreId");
    const auto normalizedCode = normalized(code);
    const auto normalizedAction = normalized(requiredAction);
    // The values passed to codeIs and actionIs must be lower case, because the server's text has
    // been lowered.
    const auto codeIs = [&normalizedCode](const char* value) { return normalizedCode == QLatin1String(value); };
    const auto actionIs = [&normalizedAction](const char* value) {
        return normalizedAction == QLatin1String(value);
    };
    // Shared by the two branches below that end in a mismatch. It passes on the original texts,
    // not the lowered ones.
    const auto generationMismatch = [&] {
        return std::make_exception_ptr(SyncGenerationMismatchException({
            .currentGenerationId = currentGenerationId.value_or(QString()),
            .requiredAction = requiredAction,
            .restoreId = restoreId,
            .code = code,
            .message = message,
            .statusCode = statusCode,
            .uri = uri,
        }));
    };

    // This code counts only together with its status. With a 401 it matches nothing here, and
    // unless the action is a known one the result is null.
    if (statusCode == 403 && codeIs("auth_context_mismatch")) {
        return std::make_exception_ptr(SyncAuthContextMismatchException(uri));
    }
    if (statusCode == 428 && codeIs("legal_acceptance_required")) {
        return std::make_exception_ptr(SyncLegalAcceptanceRequiredException(code, message, 428, uri));
    }
    // Stands before the checks on the action, so this code wins even when the body also asks for
    // reset_local_library.
    if (codeIs("restore_baseline_incomplete")) {
        return std::make_exception_ptr(SyncRestoreBaselineIncompleteException(uri));
    }
    // The action alone is enough, whatever other code came with it. A restore_in_progress code
    // with reset_local_library is therefore a mismatch, not a restore to wait for.
    if (codeIs("sync_generation_mismatch") || actionIs("reset_local_library")) {
        return generationMismatch();
    }
    // The action decides here: client_update_required means the client is too old, and anything
    // else is handled as a mismatch. With wait_or_reset the result is still a mismatch, because
    // this check precedes the one for a running restore.
    if (codeIs("sync_generation_required")) {
        if (actionIs("client_update_required")) {
            return std::make_exception_ptr(SyncClientUpdateRequiredException(uri));
        }
        return generationMismatch();
    }
    if (codeIs("restore_in_progress") || actionIs("wait_or_reset") || actionIs("restore_in_progress")) {
        return std::make_exception_ptr(SyncRestoreInProgressException(uri));
    }
    // Reached only when no earlier rule matched, so an update request paired with a
    // restore_in_progress code is reported as the restore.
    if (codeIs("client_update_required") || actionIs("client_update_required")) {
        return std::make_exception_ptr(SyncClientUpdateRequiredException(uri));
    }
    return nullptr;
}

}  // namespace corvane
