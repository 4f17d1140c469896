// The count of sync runs in flight: raised and lowered per run (also when a
// run fails), noticed only when syncing starts or stops, and a run that
// outlives the controller harmless.
#include "application/sync_orchestration/sync_activity_controller.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <QtCore/QFuture>
#include <QtCore/QPromise>
#include <QtTest/QSignalSpy>
#include <qcoro/qcorofuture.h>

#include <stdexcept>

using namespace corvane;

namespace {

QCoro::Task<> waitFor(QFuture<void> done)
{
    co_await done;
}

QCoro::Task<> failing()
{
    throw std::runtime_error("offline");
    co_return;
}

TEST(SyncActivityController, OverlappingRunsTurnSyncingOnOnceAndOffWhenTheLastEnds)
{
    SyncActivityController activity;
    QSignalSpy syncing(&activity, &SyncActivityController::syncingChanged);
    QSignalSpy counted(&activity, &SyncActivityController::activeRunCountChanged);

    QPromise<void> first;
    QPromise<void> second;
    first.start();
    second.start();
    QCoro::Task<> one = activity.track(waitFor(first.future()));
    QCoro::Task<> two = activity.track(waitFor(second.future()));
    // Tasks start lazily; awaiting them in the background starts them.
    bool oneDone = false;
    bool twoDone = false;
    std::move(one).then([&] { oneDone = true; });
    std::move(two).then([&] { twoDone = true; });
    EXPECT_EQ(activity.activeRunCount(), 2);
    EXPECT_TRUE(activity.isSyncing());
    EXPECT_EQ(syncing.count(), 1);

    first.finish();
    ASSERT_TRUE(corvane::testing::processEventsUntil([&] { return oneDone; }));
    EXPECT_EQ(activity.activeRunCount(), 1);
    EXPECT_TRUE(activity.isSyncing());
    EXPECT_EQ(syncing.count(), 1);

    second.finish();
    ASSERT_TRUE(corvane::testing::processEventsUntil([&] { return twoDone; }));
    EXPECT_FALSE(activity.isSyncing());
    EXPECT_EQ(syncing.count(), 2);
    EXPECT_EQ(counted.count(), 4);
}

TEST(SyncActivityController, AFailedRunIsNoLongerCountedAndATicketMayOutliveItsController)
{
    SyncActivityController activity;
    bool threw = false;
    activity.track(failing()).then([] {}, [&](const std::exception&) { threw = true; });
    ASSERT_TRUE(corvane::testing::processEventsUntil([&] { return threw; }));
    EXPECT_EQ(activity.activeRunCount(), 0);
    EXPECT_FALSE(activity.isSyncing());

    SyncRunTicket ticket;
    {
        SyncActivityController shortLived;
        ticket = shortLived.begin();
        SyncRunTicket moved = std::move(ticket);
        EXPECT_EQ(shortLived.activeRunCount(), 1);
        ticket = std::move(moved);
        EXPECT_EQ(shortLived.activeRunCount(), 1);
    }
    ticket.end();  // the controller is gone: nothing happens
}

}  // namespace
