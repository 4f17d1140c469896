/*
 * Drives the coroutine and timing helpers step by step, so that each order of events is chosen by
 * the test. Coroutine jobs stop at a QPromise gate, and finishing the gate lets them go on once
 * the event loop runs. Debounce and frame tests advance a ManualClock through FakeTimerFactory, so
 * their delays cost no real time. The pool test instead records which thread runs a destructor and
 * waits for the global pool before it looks.
 */
#include "core/utils/background_job.h"
#include "core/utils/debounce_timer.h"
#include "core/utils/frame_scheduler.h"
#include "core/utils/serial_queue.h"
#include "core/utils/single_flight.h"

#include "support/fake_time.h"
#include "support/test_helpers.h"

#include <QtCore/QPromise>
#include <QtCore/QThread>
#include <QtCore/QThreadPool>
#include <qcoro/qcorofuture.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>

using namespace corvane;
using corvane::testing::await;
using corvane::testing::FakeTimerFactory;
using corvane::testing::ManualClock;
using corvane::testing::processEventsUntil;

namespace {

// The counter goes up before the first suspension, so a test sees that a flight began while its
// gate is still shut. The gate is taken by value and lives in the coroutine frame; starts is a
// plain pointer and must outlive the task.
QCoro::Task<int> waitThen(QFuture<void> gate, int* starts, int value)
{
    ++*starts;
    co_await gate;
    co_return value;
}

// Wraps a future in a task for the await helper; co_await hands on the value or rethrows the
// stored exception.
QCoro::Task<int> awaitFuture(QFuture<int> future)
{
    co_return co_await future;
}

QCoro::Task<int> failAfter(QFuture<void> gate)
{
    co_await gate;
    throw std::runtime_error("flight failed");
}

QCoro::Task<> appendAfter(QFuture<void> gate, std::vector<int>* log, int value)
{
    log->push_back(-value);  // started
    co_await gate;
    log->push_back(value);  // ended
}

QCoro::Task<> throwAtOnce()
{
    throw std::runtime_error("job failed");
    // Never reached, but co_return is what makes this function a coroutine. Without it the
    // exception would leave the call itself instead of being kept in the returned task.
    co_return;
}

}  // namespace

TEST(SingleFlightTest, LaterCallersJoinTheRunningFlightAndANewOneStartsAfterIt)
{
    SingleFlight<int> flight;
    QPromise<void> gate;
    gate.start();
    int starts = 0;
    QFuture<void> gateFuture = gate.future();
    auto start = [&] { return waitThen(gateFuture, &starts, 7); };
    QFuture<int> first = flight.run(start);
    // The gate is still shut, so this call joins the first flight and its start function is not
    // called: starts stays at 1.
    QFuture<int> second = flight.run(start);
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(flight.isRunning());
    gate.finish();
    EXPECT_EQ(await(awaitFuture(first)), 7);
    EXPECT_EQ(await(awaitFuture(second)), 7);
    EXPECT_FALSE(flight.isRunning());

    QPromise<void> gate2;
    gate2.start();
    gate2.finish();
    QFuture<void> gate2Future = gate2.future();
    // The gate is already finished and the value differs. Getting 9 and a second start shows that
    // an ended flight is neither joined nor has its old 7 handed out again.
    QFuture<int> third = flight.run([&] { return waitThen(gate2Future, &starts, 9); });
    EXPECT_EQ(await(awaitFuture(third)), 9);
    EXPECT_EQ(starts, 2);
}

TEST(SingleFlightTest, AFailureReachesEveryCaller)
{
    SingleFlight<int> flight;
    QPromise<void> gate;
    gate.start();
    QFuture<void> gateFuture = gate.future();
    auto start = [&] { return failAfter(gateFuture); };
    QFuture<int> first = flight.run(start);
    QFuture<int> second = flight.run(start);
    gate.finish();
    // Both futures come from one failed flight, and each has to rethrow the error to its own
    // caller.
    EXPECT_THROW(await(awaitFuture(first)), std::runtime_error);
    EXPECT_THROW(await(awaitFuture(second)), std::runtime_error);
}

TEST(SerialQueueTest, JobsRunOneAfterAnotherAndAFailureStaysWithItsJob)
{
    SerialQueue queue;
    std::vector<int> log;
    QPromise<void> gate1;
    gate1.start();
    QPromise<void> gate2;
    gate2.start();
    QFuture<void> f1 = gate1.future();
    QFuture<void> f2 = gate2.future();
    QFuture<void> a = queue.enqueue([&] { return appendAfter(f1, &log, 1); });
    QFuture<void> failing = queue.enqueue([] { return throwAtOnce(); });
    // The queue calls this function only after the first two jobs are over, so f2 and log,
    // captured by reference, must live until b has finished.
    QFuture<void> b = queue.enqueue([&] { return appendAfter(f2, &log, 2); });
    EXPECT_EQ(log, (std::vector<int>{-1}));  // the second job waits for the first
    // Opening the third job's gate first shows that the queue sets the order, not the gates: the
    // log gains no -2 while job 1 is still waiting.
    gate2.finish();
    QCoreApplication::processEvents();
    EXPECT_EQ(log, (std::vector<int>{-1}));
    gate1.finish();
    ASSERT_TRUE(processEventsUntil([&] { return b.isFinished(); }));
    // Job 1 starts and ends (-1, 1), the failing job logs nothing, then the last job starts and
    // ends (-2, 2). A failure therefore does not stop the queue.
    EXPECT_EQ(log, (std::vector<int>{-1, 1, -2, 2}));
    EXPECT_TRUE(a.isFinished());
    // The error was kept in this job's own future, and waitForFinished rethrows it.
    EXPECT_THROW(failing.waitForFinished(), std::runtime_error);
    EXPECT_TRUE(queue.isIdle());
}

TEST(DebounceTimerTest, EachScheduleRestartsTheDelayAndCancelOrFlushEndIt)
{
    ManualClock clock;
    FakeTimerFactory timers(clock);
    int runs = 0;
    DebounceTimer debounce(timers, 400, [&] { ++runs; });

    debounce.schedule();
    timers.advance(300);
    debounce.schedule();
    // The second schedule at 300 ms moved the deadline from 400 to 700. The clock now reads 600,
    // so nothing has run; the next 100 ms reach the deadline.
    timers.advance(300);
    EXPECT_EQ(runs, 0);
    timers.advance(100);
    EXPECT_EQ(runs, 1);

    debounce.schedule();
    debounce.cancel();
    timers.advance(1000);
    EXPECT_EQ(runs, 1);

    debounce.flush();  // nothing pending: no run
    EXPECT_EQ(runs, 1);
    debounce.schedule();
    debounce.flush();
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(debounce.isPending());
    // A flush runs the callback at once and ends the pending delay, so passing the old deadline
    // must not run it again.
    timers.advance(1000);
    EXPECT_EQ(runs, 2);
}

TEST(FrameSchedulerTest, CallbacksRunAfterTheFrameAndLaterOnesWaitForTheNext)
{
    ManualClock clock;
    FakeTimerFactory timers(clock);
    FrameScheduler frames(timers);
    std::vector<QString> log;
    frames.scheduleAfterFrame([&] {
        log.push_back(QStringLiteral("a"));
        // Added while the callbacks are being run, so it belongs to the next round: runPending
        // logs a and b, and c stays as the one pending entry.
        frames.scheduleAfterFrame([&] { log.push_back(QStringLiteral("c")); });
    });
    // Placed between a and b to show that a throwing callback does not keep the later ones from
    // running.
    frames.scheduleAfterFrame([&] { throw std::runtime_error("a failing callback is logged"); });
    frames.scheduleAfterFrame([&] { log.push_back(QStringLiteral("b")); });
    EXPECT_TRUE(log.empty());
    frames.runPending();
    EXPECT_EQ(log, (std::vector<QString>{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(frames.pendingCount(), 1);
    timers.advance(0);  // the fallback frame
    EXPECT_EQ(log.back(), QStringLiteral("c"));
    EXPECT_EQ(frames.pendingCount(), 0);
}

namespace {

// The destructor notes its thread in an atomic outside the object, because the object is gone by
// the time the test reads it.
struct ThreadRecordingValue {
    explicit ThreadRecordingValue(std::atomic<QThread*>* freedOnThread) : freedOn(freedOnThread) {}
    std::atomic<QThread*>* freedOn;
    ~ThreadRecordingValue() { freedOn->store(QThread::currentThread()); }
};

}  // namespace

TEST(ReleaseOnPoolTest, TheLastHoldIsFreedOffTheCallingThread)
{
    std::atomic<QThread*> freedOn{nullptr};
    // The temporary is the only hold. A copy kept here would let the value outlive the pool's
    // release and be freed on this thread.
    releaseOnPool(std::make_shared<const ThreadRecordingValue>(&freedOn));
    // Waits for the pool's work, so that the value has been freed before freedOn is read.
    QThreadPool::globalInstance()->waitForDone();
    ASSERT_NE(freedOn.load(), nullptr);
    EXPECT_NE(freedOn.load(), QThread::currentThread());
}
