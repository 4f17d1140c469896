/*
 * Runs the toast controller on simulated time, so a duration is tested to the millisecond without
 * waiting. The controller holds at most one toast together with the timer that ends it; showing,
 * expiry and clearing all act on that pair, and the spy counts the notifications.
 */
#include "presentation/widgets/app_toast_controller.h"

#include "support/fake_time.h"

#include <gtest/gtest.h>

#include <QtTest/QSignalSpy>

using namespace corvane;
using corvane::testing::FakeTimerFactory;
using corvane::testing::ManualClock;

namespace {

class ToastControllerTest : public ::testing::Test {
protected:
    // The order of these members matters: each is built from the one above it, and destruction
    // runs the other way, so the controller goes before its timers and clock.
    ManualClock clock_;
    FakeTimerFactory timers_{clock_};
    AppToastController toasts_{timers_};
    QSignalSpy spy_{&toasts_, &AppToastController::changed};
};

}  // namespace

TEST_F(ToastControllerTest, ShowsTrimmedMessageUntilItsDurationEnds)
{
    toasts_.show(QStringLiteral("  Saved  "), 900, AppToastTone::Success);
    ASSERT_TRUE(toasts_.hasToast());
    EXPECT_EQ(toasts_.message(), "Saved");
    EXPECT_EQ(toasts_.tone(), AppToastTone::Success);
    EXPECT_EQ(toasts_.entryId(), 0);
    timers_.advance(899);
    EXPECT_TRUE(toasts_.hasToast());
    timers_.advance(1);
    EXPECT_FALSE(toasts_.hasToast());
    // One change for showing and one for expiry.
    EXPECT_EQ(spy_.count(), 2);
    EXPECT_EQ(timers_.activeTimerCount(), 0);
}

TEST_F(ToastControllerTest, BlankMessageKeepsTheCurrentToastAndItsRemainingTime)
{
    toasts_.show(QStringLiteral("First"));
    timers_.advance(3000);
    toasts_.show(QStringLiteral("   "));
    EXPECT_EQ(toasts_.message(), "First");
    EXPECT_EQ(spy_.count(), 1);
    timers_.advance(2000);  // the original 5 s, not restarted
    EXPECT_FALSE(toasts_.hasToast());
}

TEST_F(ToastControllerTest, NewToastReplacesAtOnceWithItsOwnFullDurationAndANewId)
{
    toasts_.show(QStringLiteral("Same"), 5000);
    timers_.advance(4000);
    toasts_.show(QStringLiteral("Same"), 7000, AppToastTone::Error);
    EXPECT_EQ(toasts_.entryId(), 1);  // same text, new entry: the switch plays again
    EXPECT_EQ(toasts_.tone(), AppToastTone::Error);
    // The first toast's timer must be gone, or it would end the new toast at 5000 ms instead of
    // 4000 + 7000 = 11000.
    EXPECT_EQ(timers_.activeTimerCount(), 1);
    timers_.advance(6999);
    EXPECT_TRUE(toasts_.hasToast());
    timers_.advance(1);
    EXPECT_FALSE(toasts_.hasToast());
    toasts_.show(QStringLiteral("Later"));
    EXPECT_EQ(toasts_.entryId(), 2);  // ids never reset
}

TEST_F(ToastControllerTest, ClearNotifiesOnlyWhenAskedAndOnlyWhenThereIsAToast)
{
    toasts_.clear();
    EXPECT_EQ(spy_.count(), 0);
    toasts_.show(QStringLiteral("Gone soon"));
    // A silent clear still removes the toast and stops its timer; only the signal is left out.
    toasts_.clear(false);
    EXPECT_FALSE(toasts_.hasToast());
    EXPECT_EQ(spy_.count(), 1);
    EXPECT_EQ(timers_.activeTimerCount(), 0);
    toasts_.show(QStringLiteral("Again"));
    toasts_.clear();
    // Two shows and one notifying clear.
    EXPECT_EQ(spy_.count(), 3);
}
