/*
 * Checks how sync values are read from JSON: first the bare timestamp reader, then the
 * SyncJsonFields accessors, which look up a key and convert its value. Table cases feed raw JSON
 * text through the parser, so the difference between a number and a quoted string is part of what
 * is tested. The exact error texts are compared as well, so rewording a reader's message means
 * changing them here.
 */
#include "infrastructure/repositories/sync/sync_json_fields.h"

#include <QtCore/QDateTime>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

constexpr qint64 kInstant = 1'700'000'000'123;  // 2023-11-14T22:13:20.123Z

// Takes JSON source, not a plain value: a textual timestamp has to bring its own quotes, which is
// why the cases use raw strings.
std::optional<qint64> timestampOf(const char* json)
{
    return readSyncTimestamp(parseJson(QByteArray(json)));
}

}  // namespace

TEST(SyncJsonFields, TimestampsInEveryAcceptedFormReadAsTheSameInstant)
{
    // Computed with the machine's own time zone, so the cases without an offset hold wherever the
    // test runs.
    const QDateTime localNoon(QDate(2023, 11, 14), QTime(12, 0), Qt::LocalTime);
    struct Case {
        const char* json;
        std::optional<qint64> expected;
    };
    // Offsets are taken off to reach UTC: 21:43:20.123 at -0030 is 22:13:20.123Z, the same instant
    // as kInstant. Input that cannot be read as a whole number of milliseconds or a real date
    // gives nullopt and no exception, including 1.5, numbers too large for qint64 and 30 February.
    const std::vector<Case> cases = {
        {"1700000000123", kInstant},
        {"1700000000123.0", kInstant},
        {R"("1700000000123")", kInstant},
        {R"("  1700000000123 ")", kInstant},
        {R"("-5")", -5},
        {R"("2023-11-14T22:13:20.123Z")", kInstant},
        {R"("2023-11-14T22:13:20.123999Z")", kInstant},  // microseconds drop towards the earlier instant
        {R"("2023-11-14T23:13:20.123+01:00")", kInstant},
        {R"("2023-11-14T21:43:20.123-0030")", kInstant},
        {R"("20231114T221320.123Z")", kInstant},
        {R"("2023-11-14 22:13:20.123z")", kInstant},
        {R"("2023-11-14T12:00")", localNoon.toMSecsSinceEpoch()},  // no offset: local time
        {R"("2023-11-14")", QDateTime(QDate(2023, 11, 14), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch()},
        {"1.5", std::nullopt},
        {"1e300", std::nullopt},
        {"18446744073709551615", std::nullopt},
        {R"("")", std::nullopt},
        {R"("   ")", std::nullopt},
        {R"("yesterday")", std::nullopt},
        {R"("2023-02-30T00:00:00Z")", std::nullopt},
        {R"("2023-11-14T25:00:00Z")", std::nullopt},
        {R"("1.5")", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"[1700000000123]", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(timestampOf(c.json), c.expected) << c.json;
    }
}

TEST(SyncJsonFields, EachReaderNamesTheKeyAndWhatItWanted)
{
    const OrderedJson object = parseJson(QByteArray(
        R"({"s":"x","n":null,"b":true,"i":4,"f":4.0,"half":4.5,"t":"2023-11-14T22:13:20.123Z","list":[]})"));
    // The second argument is put in front of each error message, followed by the quoted key and
    // the type that was wanted.
    const SyncJsonFields fields(object, "sync pull snapshot field ");
    EXPECT_EQ(fields.text("s"), QStringLiteral("x"));
    // For the OrNull readers a null value and a missing key mean the same. The strict readers
    // reject both, as "missing" and "n" show below.
    EXPECT_EQ(fields.textOrNull("n"), std::nullopt);
    EXPECT_EQ(fields.textOrNull("missing"), std::nullopt);
    EXPECT_TRUE(fields.boolean("b"));
    // 4.0 is accepted because it has no fractional part; 4.5 is refused further down.
    EXPECT_EQ(fields.integer("f"), 4);
    EXPECT_EQ(fields.integerOrNull("missing"), std::nullopt);
    EXPECT_EQ(fields.timestamp("t"), kInstant);
    EXPECT_EQ(fields.timestampOrNull("n"), std::nullopt);

    // Returns the marker "<read>" when nothing was thrown, so a reader that wrongly accepts a
    // value fails with a readable difference. Exceptions of other types are not caught here and
    // fail the test.
    const auto messageOf = [](const std::function<void()>& read) {
        try {
            read();
        } catch (const JsonFormatError& error) {
            return QString::fromUtf8(error.what());
        }
        return QStringLiteral("<read>");
    };
    EXPECT_EQ(messageOf([&] { fields.text("missing"); }), QStringLiteral(R"(sync pull snapshot field "missing" must be a string.)"));
    EXPECT_EQ(messageOf([&] { fields.textOrNull("i"); }), QStringLiteral(R"(sync pull snapshot field "i" must be a string or null.)"));
    EXPECT_EQ(messageOf([&] { fields.boolean("s"); }), QStringLiteral(R"(sync pull snapshot field "s" must be a boolean.)"));
    EXPECT_EQ(messageOf([&] { fields.integer("half"); }), QStringLiteral(R"(sync pull snapshot field "half" must be an integer.)"));
    EXPECT_EQ(messageOf([&] { fields.integerOrNull("list"); }),
              QStringLiteral(R"(sync pull snapshot field "list" must be an integer or null.)"));
    EXPECT_EQ(messageOf([&] { fields.timestamp("n"); }),
              QStringLiteral(R"(sync pull snapshot field "n" must be an integer or ISO-8601 timestamp.)"));
    EXPECT_EQ(messageOf([&] { fields.timestampOrNull("b"); }),
              QStringLiteral(R"(sync pull snapshot field "b" must be an integer, ISO-8601 timestamp, or null.)"));
}
