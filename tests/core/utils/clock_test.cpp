/*
 * Checks that clock readings are rounded down to milliseconds, and that real and fake timers keep
 * the same contract. One test waits on a system timer through the event loop; the others set or
 * advance a ManualClock, whose time moves only when told to.
 */
#include "core/utils/clock.h"
#include "support/fake_time.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

using namespace corvane;
using corvane::testing::FakeTimerFactory;
using corvane::testing::ManualClock;

TEST(Clock, MillisecondsAreTheFloorOfMicroseconds)
{
    // The negative cases tell a floor from plain integer division: -1 / 1000 is 0 in C++, but the
    // clock must give -1, and -1001 must give -2.
    const struct {
        qint64 micros;
        qint64 ms;
    } cases[] = {{1999, 1}, {2000, 2}, {0, 0}, {-1, -1}, {-1000, -1}, {-1001, -2}};
    for (const auto& c : cases) {
        ManualClock clock(c.micros);
        EXPECT_EQ(clock.nowMs(), c.ms) << c.micros;
    }
    ManualClock clock(1'700'000'000'123'456);
    EXPECT_EQ(clock.nowLocal().toMSecsSinceEpoch(), 1'700'000'000'123);
}

TEST(Clock, SystemTimerFiresOnceWhenSingleShot)
{
    auto timer = TimerFactory::system().createTimer(true);
    int fired = 0;
    QObject::connect(timer.get(), &AppTimer::timeout, [&] { ++fired; });
    timer->start(1);
    EXPECT_TRUE(timer->isActive());
    ASSERT_TRUE(corvane::testing::processEventsUntil([&] { return fired > 0; }));
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(fired, 1);
}

TEST(FakeTime, TimersFireInDueOrderAtTheirDueTime)
{
    ManualClock clock(0);
    FakeTimerFactory timers(clock);
    auto debounce = timers.createTimer(true);
    auto ticker = timers.createTimer(false);
    std::vector<std::pair<char, qint64>> fired;
    QObject::connect(debounce.get(), &AppTimer::timeout, [&] { fired.emplace_back('d', clock.nowMs()); });
    QObject::connect(ticker.get(), &AppTimer::timeout, [&] { fired.emplace_back('t', clock.nowMs()); });
    debounce->start(400);
    ticker->start(1000);
    timers.advance(399);
    EXPECT_TRUE(fired.empty());
    debounce->start(400);  // restarting pushes the deadline back
    // Restarted at 399, the debounce is due at 399 + 400 = 799. The ticker keeps its 1000 ms
    // period, and the clock ends at 399 + 2000 = 2399.
    timers.advance(2000);
    const std::vector<std::pair<char, qint64>> expected = {{'d', 799}, {'t', 1000}, {'t', 2000}};
    EXPECT_EQ(fired, expected);
    EXPECT_EQ(clock.nowMs(), 2399);
    // Only the repeating ticker is still active; the single-shot timer stopped when it fired.
    EXPECT_EQ(timers.activeTimerCount(), 1);
}
