// The display forms of timestamps (ms since the epoch) in the machine's local
// time zone, with English names whatever the system locale. The time itself
// is asked of an injected Clock: clock.nowMs().
#pragma once

#include "core/utils/clock.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

namespace corvane {

// The formatting functions throw std::out_of_range for an instant more than
// 8,640,000,000,000,000 ms away from the epoch.

// Local calendar date, e.g. 2026-03-07.
QString calendarDayKey(qint64 ms);
// The local date of an instant, and the key of a date already known.
QDate localCalendarDate(qint64 ms);
QString calendarDayKey(const QDate& date);
// Local date and 24-hour time, e.g. 2026-03-07 09:05.
QString formatTimestamp(qint64 ms);
// A short age: "just now", 5m, 3h, 2d, 1w.
QString formatRelativeTime(qint64 ms, const Clock& clock = Clock::system());
// The same in two steps, for lists that format thousands of ages at once:
// ages in one step (a number that grows with the age) read alike, so each
// step is formatted once.
qint64 relativeTimeStep(qint64 ms, qint64 nowMicros);
QString formatRelativeTimeStep(qint64 step);
// "just now", 5m ago, or the compact form once an hour has passed.
QString formatConversationSavedAt(qint64 ms, const Clock& clock = Clock::system());
// 09:05 for today (or later), "Yesterday", a weekday within the week, else
// Mar 7 (with ", 2024" when the year differs from now's).
QString formatCompactTimestamp(qint64 ms);
QString formatCompactTimestamp(qint64 ms, const QDateTime& now);

}  // namespace corvane
