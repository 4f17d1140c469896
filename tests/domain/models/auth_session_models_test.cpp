/*
 * Pins how timestamps and session JSON are read, written and turned into display values. A stored
 * session goes out through toMetadataJson, which leaves the refresh token out, and comes back
 * through fromMetadataJson, which is handed that token separately. A runtime session is built from
 * a stored one and derives names and ids from the loosely shaped user, account and device objects.
 * Depending on the reader, unusable data gives an empty optional or a JsonFormatError.
 */
#include "domain/models/auth_session_models.h"

#include <gtest/gtest.h>

#include <QtCore/QDateTime>

using namespace corvane;

namespace {

qint64 utcMs(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs).toMSecsSinceEpoch();
}

}  // namespace

TEST(AuthSessionTimestamps, ReadsTextsSecondsAndMilliseconds)
{
    // Read as milliseconds this is 2023-11-14T22:13:20Z; divided by 1000 it is the value of the
    // seconds case, so both must land on the same instant.
    const qint64 instant = 1'700'000'000'000;
    struct Case {
        const char* name;
        OrderedJson value;
        std::optional<qint64> expected;
    };
    // The size of a number decides its unit: -1 is small, so it counts as seconds and gives -1000.
    // The fraction .9 is dropped before scaling, otherwise the result would end in 900.
    const Case cases[] = {
        {"seconds", 1'700'000'000, instant},
        {"milliseconds", instant, instant},
        {"fractional seconds truncate", 1'700'000'000.9, instant},
        {"negative seconds", -1, -1000},
        {"offset converts to UTC", "2026-06-22T10:00:00+02:00", utcMs("2026-06-22T08:00:00Z")},
        {"padded text", "  2026-06-22T08:00:00.250Z  ", utcMs("2026-06-22T08:00:00.250Z")},
        {"no date", "next tuesday", std::nullopt},
        {"blank", "   ", std::nullopt},
        {"null", nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseTimestamp(c.value), c.expected) << c.name;
    }
    // JSON types that cannot hold a time throw, unlike unreadable text, which gives nullopt.
    // ADD_FAILURE is reached only if nothing was thrown.
    for (const OrderedJson& unsupported : {OrderedJson(true), OrderedJson::object(), OrderedJson::array()}) {
        try {
            parseTimestamp(unsupported);
            ADD_FAILURE() << unsupported.dump();
        } catch (const JsonFormatError& error) {
            EXPECT_EQ(std::string(error.what()), "Unsupported timestamp value: " + unsupported.dump());
        }
    }
    EXPECT_EQ(formatTimestamp(utcMs("2026-06-22T10:00:00+02:00")), QStringLiteral("2026-06-22T08:00:00.000Z"));
}

TEST(AuthSessionModels, MetadataRoundTripsInKeyOrderAndRefusesANonObject)
{
    // The padding in the e-mail is deliberate: storage keeps the nested objects verbatim, and
    // trimming happens only in the derived getters.
    const AuthStoredSession session{
        .refreshToken = QStringLiteral("r-1"),
        .accessTokenExpiresAt = 1'700'000'000'000,
        .refreshTokenExpiresAt = std::nullopt,
        .user = {{"id", "u-1"}, {"email", " a@b.example "}},
        .account = {{"id", "acct-1"}},
        .device = {{"clientDeviceId", "device-1"}},
    };
    const OrderedJson json = session.toMetadataJson();
    // Comparing the dumped text makes key order count, and shows that a missing expiry is written
    // as null, not left out.
    EXPECT_EQ(json.dump(),
              R"({"accessTokenExpiresAt":"2023-11-14T22:13:20.000Z","refreshTokenExpiresAt":null,)"
              R"("user":{"id":"u-1","email":" a@b.example "},"account":{"id":"acct-1"},)"
              R"("device":{"clientDeviceId":"device-1"}})");
    EXPECT_EQ(AuthStoredSession::fromMetadataJson(json, QStringLiteral("r-1")), session);

    OrderedJson broken = json;
    broken["account"] = "acct-1";
    // The inner catch checks the message and rethrows, so that EXPECT_THROW still sees the
    // exception.
    EXPECT_THROW(
        {
            try {
                AuthStoredSession::fromMetadataJson(broken, QStringLiteral("r-1"));
            } catch (const JsonFormatError& error) {
                EXPECT_STREQ(error.what(), "Expected \"account\" to be a JSON object.");
                throw;
            }
        },
        JsonFormatError);
}

TEST(AuthSessionModels, DerivedValuesTrimAndFallBack)
{
    // Each getter skips blank candidates: the spaces in "email" lead on to "emailAddress", and the
    // empty "displayName" to "name".
    const AuthRuntimeSession session = AuthRuntimeSession::fromStoredSession({
        .refreshToken = QStringLiteral("r"),
        .user = {{"email", "   "}, {"emailAddress", " person@example.com "}, {"name", "Ada"}},
        .account = {{"id", 42}, {"displayName", ""}, {"name", " Team "}},
        .device = {{"deviceId", "device-9"}, {"id", "rec-1"}},
    });
    EXPECT_EQ(session.accessToken, std::nullopt);
    EXPECT_EQ(session.userEmail(), QStringLiteral("person@example.com"));
    EXPECT_EQ(session.displayName(), QStringLiteral("Ada"));
    EXPECT_EQ(session.accountId(), std::nullopt);  // a number is no id
    EXPECT_EQ(session.accountName(), QStringLiteral("Team"));
    EXPECT_EQ(session.clientDeviceId(), QStringLiteral("device-9"));
    EXPECT_EQ(session.deviceRecordId(), QStringLiteral("rec-1"));
    EXPECT_EQ(session.toStoredSession().refreshToken, QStringLiteral("r"));
}

TEST(AuthSessionModels, FieldReaders)
{
    // -3.7 truncates toward zero to -3, not down to -4; 1e300 does not fit 64 bits and gives
    // nullopt.
    const OrderedJson map = {{"yes", " TRUE "}, {"no", false}, {"maybe", "sure"}, {"n", -3.7},
                             {"big", 1e300},   {"text", " x "}, {"blank", " "}};
    EXPECT_TRUE(boolFromJson(map, "yes"));
    EXPECT_FALSE(boolFromJson(map, "no"));
    EXPECT_THROW(boolFromJson(map, "maybe"), JsonFormatError);
    EXPECT_EQ(intFromMap(map, "n"), -3);
    EXPECT_EQ(intFromMap(map, "big"), std::nullopt);
    EXPECT_EQ(intFromMap(map, "text"), std::nullopt);
    EXPECT_EQ(requiredString(map, "text"), QStringLiteral("x"));
    EXPECT_THROW(requiredString(map, "blank"), JsonFormatError);
    EXPECT_THROW(decodeJsonObject(QStringLiteral("[1]")), JsonFormatError);
    EXPECT_EQ(decodeJsonObject(QStringLiteral(R"({"a":1})")).at("a"), 1);
}
