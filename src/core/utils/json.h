// JSON with key order kept: what is stored or sent keeps the order it was
// built in, and pretty printing indents by two spaces.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>

namespace corvane {

using OrderedJson = nlohmann::ordered_json;

// Malformed JSON text; what() holds the parser's message.
class JsonFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Deeper documents are refused when read: copying, dumping and comparing a
// value recurse once per level, so a tampered file could exhaust the stack.
inline constexpr int kMaxJsonDepth = 512;

// Parses UTF-8 JSON text; throws JsonFormatError with the parser's message
// (or for nesting deeper than kMaxJsonDepth).
OrderedJson parseJson(const QByteArray& utf8);
OrderedJson parseJson(const QString& text);
std::optional<OrderedJson> tryParseJson(const QByteArray& utf8);

// Compact form: no spaces, non-ASCII written as is. Never throws: text that
// is not valid UTF-8 (a lone surrogate) is written as U+FFFD.
QByteArray dumpJson(const OrderedJson& value);
// Pretty form with two-space indentation.
QByteArray dumpJsonPretty(const OrderedJson& value);

// QString <-> JSON string values (UTF-8 inside nlohmann).
std::string toJsonString(const QString& text);
QString fromJsonString(const std::string& text);
inline QString fromJsonString(const OrderedJson& value) { return fromJsonString(value.get<std::string>()); }

}  // namespace corvane
