/*
 * Reads loosely typed JSON values into strict C++ ones in two layers. The free functions decide
 * whether a value counts as an integer or a timestamp and answer none if it does not; the
 * SyncJsonFields methods look up a key, apply them and turn none into a JsonFormatError that names
 * the key. In the OrNull variants null is tested first, because the free functions answer none for
 * null as well as for a malformed value.
 */
#include "infrastructure/repositories/sync/sync_json_fields.h"

#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QRegularExpression>
#include <QtCore/QTime>

#include <cmath>
#include <cstdint>
#include <limits>

namespace corvane {

namespace {

// Being static, it outlives the call, so value() can return a reference even for a missing key.
const OrderedJson& nullJson()
{
    static const OrderedJson value;
    return value;
}

// Extended and basic ISO-8601 forms; date only, or with hours, minutes,
// seconds and a fraction of any length, and an optional Z or offset.
const QRegularExpression& isoPattern()
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-?(\d\d)-?(\d\d)(?:[Tt ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?\s?([zZ]|[+-]\d\d(?::?\d\d)?)?)?$)"));
    return pattern;
}

std::optional<qint64> readIsoTimestamp(const QString& text)
{
    const QRegularExpressionMatch m = isoPattern().match(text);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    // Groups that did not take part in the match are empty and read as 0, so "2024-03-15" means
    // midnight. The pattern checks only digits; the validity test below turns away dates such as
    // 2024-02-30 and an hour of 24.
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    // Only whole milliseconds count: cutting the digits rounds towards the
    // earlier instant, as the fraction only ever adds to the second.
    const QString fraction = (m.captured(7) + QStringLiteral("000")).left(3);
    // Padding and cutting give exactly three digits: ".5" counts 500 ms, ".1239" counts 123 and no
    // fraction counts 0.
    const qint64 fractionMs = fraction.toLongLong();
    const QString zone = m.captured(8);
    if (zone.isEmpty()) {
        return QDateTime(date, time, Qt::LocalTime).toMSecsSinceEpoch() + fractionMs;
    }
    qint64 offsetSeconds = 0;
    if (zone.compare(QStringLiteral("z"), Qt::CaseInsensitive) != 0) {
        // "+05:30" becomes "0530", so 5 hours and 30 minutes or 19800 seconds. The offset is
        // subtracted below, which makes 12:00+05:30 equal to 06:30 UTC.
        const QString digits = zone.mid(1).remove(QLatin1Char(':'));
        const int hours = digits.left(2).toInt();
        const int minutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
        if (minutes > 59) {
            return std::nullopt;
        }
        offsetSeconds = (hours * 60 + minutes) * 60 * (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
    }
    return QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch() - offsetSeconds * 1000 + fractionMs;
}

}  // namespace

std::optional<qint64> readSyncInteger(const OrderedJson& value)
{
    if (value.is_number_integer()) {
        // Without this test a value such as 2^63 would turn negative when read as qint64.
        if (value.is_number_unsigned() &&
            value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) {
            return std::nullopt;
        }
        return value.get<qint64>();
    }
    if (value.is_number_float()) {
        // The range has to be tested before the cast, as converting a double that does not fit is
        // undefined in C++. 3.0 gives 3, while 3.5 gives none.
        const double number = value.get<double>();
        // 2^63 is the first double past the range of qint64.
        if (std::isfinite(number) && number == std::floor(number) && number >= -9223372036854775808.0 &&
            number < 9223372036854775808.0) {
            return static_cast<qint64>(number);
        }
    }
    return std::nullopt;
}

std::optional<qint64> readSyncTimestamp(const OrderedJson& value)
{
    if (value.is_number()) {
        return readSyncInteger(value);
    }
    if (!value.is_string()) {
        return std::nullopt;
    }
    const QString text = fromJsonString(value).trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    bool ok = false;
    // The integer reading comes first, so the basic date "20240315" is taken as the number
    // 20240315; "2024-03-15" and "20240315T10" fail here and go on to the ISO pattern.
    const qint64 integer = text.toLongLong(&ok, 10);
    if (ok) {
        return integer;
    }
    return readIsoTimestamp(text);
}

// True for a key that is present with null, which value() cannot tell from a missing one.
bool SyncJsonFields::has(const char* key) const
{
    return object_.is_object() && object_.contains(key);
}

const OrderedJson& SyncJsonFields::value(const char* key) const
{
    if (!object_.is_object()) {
        return nullJson();
    }
    const auto it = object_.find(key);
    return it == object_.end() ? nullJson() : *it;
}

// Adds no space of its own, so the prefix must end with one and the ending must begin with one.
void SyncJsonFields::fail(const char* key, const char* ending) const
{
    throw JsonFormatError(std::string(prefix_) + '"' + key + '"' + ending);
}

QString SyncJsonFields::text(const char* key) const
{
    const OrderedJson& v = value(key);
    if (!v.is_string()) {
        fail(key, " must be a string.");
    }
    return fromJsonString(v);
}

std::optional<QString> SyncJsonFields::textOrNull(const char* key) const
{
    const OrderedJson& v = value(key);
    if (v.is_null()) {
        return std::nullopt;
    }
    if (!v.is_string()) {
        fail(key, " must be a string or null.");
    }
    return fromJsonString(v);
}

bool SyncJsonFields::boolean(const char* key) const
{
    const OrderedJson& v = value(key);
    if (!v.is_boolean()) {
        fail(key, " must be a boolean.");
    }
    return v.get<bool>();
}

qint64 SyncJsonFields::integer(const char* key) const
{
    const std::optional<qint64> read = readSyncInteger(value(key));
    if (!read) {
        fail(key, " must be an integer.");
    }
    // Reached only with a value, because fail() does not return.
    return *read;
}

std::optional<qint64> SyncJsonFields::integerOrNull(const char* key) const
{
    const OrderedJson& v = value(key);
    if (v.is_null()) {
        return std::nullopt;
    }
    const std::optional<qint64> read = readSyncInteger(v);
    if (!read) {
        fail(key, " must be an integer or null.");
    }
    return read;
}

qint64 SyncJsonFields::timestamp(const char* key) const
{
    const std::optional<qint64> read = readSyncTimestamp(value(key));
    if (!read) {
        fail(key, " must be an integer or ISO-8601 timestamp.");
    }
    return *read;
}

// Only null or a missing key gives none; an empty or blank string is an error.
std::optional<qint64> SyncJsonFields::timestampOrNull(const char* key) const
{
    const OrderedJson& v = value(key);
    if (v.is_null()) {
        return std::nullopt;
    }
    const std::optional<qint64> read = readSyncTimestamp(v);
    if (!read) {
        fail(key, " must be an integer, ISO-8601 timestamp, or null.");
    }
    return read;
}

}  // namespace corvane
