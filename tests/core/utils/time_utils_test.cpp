/*
 * Checks how instants in milliseconds become day keys, timestamps and short relative labels. Tests
 * whose result depends on the local date use a fixture that sets the process to Berlin time and
 * puts the old zone back afterwards. Those built on plain elapsed time need no zone. The current
 * time comes from a ManualClock or is passed in as a QDateTime, so the expected labels do not
 * depend on when the tests run.
 */
#include "core/utils/time_utils.h"

#include "support/fake_time.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <stdexcept>

using namespace corvane;
using corvane::testing::ManualClock;

namespace {

// Runs every test in a zone with daylight saving whose midnight is not UTC's.
class TimeUtilsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Kept apart from the value, so that TearDown can remove a variable that was not there
        // before instead of leaving one behind.
        hadTz_ = qEnvironmentVariableIsSet("TZ");
        oldTz_ = qgetenv("TZ");
        qputenv("TZ", "Europe/Berlin");
        // The C library keeps the zone it has read; tzset makes it read TZ again. It must
        // therefore follow the change, here and in TearDown.
        tzset();
    }
    void TearDown() override
    {
        if (hadTz_) {
            qputenv("TZ", oldTz_);
        } else {
            qunsetenv("TZ");
        }
        tzset();
    }

    // Reads the date and time in the process zone, so the result is the Berlin instant only while
    // the fixture is set up. The hour defaults to noon, well away from either midnight.
    static qint64 local(int year, int month, int day, int hour = 12, int minute = 0, int second = 0, int ms = 0)
    {
        return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), Qt::LocalTime).toMSecsSinceEpoch();
    }

private:
    bool hadTz_ = false;
    QByteArray oldTz_;
};

// Lengths in milliseconds. A day here is a fixed 24 hours, which suits elapsed time but not
// calendar days around a clock change; those tests build their dates with local().
constexpr qint64 second = 1000;
constexpr qint64 minute = 60 * second;
constexpr qint64 hour = 60 * minute;
constexpr qint64 day = 24 * hour;

}  // namespace

// If the zone did not take effect, this fails first and explains the other failures.
TEST_F(TimeUtilsTest, ZoneIsInEffect)
{
    // 2026-03-10 12:00 in Berlin (UTC+1) is 11:00 UTC.
    EXPECT_EQ(local(2026, 3, 10), 1'773'140'400'000);
}

TEST(TimeUtils, NowMsFloorsTheClockMicroseconds)
{
    ManualClock clock(1'700'000'000'123'999);
    EXPECT_EQ(clock.nowMs(), 1'700'000'000'123);
    // One microsecond before the epoch belongs to millisecond -1; cutting towards zero would give
    // 0.
    clock.setMicros(-1);
    EXPECT_EQ(clock.nowMs(), -1);
    // The system clock cannot be set, so its reading is held between two others taken just before
    // and just after it.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const qint64 now = Clock::system().nowMs();
    EXPECT_GE(now, before);
    EXPECT_LE(now, QDateTime::currentMSecsSinceEpoch());
}

TEST_F(TimeUtilsTest, DayKeyAndTimestampFollowTheLocalDate)
{
    // 00:30 on March 8 in Berlin is still March 7 in UTC.
    EXPECT_EQ(calendarDayKey(local(2026, 3, 7, 23, 59, 59, 999)), QStringLiteral("2026-03-07"));
    EXPECT_EQ(calendarDayKey(local(2026, 3, 8, 0, 30)), QStringLiteral("2026-03-08"));
    EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(local(2026, 3, 8, 0, 30), Qt::UTC).date(), QDate(2026, 3, 7));

    EXPECT_EQ(formatTimestamp(local(2026, 3, 7, 9, 5)), QStringLiteral("2026-03-07 09:05"));
    // Seconds are dropped, not rounded: rounding 23:59:59.999 up would move the stamp into the
    // next year.
    EXPECT_EQ(formatTimestamp(local(2026, 12, 31, 23, 59, 59, 999)), QStringLiteral("2026-12-31 23:59"));
    // Summer time: 12:00 UTC is 14:00 in Berlin.
    EXPECT_EQ(formatTimestamp(QDateTime(QDate(2026, 7, 1), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch()),
              QStringLiteral("2026-07-01 14:00"));
    // The year has as many digits as it needs.
    EXPECT_EQ(calendarDayKey(local(10000, 1, 2)), QStringLiteral("10000-01-02"));
    // The year is not padded with zeros to four digits.
    EXPECT_EQ(calendarDayKey(local(987, 6, 5)), QStringLiteral("987-06-05"));
}

TEST_F(TimeUtilsTest, InstantsOutsideTheDateRangeAreRefused)
{
    // 100 million days of 86,400,000 ms on either side of the epoch. Both ends are still accepted;
    // one millisecond further throws.
    constexpr qint64 limit = 8'640'000'000'000'000;
    ManualClock clock;
    // The lambdas give functions with different parameters one shape, so a single loop can check
    // them all.
    const std::vector<std::pair<const char*, std::function<QString(qint64)>>> formats = {
        {"calendarDayKey", [](qint64 ms) { return calendarDayKey(ms); }},
        {"formatTimestamp", [](qint64 ms) { return formatTimestamp(ms); }},
        {"formatRelativeTime", [&](qint64 ms) { return formatRelativeTime(ms, clock); }},
        {"formatConversationSavedAt", [&](qint64 ms) { return formatConversationSavedAt(ms, clock); }},
        {"formatCompactTimestamp", [](qint64 ms) { return formatCompactTimestamp(ms); }},
    };
    for (const auto& [name, format] : formats) {
        SCOPED_TRACE(name);
        EXPECT_NO_THROW(format(limit));
        EXPECT_NO_THROW(format(-limit));
        EXPECT_THROW(format(limit + 1), std::out_of_range);
        EXPECT_THROW(format(-limit - 1), std::out_of_range);
    }
}

TEST(TimeUtils, RelativeTimeCountsElapsedPeriods)
{
    const qint64 now = 1'773'140'400'000;
    // ManualClock takes microseconds, hence the factor of 1000.
    ManualClock clock(now * 1000);
    // Each entry is an age and its label. Ages are cut down to whole units, so one millisecond
    // short of an hour is "59m". Negative ages, meaning instants in the future, read "just now"
    // however far off they are. Weeks are the largest unit: 400 days are 57 whole weeks, with one
    // day left over.
    const std::vector<std::pair<qint64, QString>> cases = {
        {59'900, QStringLiteral("just now")},
        {0, QStringLiteral("just now")},
        {-5 * minute, QStringLiteral("just now")},
        {-3 * day, QStringLiteral("just now")},
        {minute, QStringLiteral("1m")},
        {hour - 1, QStringLiteral("59m")},
        {hour, QStringLiteral("1h")},
        {day - 1, QStringLiteral("23h")},
        {day, QStringLiteral("1d")},
        {6 * day + 23 * hour, QStringLiteral("6d")},
        {7 * day, QStringLiteral("1w")},
        {14 * day - 1, QStringLiteral("1w")},
        {14 * day, QStringLiteral("2w")},
        {20 * day, QStringLiteral("2w")},
        {400 * day, QStringLiteral("57w")},
    };
    for (const auto& [age, expected] : cases) {
        EXPECT_EQ(formatRelativeTime(now - age, clock), expected) << "age " << age << " ms";
    }
    // The age is taken in microseconds: 1 µs short of a minute is still "just now".
    clock.setMicros((now + minute) * 1000 - 1);
    EXPECT_EQ(formatRelativeTime(now, clock), QStringLiteral("just now"));
}

TEST_F(TimeUtilsTest, SavedAtShowsMinutesThenTheCompactForm)
{
    const qint64 now = local(2026, 3, 10, 15, 0);
    ManualClock clock(now * 1000);
    EXPECT_EQ(formatConversationSavedAt(now - 30 * second, clock), QStringLiteral("just now"));
    EXPECT_EQ(formatConversationSavedAt(now + hour, clock), QStringLiteral("just now"));
    EXPECT_EQ(formatConversationSavedAt(now - minute, clock), QStringLiteral("1m ago"));
    EXPECT_EQ(formatConversationSavedAt(now - 59 * minute, clock), QStringLiteral("59m ago"));
    // From an hour on, the compact form takes over: 61 minutes before 15:00 is 13:59 on the same
    // day.
    EXPECT_EQ(formatConversationSavedAt(now - 61 * minute, clock), QStringLiteral("13:59"));
    EXPECT_EQ(formatConversationSavedAt(local(2026, 3, 9, 20, 0), clock), QStringLiteral("Yesterday"));
    EXPECT_EQ(formatConversationSavedAt(local(2026, 2, 1), clock), QStringLiteral("Feb 1"));
}

TEST_F(TimeUtilsTest, CompactTimestampByCalendarDay)
{
    // Tuesday afternoon.
    const QDateTime now(QDate(2026, 3, 10), QTime(15, 0), Qt::LocalTime);
    // The label depends on calendar days before now, not on hours. The same day or any later one
    // shows the time, one day back is "Yesterday", and two to six days back give the weekday:
    // March 4 is six days back and reads "Wed". March 3 is seven days back and shows its date,
    // since "Tue" would also be today's name. Another year adds the year.
    const std::vector<std::pair<qint64, QString>> cases = {
        {local(2026, 3, 10, 9, 5), QStringLiteral("09:05")},
        {local(2026, 3, 10, 0, 0), QStringLiteral("00:00")},
        {local(2026, 3, 10, 23, 59), QStringLiteral("23:59")},
        {local(2026, 3, 12, 8, 0), QStringLiteral("08:00")},  // a later day
        {local(2026, 3, 9, 23, 30), QStringLiteral("Yesterday")},  // under 24 hours ago
        {local(2026, 3, 9, 0, 0), QStringLiteral("Yesterday")},
        {local(2026, 3, 8, 23, 59), QStringLiteral("Sun")},
        {local(2026, 3, 4, 0, 1), QStringLiteral("Wed")},
        {local(2026, 3, 3, 23, 59), QStringLiteral("Mar 3")},
        {local(2026, 1, 1, 0, 0), QStringLiteral("Jan 1")},
        {local(2025, 12, 30, 18, 0), QStringLiteral("Dec 30, 2025")},
        {local(2024, 3, 7), QStringLiteral("Mar 7, 2024")},
        {local(2027, 5, 1), QStringLiteral("12:00")},  // later year, still "later day"
    };
    for (const auto& [instant, expected] : cases) {
        EXPECT_EQ(formatCompactTimestamp(instant, now), expected) << formatTimestamp(instant).toStdString();
    }
    // A now given in another zone is read as local time.
    EXPECT_EQ(formatCompactTimestamp(local(2026, 3, 9, 23, 30), now.toUTC()), QStringLiteral("Yesterday"));
}

TEST_F(TimeUtilsTest, CompactTimestampCountsCalendarDaysAcrossDaylightSaving)
{
    // Summer time starts on Sunday 2026-03-29, whose day lasts 23 hours.
    const QDateTime monday(QDate(2026, 3, 30), QTime(10, 0), Qt::LocalTime);
    EXPECT_EQ(formatCompactTimestamp(local(2026, 3, 29, 12, 0), monday), QStringLiteral("Yesterday"));
    // Only 37 hours passed between these two, as the clock skipped one, but the dates are two days
    // apart, so the weekday is shown.
    EXPECT_EQ(formatCompactTimestamp(local(2026, 3, 28, 20, 0), monday), QStringLiteral("Sat"));
    const QDateTime saturday(QDate(2026, 4, 4), QTime(10, 0), Qt::LocalTime);
    // Less than seven times 24 hours passed, yet the dates are seven days apart, so the date is
    // shown. Dividing the elapsed time by a day would give 6 and "Sat".
    EXPECT_EQ(formatCompactTimestamp(local(2026, 3, 28, 20, 0), saturday), QStringLiteral("Mar 28"));
    EXPECT_EQ(formatCompactTimestamp(local(2026, 3, 29, 12, 0), saturday), QStringLiteral("Sun"));
    // Winter time starts on Sunday 2026-10-25, whose day lasts 25 hours.
    const QDateTime afterFallBack(QDate(2026, 10, 26), QTime(0, 30), Qt::LocalTime);
    // 25 hours and 20 minutes passed, because one hour was repeated, and it is still the day
    // before.
    EXPECT_EQ(formatCompactTimestamp(local(2026, 10, 25, 0, 10), afterFallBack), QStringLiteral("Yesterday"));
    // Just 20 minutes earlier than the case above, but on the other side of midnight and so two
    // days back.
    EXPECT_EQ(formatCompactTimestamp(local(2026, 10, 24, 23, 50), afterFallBack), QStringLiteral("Sat"));
}
