/*
 * Turns instants into display text along two routes. Calendar forms convert the instant to local
 * time, while ages are a plain subtraction in microseconds from a clock reading, with no time zone
 * involved. formatConversationSavedAt begins on the age route and changes to the calendar route
 * after an hour. Both routes check the range of the instant before they compute with it.
 */
#include "core/utils/time_utils.h"

#include <array>
#include <stdexcept>
#include <string>

namespace corvane {

namespace {

constexpr qint64 maxInstantMs = 8'640'000'000'000'000;
constexpr qint64 microsPerMinute = 60'000'000;
constexpr qint64 microsPerHour = 3'600'000'000;
constexpr qint64 microsPerDay = 86'400'000'000;

void checkInstant(qint64 ms)
{
    if (ms > maxInstantMs || ms < -maxInstantMs) {
        throw std::out_of_range("Timestamp out of range: " + std::to_string(ms) + " ms");
    }
}

QDateTime localDateTime(qint64 ms)
{
    checkInstant(ms);
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

QString twoDigits(int n)
{
    return QString::number(n).rightJustified(2, QLatin1Char('0'));
}

// Qt's calendar has no year 0; years before 1 are written astronomically
// (1 BC is 0), so that the keys of consecutive years stay consecutive.
QString yearText(const QDate& date)
{
    // QDate gives 1 BC as -1, which becomes 0, and -2 becomes -1.
    const int year = date.year();
    return QString::number(year < 0 ? year + 1 : year);
}

QString hourAndMinute(const QTime& time)
{
    return twoDigits(time.hour()) + QLatin1Char(':') + twoDigits(time.minute());
}

qint64 ageMicros(qint64 ms, qint64 nowMicros)
{
    // The same range check as every other format, without the local-time
    // conversion: lists format thousands of ages at once.
    checkInstant(ms);
    // The check has to come first: at the limit the product is 8.64e18, which still fits a qint64.
    // The age is negative for an instant later than now.
    return nowMicros - ms * 1000;
}

QDateTime localFromMicros(qint64 micros)
{
    // Rounds down before the epoch as well, where plain division would round towards zero: -1
    // gives -1, -1000 gives -1 and -1001 gives -2.
    const qint64 ms = micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

}  // namespace

QString calendarDayKey(qint64 ms)
{
    return calendarDayKey(localDateTime(ms).date());
}

QDate localCalendarDate(qint64 ms)
{
    return localDateTime(ms).date();
}

QString calendarDayKey(const QDate& date)
{
    return yearText(date) + QLatin1Char('-') + twoDigits(date.month()) + QLatin1Char('-') + twoDigits(date.day());
}

QString formatTimestamp(qint64 ms)
{
    return calendarDayKey(ms) + QLatin1Char(' ') + hourAndMinute(localDateTime(ms).time());
}

namespace {

// The steps of relativeTimeStep: minutes below 100, then hours, days, weeks.
constexpr qint64 kHourSteps = 100;
// Minutes use steps 1 to 59, hours 101 to 123, days 201 to 206, and weeks start at 1001. The
// ranges never meet, so formatRelativeTimeStep can tell the unit from the step alone.
constexpr qint64 kDaySteps = 200;
constexpr qint64 kWeekSteps = 1000;

}  // namespace

qint64 relativeTimeStep(qint64 ms, qint64 nowMicros)
{
    const qint64 age = ageMicros(ms, nowMicros);
    const qint64 minutes = age / microsPerMinute;
    // Instants in the future land here too, as their age is negative.
    if (minutes < 1) {
        return 0;
    }
    const qint64 hours = age / microsPerHour;
    if (hours < 1) {
        return minutes;
    }
    const qint64 days = age / microsPerDay;
    if (days < 1) {
        return kHourSteps + hours;
    }
    // Whole weeks only: 13 days give step 1001, shown as 1w, and 14 days give 1002.
    if (days > 6) {
        return kWeekSteps + days / 7;
    }
    return kDaySteps + days;
}

QString formatRelativeTimeStep(qint64 step)
{
    if (step <= 0) {
        return QStringLiteral("just now");
    }
    if (step < kHourSteps) {
        return QString::number(step) + QLatin1Char('m');
    }
    if (step < kDaySteps) {
        return QString::number(step - kHourSteps) + QLatin1Char('h');
    }
    if (step < kWeekSteps) {
        return QString::number(step - kDaySteps) + QLatin1Char('d');
    }
    return QString::number(step - kWeekSteps) + QLatin1Char('w');
}

QString formatRelativeTime(qint64 ms, const Clock& clock)
{
    return formatRelativeTimeStep(relativeTimeStep(ms, clock.nowMicros()));
}

QString formatConversationSavedAt(qint64 ms, const Clock& clock)
{
    // Read once, so that the age and the compact form below are measured from the same moment.
    const qint64 nowMicros = clock.nowMicros();
    const qint64 age = ageMicros(ms, nowMicros);
    if (age / microsPerMinute < 1) {
        return QStringLiteral("just now");
    }
    if (age / microsPerHour >= 1) {
        return formatCompactTimestamp(ms, localFromMicros(nowMicros));
    }
    return QString::number(age / microsPerMinute) + QStringLiteral("m ago");
}

QString formatCompactTimestamp(qint64 ms)
{
    return formatCompactTimestamp(ms, Clock::system().nowLocal());
}

QString formatCompactTimestamp(qint64 ms, const QDateTime& now)
{
    static const std::array<QString, 7> weekdays = {
        QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"), QStringLiteral("Thu"),
        QStringLiteral("Fri"), QStringLiteral("Sat"), QStringLiteral("Sun")};
    static const std::array<QString, 12> months = {
        QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"), QStringLiteral("Apr"),
        QStringLiteral("May"), QStringLiteral("Jun"), QStringLiteral("Jul"), QStringLiteral("Aug"),
        QStringLiteral("Sep"), QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};

    const QDateTime instant = localDateTime(ms);
    const QDate instantDate = instant.date();
    // Converted so that both dates are in the local zone, whatever zone the caller's time carries.
    const QDate nowDate = now.toLocalTime().date();
    // Calendar days, not elapsed 24-hour periods between the midnights: across
    // a daylight-saving change the day between two midnights is 23 or 25 hours
    // long, and truncating the elapsed time would call yesterday "today".
    const qint64 dayDifference = instantDate.daysTo(nowDate);
    // A negative difference is a later day, which also shows only its time.
    if (dayDifference <= 0) {
        return hourAndMinute(instant.time());
    }
    if (dayDifference == 1) {
        return QStringLiteral("Yesterday");
    }
    // Stops at 6 days, because 7 days back has the same weekday name as today.
    if (dayDifference < 7) {
        // dayOfWeek runs from 1 for Monday to 7 for Sunday, hence the shift by one.
        return weekdays[instantDate.dayOfWeek() - 1];
    }
    QString text = months[instantDate.month() - 1] + QLatin1Char(' ') + QString::number(instantDate.day());
    // Compares calendar years, not distance: on 10 January 2024, 28 December 2023 reads "Dec 28,
    // 2023" though only 13 days have passed.
    if (instantDate.year() != nowDate.year()) {
        text += QStringLiteral(", ") + yearText(instantDate);
    }
    return text;
}

}  // namespace corvane
