// The signed-in session as held in memory and as stored, and the small
// readers every account payload uses: texts are trimmed and a blank text
// counts as absent; a value of the wrong kind is a JsonFormatError with the
// key's name.
#pragma once

#include "core/utils/json.h"

#include <QtCore/QString>

#include <optional>

namespace corvane {

// What is persisted of a session: the access token never is.
struct AuthStoredSession {
    QString refreshToken{};
    std::optional<qint64> accessTokenExpiresAt{};   // ms since the epoch (UTC)
    std::optional<qint64> refreshTokenExpiresAt{};  // kept, never consulted
    OrderedJson user = OrderedJson::object();
    OrderedJson account = OrderedJson::object();
    OrderedJson device = OrderedJson::object();

    // The preference "auth.session_metadata": both expiries (ISO-8601 UTC or
    // null), then "user", "account" and "device"; the refresh token is not in it.
    OrderedJson toMetadataJson() const;
    static AuthStoredSession fromMetadataJson(const OrderedJson& json, QString refreshToken);

    bool operator==(const AuthStoredSession&) const = default;
};

// The signed-in session in memory.
struct AuthRuntimeSession {
    QString refreshToken{};
    std::optional<QString> accessToken{};
    std::optional<qint64> accessTokenExpiresAt{};
    std::optional<qint64> refreshTokenExpiresAt{};
    OrderedJson user = OrderedJson::object();
    OrderedJson account = OrderedJson::object();
    OrderedJson device = OrderedJson::object();

    // After a restore there is no access token until the first refresh.
    static AuthRuntimeSession fromStoredSession(const AuthStoredSession& stored);
    AuthStoredSession toStoredSession() const;

    std::optional<QString> accountId() const;
    std::optional<QString> accountName() const;
    std::optional<QString> userId() const;
    std::optional<QString> userEmail() const;
    std::optional<QString> displayName() const;
    std::optional<QString> clientDeviceId() const;
    std::optional<QString> deviceRecordId() const;

    bool operator==(const AuthRuntimeSession&) const = default;
};

// A text trimmed; none for anything else or a blank text.
std::optional<QString> normalizedText(const OrderedJson& value);
// normalizedText of the key's value (none when the map lacks it or is no object).
std::optional<QString> stringFromMap(const OrderedJson& map, const char* key);
// As stringFromMap; none: "Expected \"<key>\" to be a non-empty string."
QString requiredString(const OrderedJson& map, const char* key);
// "Expected \"<key>\" to be a JSON object." unless the key holds an object.
OrderedJson requiredObject(const OrderedJson& map, const char* key);
// A boolean, or "true"/"false" in any case and spacing; else "Expected \"<key>\" to be a boolean."
bool boolFromJson(const OrderedJson& map, const char* key);
// An integer, or a finite number truncated toward zero; anything else none.
std::optional<qint64> intFromMap(const OrderedJson& map, const char* key);
// None for null, a blank text or a text that is no ISO-8601 date-time; an
// integer below 100,000,000,000 in magnitude counts seconds, a larger one
// milliseconds; a fractional number is truncated first. Other values:
// "Unsupported timestamp value: <value>".
std::optional<qint64> parseTimestamp(const OrderedJson& value);
// ISO-8601 in UTC with milliseconds ("2026-06-22T08:00:00.000Z").
std::optional<QString> formatTimestamp(std::optional<qint64> msSinceEpoch);
// Anything but a JSON object: "Expected a JSON object." (malformed text
// gives the parser's message).
OrderedJson decodeJsonObject(const QString& text);

}  // namespace corvane
