/*
 * Checks how JSON values are written, read back and refused. Most tests make a round trip through
 * dumpJson and parseJson, with text going in and out through toJsonString and fromJsonString. Bad
 * input must end in a JsonFormatError from parseJson, or in an empty result from tryParseJson.
 */
#include "core/utils/json.h"

#include <gtest/gtest.h>

using namespace corvane;

TEST(Json, KeepsKeyOrderAndPrintsTwoSpaces)
{
    OrderedJson value = OrderedJson::object();
    // The keys are added against alphabetical order, so a sorting object type would print alpha
    // first and fail.
    value["zeta"] = 1;
    value["alpha"] = OrderedJson::array({true, nullptr});
    EXPECT_EQ(dumpJson(value), QByteArray(R"({"zeta":1,"alpha":[true,null]})"));
    EXPECT_EQ(dumpJsonPretty(value), QByteArray("{\n  \"zeta\": 1,\n  \"alpha\": [\n    true,\n    null\n  ]\n}"));
    EXPECT_EQ(dumpJson(parseJson(dumpJsonPretty(value))), dumpJson(value));
}

TEST(Json, WritesNonAsciiAsIsAndSurvivesLoneSurrogate)
{
    OrderedJson value = OrderedJson::object();
    value["text"] = toJsonString(QStringLiteral("Grüße \"q\"\n"));
    EXPECT_EQ(dumpJson(value), QByteArray("{\"text\":\"Grüße \\\"q\\\"\\n\"}"));

    QString lone;
    // Half of a surrogate pair has no valid UTF-8 form, yet a string holding it must still be
    // dumped without an exception.
    lone.append(QChar(0xD800));
    value["text"] = toJsonString(lone);
    EXPECT_NO_THROW(dumpJson(value));
    // A raw invalid byte sequence is replaced instead of throwing.
    value["text"] = std::string("\xED\xA0\x80");
    const QByteArray dumped = dumpJson(value);
    // Only the start is compared, which leaves open how many replacement characters follow the
    // first.
    EXPECT_TRUE(dumped.startsWith("{\"text\":\"\xEF\xBF\xBD")) << dumped.toStdString();
    EXPECT_TRUE(tryParseJson(dumped).has_value());
}

TEST(Json, ParseErrorsCarryParserMessage)
{
    try {
        parseJson(QByteArray("{\"a\":"));
        FAIL() << "expected a format error";
    } catch (const JsonFormatError& error) {
        EXPECT_NE(std::string(error.what()).find("parse error"), std::string::npos);
    }
    EXPECT_FALSE(tryParseJson("[1,").has_value());
    EXPECT_EQ(fromJsonString(parseJson(QStringLiteral("\"Grüße\""))), QStringLiteral("Grüße"));
}

TEST(Json, StringValuesKeepALeadingByteOrderMark)
{
    // One mark stands at the front and one at the end. Decoders often drop a leading mark as an
    // encoding sign, but inside a value it is text and must come back.
    const QString text = QString(QChar(0xFEFF)) + QStringLiteral("x\uFEFF");
    OrderedJson value = OrderedJson::object();
    value["text"] = toJsonString(text);
    EXPECT_EQ(fromJsonString(parseJson(dumpJson(value))["text"]), text);
    EXPECT_EQ(fromJsonString(std::string("\xEF\xBB\xBF")), QString(QChar(0xFEFF)));
    EXPECT_EQ(fromJsonString(std::string("a\xFF")), QStringLiteral("a\uFFFD"));
}

// A tampered file nested a million levels deep must fail to read with an
// error instead of overflowing the stack later, when it is copied or dumped.
TEST(Json, RefusesDocumentsNestedTooDeep)
{
    const auto nested = [](int depth, char open, char close) {
        return QByteArray(depth, open) + QByteArray(depth, close);
    };
    // The limit itself is still allowed. The copy on the next line is deliberate: a value of the
    // greatest depth must survive both copying and dumping.
    const OrderedJson deepest = parseJson(nested(kMaxJsonDepth, '[', ']'));
    EXPECT_EQ(dumpJson(OrderedJson(deepest)), nested(kMaxJsonDepth, '[', ']'));

    QByteArray deepObjects;
    // Objects count towards the depth just as arrays do, so this text goes one level past the
    // limit using braces alone.
    for (int i = 0; i < kMaxJsonDepth + 1; ++i) {
        deepObjects += "{\"k\":";
    }
    deepObjects += "1" + QByteArray(kMaxJsonDepth + 1, '}');
    for (const QByteArray& text : {nested(kMaxJsonDepth + 1, '[', ']'), nested(1000000, '[', ']'), deepObjects}) {
        SCOPED_TRACE(text.size());
        try {
            const OrderedJson value = parseJson(text);
            ADD_FAILURE() << "parsed " << dumpJson(value).size() << " bytes";
        } catch (const JsonFormatError& error) {
            EXPECT_NE(std::string(error.what()).find("nested deeper than 512"), std::string::npos) << error.what();
        }
        EXPECT_FALSE(tryParseJson(text).has_value());
    }
    // Only nesting counts, not length.
    EXPECT_EQ(parseJson(QByteArray("[") + QByteArray(100000, '1').replace("1", "1,") + "1]").size(), 100001u);
}
