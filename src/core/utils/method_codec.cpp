/*
 * Converts QVariant values, method calls and replies to a binary message and back. A message
 * starts with a version byte; values follow as a tag byte and a payload, with lists and maps
 * nested up to a fixed depth. writeValue() and Reader::readValue() are two halves of one format
 * and must change together, including the padding, which both count from the start of the message.
 * The encode functions drop a partly written message on failure, and the decode functions refuse
 * one with bytes left over.
 */
#include "core/utils/method_codec.h"

#include <QtCore/QtEndian>

#include <cstring>
#include <limits>

namespace corvane::method_codec {

namespace {

// These numbers are the wire format, so both sides must agree on them. A tag not listed, such as
// 5, is refused by readValue().
enum Tag : quint8 {
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kInt32 = 3,
    kInt64 = 4,
    kDouble = 6,
    kString = 7,
    kBytes = 8,
    kList = 12,
    kMap = 13,
};

// Deeper nesting than this is refused rather than risking the stack.
constexpr int kMaxDepth = 64;

template <typename T>
void appendLittle(QByteArray& out, T value)
{
    char raw[sizeof(T)];
    qToLittleEndian(value, raw);
    out.append(raw, sizeof(T));
}

// A size takes one, three or five bytes: 253 is a single byte, 254 is the marker 254 and a
// quint16, 70000 is the marker 255 and a quint32. readSize() reverses this.
void appendSize(QByteArray& out, qsizetype size)
{
    if (size < 254) {
        out.append(char(size));
    } else if (size <= 0xffff) {
        out.append(char(254));
        appendLittle<quint16>(out, quint16(size));
    } else {
        out.append(char(255));
        appendLittle<quint32>(out, quint32(size));
    }
}

// Appends one value and calls itself for elements. False means a type the codec cannot carry or
// nesting too deep; out then keeps what was written so far, so the caller must discard it.
bool writeValue(QByteArray& out, const QVariant& value, int depth)
{
    // The outermost value has depth 0, so depth 64 is written and 65 refused. readValue() has the
    // same limit, so nesting that can be written can also be read.
    if (depth > kMaxDepth) {
        return false;
    }
    // An invalid QVariant and a nullptr both become null; a null QString does not, and goes out as
    // an empty string.
    if (!value.isValid() || value.typeId() == QMetaType::Nullptr) {
        out.append(char(kNull));
        return true;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        out.append(char(value.toBool() ? kTrue : kFalse));
        return true;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort: {
        // The width follows the number, not the type: a UInt of 3000000000 goes out as kInt64,
        // while a LongLong of 5 goes out as kInt32 and reads back as int. ULongLong is not among
        // the cases and is refused.
        const qint64 number = value.toLongLong();
        if (number >= std::numeric_limits<qint32>::min() &&
            number <= std::numeric_limits<qint32>::max()) {
            out.append(char(kInt32));
            appendLittle<qint32>(out, qint32(number));
        } else {
            out.append(char(kInt64));
            appendLittle<qint64>(out, number);
        }
        return true;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        out.append(char(kDouble));
        // Puts the number at a multiple of 8 from the start of the message. For encodeValue(1.5)
        // the version is byte 0, the tag byte 1, zeros fill bytes 2 to 7 and the number takes
        // bytes 8 to 15.
        while (out.size() % 8 != 0) {
            out.append('\0');
        }
        const double number = value.toDouble();
        quint64 bits = 0;
        // Takes the bit pattern as an integer, so that it can be written in little-endian order.
        std::memcpy(&bits, &number, sizeof bits);
        appendLittle<quint64>(out, bits);
        return true;
    }
    case QMetaType::QString: {
        const QByteArray utf8 = value.toString().toUtf8();
        out.append(char(kString));
        appendSize(out, utf8.size());
        out.append(utf8);
        return true;
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        out.append(char(kBytes));
        appendSize(out, bytes.size());
        out.append(bytes);
        return true;
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        // Also converts a QStringList, which therefore reads back as a QVariantList.
        const QVariantList list = value.toList();
        out.append(char(kList));
        appendSize(out, list.size());
        for (const QVariant& item : list) {
            if (!writeValue(out, item, depth + 1)) {
                return false;
            }
        }
        return true;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        out.append(char(kMap));
        appendSize(out, map.size());
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (!writeValue(out, it.key(), depth + 1) || !writeValue(out, it.value(), depth + 1)) {
                return false;
            }
        }
        return true;
    }
    default:
        break;
    }
    // The id of this type is assigned at run time, so it cannot be a case label above. Keys and
    // values are parallel lists paired by index, hence the check for equal lengths.
    if (value.typeId() == qMetaTypeId<MethodCodecMap>()) {
        const auto map = value.value<MethodCodecMap>();
        if (map.keys.size() != map.values.size()) {
            return false;
        }
        out.append(char(kMap));
        appendSize(out, map.keys.size());
        for (qsizetype i = 0; i < map.keys.size(); ++i) {
            if (!writeValue(out, map.keys[i], depth + 1) ||
                !writeValue(out, map.values[i], depth + 1)) {
                return false;
            }
        }
        return true;
    }
    return false;
}

// Reads from a whole message; every read checks the bytes that remain.
class Reader {
public:
    // Keeps a view, so the message must outlive the reader; values from readValue() own their
    // data.
    explicit Reader(QByteArrayView bytes) : bytes_(bytes) {}

    bool atEnd() const { return pos_ == bytes_.size(); }

    bool readByte(quint8& out)
    {
        if (pos_ >= bytes_.size()) {
            return false;
        }
        out = quint8(bytes_[pos_++]);
        return true;
    }

    template <typename T>
    bool readLittle(T& out)
    {
        // On false the position has not moved. The source need not be aligned, since
        // qFromLittleEndian() reads from any address.
        if (bytes_.size() - pos_ < qsizetype(sizeof(T))) {
            return false;
        }
        out = qFromLittleEndian<T>(bytes_.data() + pos_);
        pos_ += sizeof(T);
        return true;
    }

    bool readSize(qsizetype& out)
    {
        quint8 first = 0;
        if (!readByte(first)) {
            return false;
        }
        if (first < 254) {
            out = first;
        } else if (first == 254) {
            quint16 size = 0;
            if (!readLittle(size)) {
                return false;
            }
            out = size;
        } else {
            quint32 size = 0;
            if (!readLittle(size)) {
                return false;
            }
            out = qsizetype(size);
        }
        // Every element takes at least one byte: a size beyond what remains
        // is malformed, and is refused before anything is allocated for it.
        return out <= bytes_.size() - pos_;
    }

    bool readRaw(qsizetype size, QByteArrayView& out)
    {
        if (bytes_.size() - pos_ < size) {
            return false;
        }
        out = bytes_.sliced(pos_, size);
        pos_ += size;
        return true;
    }

    // Runs after the tag is read: a tag at offset 7 leaves the position at 8 and needs no padding.
    // Non-zero padding is refused.
    bool skipPadding()
    {
        while (pos_ % 8 != 0) {
            quint8 pad = 0;
            if (!readByte(pad) || pad != 0) {
                return false;
            }
        }
        return true;
    }

    // Reads one value and calls itself for elements. It assigns out just before returning true, so
    // a failed read leaves out as it was.
    bool readValue(QVariant& out, int depth)
    {
        if (depth > kMaxDepth) {
            return false;
        }
        quint8 tag = 0;
        if (!readByte(tag)) {
            return false;
        }
        switch (tag) {
        case kNull:
            out = QVariant();
            return true;
        case kTrue:
        case kFalse:
            out = QVariant(tag == kTrue);
            return true;
        case kInt32: {
            qint32 number = 0;
            if (!readLittle(number)) {
                return false;
            }
            out = QVariant(int(number));
            return true;
        }
        case kInt64: {
            qint64 number = 0;
            if (!readLittle(number)) {
                return false;
            }
            out = QVariant(qlonglong(number));
            return true;
        }
        case kDouble: {
            quint64 bits = 0;
            if (!skipPadding() || !readLittle(bits)) {
                return false;
            }
            double number = 0;
            std::memcpy(&number, &bits, sizeof number);
            out = QVariant(number);
            return true;
        }
        case kString:
        case kBytes: {
            qsizetype size = 0;
            QByteArrayView raw;
            if (!readSize(size) || !readRaw(size, raw)) {
                return false;
            }
            if (tag == kString) {
                out = QVariant(QString::fromUtf8(raw));
            } else {
                out = QVariant(raw.toByteArray());
            }
            return true;
        }
        case kList: {
            qsizetype size = 0;
            if (!readSize(size)) {
                return false;
            }
            QVariantList list;
            list.reserve(size);
            for (qsizetype i = 0; i < size; ++i) {
                QVariant item;
                if (!readValue(item, depth + 1)) {
                    return false;
                }
                list.append(item);
            }
            out = list;
            return true;
        }
        case kMap: {
            qsizetype size = 0;
            if (!readSize(size)) {
                return false;
            }
            MethodCodecMap pairs;
            bool stringKeys = true;
            for (qsizetype i = 0; i < size; ++i) {
                QVariant key;
                QVariant item;
                if (!readValue(key, depth + 1) || !readValue(item, depth + 1)) {
                    return false;
                }
                stringKeys = stringKeys && key.typeId() == QMetaType::QString;
                pairs.keys.append(key);
                pairs.values.append(item);
            }
            // Known only after the last pair, which is why the pairs are gathered first. One
            // non-string key makes the result a MethodCodecMap, in message order with duplicates
            // kept. An empty map reads back as a QVariantMap, whichever type was written.
            if (!stringKeys) {
                out = QVariant::fromValue(pairs);
                return true;
            }
            QVariantMap map;
            for (qsizetype i = 0; i < size; ++i) {
                // For a repeated key the last pair wins, and the result is sorted by key.
                map.insert(pairs.keys[i].toString(), pairs.values[i]);
            }
            out = map;
            return true;
        }
        default:
            return false;
        }
    }

    bool readVersion()
    {
        quint8 version = 0;
        return readByte(version) && version == kMethodCodecVersion;
    }

private:
    QByteArrayView bytes_;
    qsizetype pos_ = 0;
};

// The version byte at offset 0 counts towards the alignment of doubles.
QByteArray startMessage()
{
    QByteArray out;
    out.append(char(kMethodCodecVersion));
    return out;
}

}  // namespace

std::optional<QByteArray> encodeValue(const QVariant& value)
{
    QByteArray out = startMessage();
    if (!writeValue(out, value, 0)) {
        return std::nullopt;
    }
    return out;
}

std::optional<QVariant> decodeValue(QByteArrayView bytes)
{
    Reader reader(bytes);
    QVariant value;
    if (!reader.readVersion() || !reader.readValue(value, 0) || !reader.atEnd()) {
        return std::nullopt;
    }
    return value;
}

std::optional<QByteArray> encodeMethodCall(const MethodCall& call)
{
    QByteArray out = startMessage();
    // The two values follow each other without a count. Absent arguments still take a null tag,
    // which decodeMethodCall() expects to read.
    if (!writeValue(out, call.method, 0) || !writeValue(out, call.arguments, 0)) {
        return std::nullopt;
    }
    return out;
}

std::optional<MethodCall> decodeMethodCall(QByteArrayView bytes)
{
    Reader reader(bytes);
    QVariant method;
    MethodCall call;
    if (!reader.readVersion() || !reader.readValue(method, 0) ||
        method.typeId() != QMetaType::QString || !reader.readValue(call.arguments, 0) ||
        !reader.atEnd()) {
        return std::nullopt;
    }
    call.method = method.toString();
    return call;
}

std::optional<QByteArray> encodeSuccess(const QVariant& result)
{
    QByteArray out = startMessage();
    // Kind byte 0 marks success; encodeError() writes 1. A null result is thus three bytes long
    // and cannot be taken for the empty reply that means not implemented.
    out.append('\0');
    if (!writeValue(out, result, 0)) {
        return std::nullopt;
    }
    return out;
}

std::optional<QByteArray> encodeError(const MethodError& error)
{
    QByteArray out = startMessage();
    out.append('\1');
    if (!writeValue(out, error.code, 0) || !writeValue(out, error.message, 0) ||
        !writeValue(out, error.details, 0)) {
        return std::nullopt;
    }
    return out;
}

std::optional<MethodReply> decodeReply(QByteArrayView bytes)
{
    MethodReply reply;
    // Tested before the version, which an empty message does not have.
    if (bytes.isEmpty()) {
        reply.kind = MethodReply::Kind::NotImplemented;
        return reply;
    }
    Reader reader(bytes);
    quint8 kind = 0;
    if (!reader.readVersion() || !reader.readByte(kind)) {
        return std::nullopt;
    }
    if (kind == 0) {
        reply.kind = MethodReply::Kind::Success;
        if (!reader.readValue(reply.value, 0) || !reader.atEnd()) {
            return std::nullopt;
        }
        return reply;
    }
    if (kind != 1) {
        return std::nullopt;
    }
    reply.kind = MethodReply::Kind::Error;
    QVariant code;
    QVariant message;
    // The code must be a string; a null message is accepted and becomes an empty string.
    if (!reader.readValue(code, 0) || code.typeId() != QMetaType::QString ||
        !reader.readValue(message, 0) ||
        (message.isValid() && message.typeId() != QMetaType::QString) ||
        !reader.readValue(reply.error.details, 0) || !reader.atEnd()) {
        return std::nullopt;
    }
    reply.error.code = code.toString();
    reply.error.message = message.toString();
    return reply;
}

}  // namespace corvane::method_codec
