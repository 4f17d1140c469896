// The channel encoding both programs speak: exact bytes, round trips, and
// malformed input refused without a crash.
#include "core/utils/method_codec.h"

#include <gtest/gtest.h>

#include <QtCore/QDate>
#include <QtCore/QRandomGenerator>

using namespace corvane;

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

QVariant nestedSample()
{
    MethodCodecMap intKeyed;
    intKeyed.keys = {QVariant(1), QVariant(QStringLiteral("two"))};
    intKeyed.values = {QVariant(QStringLiteral("one")), QVariant()};
    QVariantMap inner;
    inner.insert(QStringLiteral("flag"), true);
    inner.insert(QStringLiteral("ratio"), -0.25);
    inner.insert(QStringLiteral("empty"), QString());
    inner.insert(QStringLiteral("intKeyed"), QVariant::fromValue(intKeyed));
    QVariantMap outer;
    outer.insert(QStringLiteral("list"),
                 QVariantList{QVariant(), false, 7, qlonglong(-(qlonglong(1) << 40)),
                              QByteArray("\x00\xff", 2), QString(300, QChar(u'é'))});
    outer.insert(QStringLiteral("inner"), inner);
    outer.insert(QStringLiteral("bytes"), QByteArray());
    return outer;
}

}  // namespace

TEST(MethodCodec, EncodesEachKindToItsExactBytes)
{
    struct Case {
        QVariant value;
        QByteArray bytes;
    };
    const QString long300(300, QLatin1Char('a'));
    const std::vector<Case> cases = {
        {QVariant(), hex("0100")},
        {QVariant(true), hex("0101")},
        {QVariant(false), hex("0102")},
        {QVariant(-2), hex("0103feffffff")},
        {QVariant(qlonglong(1) << 40), hex("01040000000000010000")},
        // The double starts at the next multiple of eight from the message start.
        {QVariant(1.5), hex("0106000000000000000000000000f83f")},
        {QVariant(QStringLiteral("hé")), hex("01070368c3a9")},
        {QVariant(QByteArray("\x01\x02", 2)), hex("0108020102")},
        {QVariant(QVariantList{1, QStringLiteral("a")}), hex("010c0203010000000701" "61")},
        {QVariant(QVariantMap{{QStringLiteral("k"), QVariant()}}), hex("010d0107016b00")},
        {QVariant(long300), hex("0107fe2c01") + long300.toLatin1()},
    };
    for (const auto& c : cases) {
        const auto encoded = method_codec::encodeValue(c.value);
        ASSERT_TRUE(encoded.has_value()) << qPrintable(c.value.toString());
        EXPECT_EQ(encoded->toHex(), c.bytes.toHex());
        const auto decoded = method_codec::decodeValue(c.bytes);
        ASSERT_TRUE(decoded.has_value()) << c.bytes.toHex().constData();
        EXPECT_EQ(*decoded, c.value) << c.bytes.toHex().constData();
    }
    // A size above 65535 takes the four-byte form.
    const QByteArray big(70000, 'x');
    EXPECT_EQ(method_codec::encodeValue(big)->left(7).toHex(), hex("0108ff70110100").toHex());
    // A value the encoding cannot carry is refused, not guessed.
    EXPECT_FALSE(method_codec::encodeValue(QVariant(QDate(2024, 1, 1))).has_value());
}

TEST(MethodCodec, NestedValuesAndEnvelopesRoundTrip)
{
    const QVariant sample = nestedSample();
    const auto bytes = method_codec::encodeValue(sample);
    ASSERT_TRUE(bytes.has_value());
    const auto back = method_codec::decodeValue(*bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, sample);
    // Maps keyed by anything but strings stay apart from string-keyed maps.
    EXPECT_EQ(back->toMap()[QStringLiteral("inner")].toMap()[QStringLiteral("intKeyed")].typeId(),
              qMetaTypeId<MethodCodecMap>());

    const auto call = method_codec::decodeMethodCall(
        *method_codec::encodeMethodCall({QStringLiteral("doIt"), sample}));
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(call->method, QStringLiteral("doIt"));
    EXPECT_EQ(call->arguments, sample);

    const auto success = method_codec::decodeReply(*method_codec::encodeSuccess(sample));
    ASSERT_TRUE(success.has_value());
    EXPECT_EQ(success->kind, MethodReply::Kind::Success);
    EXPECT_EQ(success->value, sample);

    const auto error = method_codec::decodeReply(*method_codec::encodeError(
        {QStringLiteral("bad"), QStringLiteral("It went wrong."), QVariant()}));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, MethodReply::Kind::Error);
    EXPECT_EQ(error->error.code, QStringLiteral("bad"));
    EXPECT_EQ(error->error.message, QStringLiteral("It went wrong."));
    EXPECT_FALSE(error->error.details.isValid());

    const auto none = method_codec::decodeReply(method_codec::encodeNotImplemented());
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(none->kind, MethodReply::Kind::NotImplemented);
}

TEST(MethodCodec, RefusesMalformedBytes)
{
    QByteArray deep(1, char(kMethodCodecVersion));
    for (int i = 0; i < 200; ++i) {
        deep.append(hex("0c01"));
    }
    deep.append(char(0));
    const std::vector<QByteArray> malformed = {
        {},
        hex("00"),                  // no value
        hex("0200"),                // unknown version
        hex("0105"),                // unknown type
        hex("010000"),              // trailing byte
        hex("0103ffff"),            // short int32
        hex("0106ff0000000000000000000000f83f"),  // padding that is not zero
        hex("010705616263"),        // string shorter than its size
        hex("010cffffffffff"),      // list size far beyond the message
        hex("010dfe0500"),          // map size beyond the message
        deep,                       // nesting deeper than the limit
    };
    for (const auto& bytes : malformed) {
        EXPECT_FALSE(method_codec::decodeValue(bytes).has_value()) << bytes.toHex().constData();
        EXPECT_FALSE(method_codec::decodeMethodCall(bytes).has_value()) << bytes.toHex().constData();
    }
    // A method name must be a string; a reply kind must be 0 or 1.
    EXPECT_FALSE(method_codec::decodeMethodCall(hex("01030100000000")).has_value());
    EXPECT_FALSE(method_codec::decodeReply(hex("010200")).has_value());
    EXPECT_FALSE(method_codec::decodeReply(hex("01010300000000070000")).has_value());

    // Every cut of a valid message is refused.
    const QByteArray whole = *method_codec::encodeMethodCall({QStringLiteral("m"), nestedSample()});
    for (qsizetype size = 0; size < whole.size(); ++size) {
        EXPECT_FALSE(method_codec::decodeMethodCall(whole.left(size)).has_value()) << size;
    }
}

TEST(MethodCodec, RandomBytesNeverCrashAndWhatDecodesReencodes)
{
    QRandomGenerator random(20240611);
    const QByteArray seed = *method_codec::encodeValue(nestedSample());
    for (int round = 0; round < 4000; ++round) {
        QByteArray bytes;
        if (round % 2 == 0) {
            // Pure noise, usually behind a valid version byte.
            bytes.resize(random.bounded(1, 64));
            for (auto& byte : bytes) {
                byte = char(random.bounded(256));
            }
            if (round % 4 == 0) {
                bytes[0] = char(kMethodCodecVersion);
            }
        } else {
            // A valid message with a few bytes flipped.
            bytes = seed;
            for (int flips = random.bounded(1, 4); flips > 0; --flips) {
                bytes[random.bounded(int(bytes.size()))] = char(random.bounded(256));
            }
        }
        const auto value = method_codec::decodeValue(bytes);
        method_codec::decodeMethodCall(bytes);
        method_codec::decodeReply(bytes);
        if (value) {
            const auto again = method_codec::encodeValue(*value);
            ASSERT_TRUE(again.has_value()) << bytes.toHex().constData();
            // Compared as bytes: a decoded NaN is never equal to itself.
            const auto reread = method_codec::decodeValue(*again);
            ASSERT_TRUE(reread.has_value()) << bytes.toHex().constData();
            EXPECT_EQ(method_codec::encodeValue(*reread), again) << bytes.toHex().constData();
        }
    }
}
