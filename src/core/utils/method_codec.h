// The binary encoding spoken on the method channels between the host program
// and the application library. Both sides compile this file; it depends on Qt
// Core only, so the host never links the library to speak it.
//
// Every message starts with the format version byte (kMethodCodecVersion).
// Values are a type byte followed by the payload, little-endian:
//   0 null | 1 true | 2 false | 3 int32 (4 bytes) | 4 int64 (8 bytes)
//   6 double (zero padding up to the next multiple of 8 from the message
//     start, then 8 bytes) | 7 string (size, UTF-8) | 8 bytes (size, raw)
//   12 list (size, values) | 13 map (size, key/value pairs)
// A size is one byte below 254; 254 then a uint16; 255 then a uint32.
// Method call: version, method name (string value), arguments (value).
// Reply: empty for "not implemented"; else version, then 0 and the result
// value, or 1 and the error's code (string), message (string) and details.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <optional>

namespace corvane {

inline constexpr quint8 kMethodCodecVersion = 1;

// A map whose keys are not all strings: kept apart from QVariantMap so that
// handlers can tell a string-keyed map from any other map.
struct MethodCodecMap {
    QVariantList keys;
    QVariantList values;
    bool operator==(const MethodCodecMap& other) const
    {
        return keys == other.keys && values == other.values;
    }
};

struct MethodCall {
    QString method;
    QVariant arguments;
};

struct MethodError {
    QString code;
    QString message;
    QVariant details;
};

struct MethodReply {
    enum class Kind { Success, Error, NotImplemented };
    Kind kind = Kind::NotImplemented;
    QVariant value;
    MethodError error;
};

namespace method_codec {

// Values: an invalid QVariant is null; bool; int, uint and qlonglong (int32
// when it fits); double and float; QString; QByteArray; QVariantList and
// QStringList; QVariantMap; MethodCodecMap. Anything else gives nullopt.
std::optional<QByteArray> encodeValue(const QVariant& value);
// nullopt for anything but exactly one well-formed message.
std::optional<QVariant> decodeValue(QByteArrayView bytes);

std::optional<QByteArray> encodeMethodCall(const MethodCall& call);
std::optional<MethodCall> decodeMethodCall(QByteArrayView bytes);

std::optional<QByteArray> encodeSuccess(const QVariant& result);
std::optional<QByteArray> encodeError(const MethodError& error);
inline QByteArray encodeNotImplemented() { return {}; }
std::optional<MethodReply> decodeReply(QByteArrayView bytes);

}  // namespace method_codec

}  // namespace corvane

Q_DECLARE_METATYPE(corvane::MethodCodecMap)
