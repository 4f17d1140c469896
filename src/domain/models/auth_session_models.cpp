/*
 * Turns a session into JSON and back, and reads single values out of account payloads. The session
 * conversions and accessors rest on the free readers further down, and those that look up a key go
 * through member(), which treats a missing key and a map that is no object alike. Optional readers
 * answer such a gap with none, while the required ones throw a JsonFormatError. Expiry times are
 * held as UTC milliseconds and pass through formatTimestamp on the way out and parseTimestamp on
 * the way in. No state is shared between calls.
 */
#include "domain/models/auth_session_models.h"

#include "core/utils/text_normalizer.h"

#include <QtCore/QDateTime>

#include <cmath>

namespace corvane {

namespace {

// An absent time becomes a JSON null, so the key is still written.
OrderedJson timestampJson(std::optional<qint64> ms)
{
    const std::optional<QString> text = formatTimestamp(ms);
    return text ? OrderedJson(toJsonString(*text)) : OrderedJson();
}

// The result points into the map, so it must not outlive the map or a change to it. A key that
// holds null gives a pointer to that null, not nullptr.
const OrderedJson* member(const OrderedJson& map, const char* key)
{
    if (!map.is_object()) {
        return nullptr;
    }
    const auto found = map.find(key);
    return found == map.end() ? nullptr : &*found;
}

// The fallback is also tried when the first key holds a blank text or no text at all:
// {"displayName": " ", "name": "Ann"} gives "Ann".
std::optional<QString> firstOf(const OrderedJson& map, const char* key, const char* fallback = nullptr)
{
    if (std::optional<QString> value = stringFromMap(map, key)) {
        return value;
    }
    return fallback != nullptr ? stringFromMap(map, fallback) : std::nullopt;
}

qint64 fromEpochNumber(qint64 value)
{
    // Both limits are exclusive: 1,750,000,000 becomes 1,750,000,000,000, while 100,000,000,000
    // itself stays as it is. Values that are scaled stay below 10^14 in magnitude, so the product
    // cannot overflow.
    constexpr qint64 kSecondsLimit = 100'000'000'000;
    return (value > -kSecondsLimit && value < kSecondsLimit) ? value * 1000 : value;
}

}  // namespace

OrderedJson AuthStoredSession::toMetadataJson() const
{
    OrderedJson json = OrderedJson::object();
    json["accessTokenExpiresAt"] = timestampJson(accessTokenExpiresAt);
    json["refreshTokenExpiresAt"] = timestampJson(refreshTokenExpiresAt);
    json["user"] = user;
    json["account"] = account;
    json["device"] = device;
    return json;
}

// A missing or unreadable expiry text leaves that expiry empty, but a missing "user", "account" or
// "device" throws, and so does an expiry of an unsupported kind such as a boolean.
AuthStoredSession AuthStoredSession::fromMetadataJson(const OrderedJson& json, QString refreshToken)
{
    const OrderedJson* accessExpiry = member(json, "accessTokenExpiresAt");
    const OrderedJson* refreshExpiry = member(json, "refreshTokenExpiresAt");
    AuthStoredSession session;
    session.refreshToken = std::move(refreshToken);
    session.accessTokenExpiresAt = accessExpiry != nullptr ? parseTimestamp(*accessExpiry) : std::nullopt;
    session.refreshTokenExpiresAt = refreshExpiry != nullptr ? parseTimestamp(*refreshExpiry) : std::nullopt;
    session.user = requiredObject(json, "user");
    session.account = requiredObject(json, "account");
    session.device = requiredObject(json, "device");
    return session;
}

AuthRuntimeSession AuthRuntimeSession::fromStoredSession(const AuthStoredSession& stored)
{
    // Designated initializers must follow the order in which the struct declares its fields.
    return {.refreshToken = stored.refreshToken,
            .accessToken = std::nullopt,
            .accessTokenExpiresAt = stored.accessTokenExpiresAt,
            .refreshTokenExpiresAt = stored.refreshTokenExpiresAt,
            .user = stored.user,
            .account = stored.account,
            .device = stored.device};
}

// Drops the access token but keeps its expiry.
AuthStoredSession AuthRuntimeSession::toStoredSession() const
{
    return {.refreshToken = refreshToken,
            .accessTokenExpiresAt = accessTokenExpiresAt,
            .refreshTokenExpiresAt = refreshTokenExpiresAt,
            .user = user,
            .account = account,
            .device = device};
}

std::optional<QString> AuthRuntimeSession::accountId() const { return firstOf(account, "id"); }
std::optional<QString> AuthRuntimeSession::accountName() const { return firstOf(account, "displayName", "name"); }
std::optional<QString> AuthRuntimeSession::userId() const { return firstOf(user, "id"); }
std::optional<QString> AuthRuntimeSession::userEmail() const { return firstOf(user, "email", "emailAddress"); }
std::optional<QString> AuthRuntimeSession::displayName() const { return firstOf(user, "displayName", "name"); }
std::optional<QString> AuthRuntimeSession::clientDeviceId() const
{
    return firstOf(device, "clientDeviceId", "deviceId");
}
// The device's own "id", which clientDeviceId() never falls back to.
std::optional<QString> AuthRuntimeSession::deviceRecordId() const { return firstOf(device, "id"); }

std::optional<QString> normalizedText(const OrderedJson& value)
{
    if (!value.is_string()) {
        return std::nullopt;
    }
    const QString text = TextNormalizer::trimmed(fromJsonString(value));
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text;
}

std::optional<QString> stringFromMap(const OrderedJson& map, const char* key)
{
    const OrderedJson* value = member(map, key);
    return value != nullptr ? normalizedText(*value) : std::nullopt;
}

QString requiredString(const OrderedJson& map, const char* key)
{
    if (std::optional<QString> value = stringFromMap(map, key)) {
        return *value;
    }
    throw JsonFormatError(QStringLiteral("Expected \"%1\" to be a non-empty string.")
                              .arg(QString::fromUtf8(key))
                              .toStdString());
}

// Returns a copy, independent of the map. An empty object is accepted.
OrderedJson requiredObject(const OrderedJson& map, const char* key)
{
    const OrderedJson* value = member(map, key);
    if (value == nullptr || !value->is_object()) {
        throw JsonFormatError(
            QStringLiteral("Expected \"%1\" to be a JSON object.").arg(QString::fromUtf8(key)).toStdString());
    }
    return *value;
}

bool boolFromJson(const OrderedJson& map, const char* key)
{
    const OrderedJson* value = member(map, key);
    if (value != nullptr && value->is_boolean()) {
        return value->get<bool>();
    }
    // Texts other than these two, such as "yes" or "1", fall through to the throw, as do numbers
    // and a missing key.
    if (value != nullptr && value->is_string()) {
        const QString text = TextNormalizer::trimmed(fromJsonString(*value)).toLower();
        if (text == QLatin1String("true") || text == QLatin1String("false")) {
            return text == QLatin1String("true");
        }
    }
    throw JsonFormatError(
        QStringLiteral("Expected \"%1\" to be a boolean.").arg(QString::fromUtf8(key)).toStdString());
}

std::optional<qint64> intFromMap(const OrderedJson& map, const char* key)
{
    const OrderedJson* value = member(map, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (value->is_number_integer()) {
        return value->get<qint64>();
    }
    if (value->is_number_float()) {
        const double number = value->get<double>();
        // Beyond the integer range a cast would be undefined.
        if (std::isfinite(number) && std::fabs(number) < 9.2e18) {
            return static_cast<qint64>(std::trunc(number));
        }
    }
    return std::nullopt;
}

std::optional<qint64> parseTimestamp(const OrderedJson& value)
{
    if (value.is_null()) {
        return std::nullopt;
    }
    if (value.is_string()) {
        const QString text = TextNormalizer::trimmed(fromJsonString(value));
        if (text.isEmpty()) {
            return std::nullopt;
        }
        // Qt reads a text without an offset as local time; the "Z" written by formatTimestamp
        // keeps a stored time in UTC.
        const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!parsed.isValid()) {
            return std::nullopt;
        }
        return parsed.toMSecsSinceEpoch();
    }
    if (value.is_number_integer()) {
        return fromEpochNumber(value.get<qint64>());
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (std::isfinite(number) && std::fabs(number) < 9.2e18) {
            // Truncation comes before the scaling, so 1750000000.9 gives 1,750,000,000,000 and the
            // fraction of a second is lost.
            return fromEpochNumber(static_cast<qint64>(std::trunc(number)));
        }
    }
    // Reached by booleans, arrays and objects, and by floating-point numbers that are not finite
    // or are out of range.
    throw JsonFormatError("Unsupported timestamp value: " + value.dump());
}

std::optional<QString> formatTimestamp(std::optional<qint64> msSinceEpoch)
{
    if (!msSinceEpoch) {
        return std::nullopt;
    }
    return QDateTime::fromMSecsSinceEpoch(*msSinceEpoch, Qt::UTC).toString(Qt::ISODateWithMs);
}

OrderedJson decodeJsonObject(const QString& text)
{
    OrderedJson json = parseJson(text);
    // Valid JSON of another kind, such as an array or a bare number, is rejected here, so callers
    // can look up keys directly.
    if (!json.is_object()) {
        throw JsonFormatError("Expected a JSON object.");
    }
    return json;
}

}  // namespace corvane
