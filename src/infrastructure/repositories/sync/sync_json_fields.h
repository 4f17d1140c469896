// Typed reads of one key of a JSON object that the sync server sent, each
// failing with JsonFormatError "<prefix>"<key>"<ending>". The prefix names
// what is read ("sync pull snapshot field ", "sync pull field ", ...), so
// the pull reply, its changes and the entity snapshots share one set of
// rules. A missing key reads as null.
#pragma once

#include "core/utils/json.h"

#include <QtCore/QString>

#include <optional>

namespace corvane {

// The sync timestamp rule: a JSON integer as is; a number without fraction
// as that integer; a text, trimmed and not empty, that reads as an integer;
// else an ISO-8601 date or date-time (local time without an offset) in UTC
// milliseconds, a sub-millisecond fraction dropped towards the earlier
// instant. Anything else is none.
std::optional<qint64> readSyncTimestamp(const OrderedJson& value);

// A JSON integer, or a number without fraction that fits; else none.
std::optional<qint64> readSyncInteger(const OrderedJson& value);

class SyncJsonFields {
public:
    // `object` must outlive the reader and be a JSON object.
    SyncJsonFields(const OrderedJson& object, const char* messagePrefix) : object_(object), prefix_(messagePrefix) {}

    bool has(const char* key) const;
    // The raw value, null when missing.
    const OrderedJson& value(const char* key) const;

    QString text(const char* key) const;                        // " must be a string."
    std::optional<QString> textOrNull(const char* key) const;   // " must be a string or null."
    bool boolean(const char* key) const;                        // " must be a boolean."
    qint64 integer(const char* key) const;                      // " must be an integer."
    std::optional<qint64> integerOrNull(const char* key) const; // " must be an integer or null."
    qint64 timestamp(const char* key) const;  // " must be an integer or ISO-8601 timestamp."
    std::optional<qint64> timestampOrNull(const char* key) const;  // "... timestamp, or null."

    // Throws the format error "<prefix>"<key>"<ending>".
    [[noreturn]] void fail(const char* key, const char* ending) const;

private:
    const OrderedJson& object_;
    const char* prefix_;
};

}  // namespace corvane
