/*
 * Starts tasks that nobody awaits and reads the log file to see what became of their exceptions.
 * One task fails at once, two fail after a shared gate opens, and one succeeds and must log
 * nothing. The log is counted before the tasks start, so only lines written afterwards are
 * compared.
 */
#include "core/utils/detached_task.h"

#include "core/utils/app_logger.h"
#include "app_log_test_files.h"
#include "support/test_helpers.h"

#include <QtCore/QPromise>
#include <qcoro/qcorofuture.h>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace corvane;
using corvane::testing::await;
using corvane::testing::processEventsUntil;

namespace {

QCoro::Task<> failAtOnce()
{
    throw std::runtime_error("boom at once");
    // Unreachable, but it makes the function a coroutine, so the exception ends up in the task and
    // not in the caller.
    co_return;
}

QCoro::Task<> failAfter(QFuture<void> signal, bool throwStandard)
{
    co_await signal;
    if (throwStandard) {
        throw std::runtime_error("boom later");
    }
    // An int has no what() text, so the log line for this failure says "unknown error".
    throw 42;
}

QCoro::Task<> succeedAfter(QFuture<void> signal, bool* done)
{
    co_await signal;
    *done = true;
}

TEST(RunDetached, LogsWhatEscapesTheTaskAsAnUnhandledError)
{
    AppLogger& logger = AppLogger::instance();
    await(logger.initialize());
    // Writes out what is still queued, so that older entries are not counted among the new lines.
    await(logger.flush());
    const QString logPath = *defaultAppLogDirectoryPath() + "/corvane.log";
    const qsizetype linesBefore = corvane::testing::readLogLines(logPath).size();

    QPromise<void> gate;
    gate.start();
    bool succeeded = false;
    runDetached(failAtOnce(), "startup");
    runDetached(failAfter(gate.future(), true), "sync run");
    // Started without a context, so its log line has no JSON part.
    runDetached(failAfter(gate.future(), false));
    runDetached(succeedAfter(gate.future(), &succeeded), "quiet");
    gate.finish();

    QStringList written;
    ASSERT_TRUE(processEventsUntil([&] {
        written = corvane::testing::readLogLines(logPath).mid(linesBefore);
        return written.size() >= 3 && succeeded;
    }));
    // The wait ends at three lines or more; flushing and reading again would bring up a surplus
    // fourth one, such as an entry for the quiet task.
    await(logger.flush());
    written = corvane::testing::readLogLines(logPath).mid(linesBefore);
    ASSERT_EQ(written.size(), 3);
    // The first line is certain: this task failed before the gate was opened.
    EXPECT_TRUE(written[0].endsWith(R"( [ERROR] [app] unhandled zone error {"context":"startup"} error=boom at once)"))
        << written[0].toStdString();
    // The two later failures resume in no particular order.
    for (const QString& expected : {QStringLiteral(R"( [ERROR] [app] unhandled zone error {"context":"sync run"} error=boom later)"),
                                   QStringLiteral(" [ERROR] [app] unhandled zone error error=unknown error")}) {
        EXPECT_TRUE(written[1].endsWith(expected) || written[2].endsWith(expected)) << expected.toStdString();
    }
}

}  // namespace
