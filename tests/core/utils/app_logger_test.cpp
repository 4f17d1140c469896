/*
 * Covers the formatting of log entries and the life of the logger that hands them to a file sink
 * or to the console. An entry goes to the console before initialize and after close, and to the
 * sink in between; when the sink cannot be created, later entries are dropped. The fixture
 * supplies the sink factory, a manual clock and a console that collects text, which makes whole
 * lines predictable. Since logging only queues work, tests await flush or close before reading the
 * file, and initialize can be called again, which closes the old sink before the new one takes
 * over.
 */
#include "core/utils/app_logger.h"

#include "core/utils/app_log_file_sink_native.h"
#include "app_log_test_files.h"
#include "support/fake_time.h"
#include "support/test_helpers.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

using namespace corvane;
using corvane::testing::await;
using corvane::testing::readLogLines;
using corvane::testing::toStdLines;

namespace {

// ManualClock's default start.
const QString kStart = QStringLiteral("2023-11-14T22:13:20.000Z");
// A successful initialize writes this line to the new sink, so in the files below it marks where
// each sink starts.
const QString kInitializedLine =
    kStart + QStringLiteral(R"( [INFO] [app] app logger initialized {"console":false,"file":true,"minimumLevel":"info"})");

qint64 utcMicros(int year, int month, int day, int hour, int minute, int second, int ms, int micros)
{
    // QDateTime resolves only milliseconds, so the microseconds are added after the conversion.
    const QDateTime time(QDate(year, month, day), QTime(hour, minute, second, ms), QTimeZone::utc());
    return time.toMSecsSinceEpoch() * 1000 + micros;
}

struct FormatCase {
    const char* name;
    AppLogEntry entry;
    QString expected;
};

TEST(FormatAppLogEntry, WritesTimeLevelCategoryDetailsErrorAndTrace)
{
    // The default clock starts at a whole second, which is what kStart spells out.
    const qint64 start = corvane::testing::ManualClock().nowMicros();
    // The time has three decimals when it falls on a whole millisecond and six otherwise, as in
    // 05.000001Z. A stack trace keeps its indentation, loses trailing blanks and is followed by an
    // empty line. A trace of nothing but blanks is left out, empty line included; the byte-order
    // mark counts as a blank here.
    const std::vector<FormatCase> cases = {
        {"plain", {start, AppLogLevel::info, "app", "started", {}, {}, {}}, kStart + " [INFO] [app] started\n"},
        {"microseconds and details",
         {utcMicros(2026, 12, 13, 18, 7, 25, 123, 456), AppLogLevel::info, "app", "app logger initialized",
          {{"console", false}, {"file", true}, {"minimumLevel", "info"}}, {}, {}},
         R"(2026-12-13T18:07:25.123456Z [INFO] [app] app logger initialized {"console":false,"file":true,"minimumLevel":"info"})"
         "\n"},
        {"a single microsecond", {utcMicros(2026, 1, 2, 3, 4, 5, 0, 1), AppLogLevel::warning, "sync", "m", {}, {}, {}},
         "2026-01-02T03:04:05.000001Z [WARN] [sync] m\n"},
        {"error without details", {start, AppLogLevel::warning, "sync", "push failed", {}, "timeout", {}},
         kStart + " [WARN] [sync] push failed error=timeout\n"},
        {"details and error",
         {start, AppLogLevel::error, "storage", "backup failed", {{"files", 3}}, "disk full", {}},
         kStart + R"( [ERROR] [storage] backup failed {"files":3} error=disk full)" "\n"},
        {"stack trace", {start, AppLogLevel::error, "app", "crash", {}, "boom", "  #0 main\n  #1 start \n\n"},
         kStart + " [ERROR] [app] crash error=boom\n  #0 main\n  #1 start\n\n"},
        {"white-space trace", {start, AppLogLevel::error, "app", "crash", {}, "boom", " \n\t "},
         kStart + " [ERROR] [app] crash error=boom\n"},
        {"trace of byte-order marks and other Unicode blanks",
         {start, AppLogLevel::error, "app", "crash", {}, "boom", QStringView(u"\uFEFF\u3000\u0085\n").toString()},
         kStart + " [ERROR] [app] crash error=boom\n"},
        {"trace ending in a byte-order mark",
         {start, AppLogLevel::error, "app", "crash", {}, "boom", QStringView(u"#0 main\uFEFF\n").toString()},
         kStart + " [ERROR] [app] crash error=boom\n#0 main\n\n"},
        {"JSON escaping",
         {start, AppLogLevel::info, "app", "m", {{"text", "Grüße \"q\" \\ a/b\n"}}, {}, {}},
         kStart + R"( [INFO] [app] m {"text":"Grüße \"q\" \\ a/b\n"})" "\n"},
    };
    for (const FormatCase& testCase : cases) {
        EXPECT_EQ(formatAppLogEntry(testCase.entry), testCase.expected) << testCase.name;
    }
}

// The logger's lambdas capture the fixture, so a logger must not outlive it; the tests keep theirs
// in local variables.
class AppLoggerTest : public ::testing::Test {
protected:
    QString logPath() const { return QDir(logDirectory).filePath(QStringLiteral("corvane.log")); }

    std::unique_ptr<AppLogger> makeLogger(AppLogFileSinkFactory factory = {})
    {
        // The default factory counts its calls, which lets tests see how many sinks were really
        // made.
        if (!factory) {
            factory = [this] {
                ++sinksCreated;
                return createAppLogFileSink(logDirectory);
            };
        }
        return std::make_unique<AppLogger>(std::move(factory), clock,
                                           [this](const QString& text) { console.append(text); });
    }

    QTemporaryDir temp;
    QString logDirectory = temp.filePath(QStringLiteral("support/logs"));
    corvane::testing::ManualClock clock;
    QStringList console;
    int sinksCreated = 0;
};

TEST_F(AppLoggerTest, EntriesGoToTheConsoleBeforeInitializeAndAfterClose)
{
    auto logger = makeLogger();
    // One character over the 400 at which text in details is cut. The same length is used for the
    // error to show that the console does not shorten it.
    const QString longError(401, QLatin1Char('e'));
    logger->info("early", "app", {{"text", QString(401, QLatin1Char('t'))}});
    logger->warning("careful", "sync", {}, longError, "  at work()  \n");
    logger->error("broken", "storage", "boom");

    ASSERT_EQ(console.size(), 3);
    // Details are sanitised, the error is printed as given, trailing white space is gone.
    EXPECT_EQ(console[0], kStart + R"( [INFO] [app] early {"text":")" + QString(400, QLatin1Char('t')) + R"(..."})");
    // Console text carries no final newline, not even the empty line that follows a trace in the
    // file.
    EXPECT_EQ(console[1], kStart + " [WARN] [sync] careful error=" + longError + "\n  at work()");
    EXPECT_EQ(console[2], kStart + " [ERROR] [storage] broken error=boom");
    // Logging alone creates no file; that takes initialize.
    EXPECT_FALSE(QFileInfo::exists(logPath()));

    await(logger->initialize());
    logger->info("written", "app");
    await(logger->close());
    logger->info("after close", "app");
    // flush must also finish on a logger that is already closed.
    await(logger->flush());

    EXPECT_EQ(toStdLines(readLogLines(logPath())), toStdLines(QStringList({kInitializedLine, kStart + " [INFO] [app] written"})));
    // Only one line was added: neither "written" nor the initialized line reached the console
    // while the sink was open.
    ASSERT_EQ(console.size(), 4);
    EXPECT_EQ(console[3], kStart + " [INFO] [app] after close");
}

TEST_F(AppLoggerTest, SanitisesDetailsAndErrorsAtEveryDepth)
{
    auto logger = makeLogger();
    await(logger->initialize());

    // 400 characters pass unchanged, while 401 become the first 400 followed by three dots.
    const QString exact(400, QLatin1Char('a'));
    const QString longText(401, QLatin1Char('b'));
    const QString cut = QString(400, QLatin1Char('b')) + "...";
    const QString otherText(500, QLatin1Char('c'));
    // Keys that are not text are turned into text, so 1 becomes "1" and true becomes "true". Long
    // values are cut at any depth shown here, inside lists and maps alike, but long keys are kept
    // whole.
    const AppLogValue nested = AppLogValue::map({
        {1, AppLogValue::list({LogEnum{"warning"}, AppLogValue::map({{"deep", longText}}), 2.5, nullptr})},
        {true, QStringList{"x", longText}},
        {longText, "text keys stay whole"},
    });
    // The details cover the kinds of values that need conversion: 1500 ms prints as
    // 0:00:01.500000, an enum as its name and an empty optional as null. A value made with
    // textForm keeps its 500 characters, unlike a plain string.
    logger->warning("checked", "sync",
                    {
                        {"exact", exact},
                        {"long", longText},
                        {"nested", nested},
                        {"url", QUrl("https://example.com/a?b=1")},
                        {"elapsed", std::chrono::milliseconds(1500)},
                        {"at", QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc())},
                        {"other", AppLogValue::textForm(otherText)},
                        {"level", LogEnum{"error"}},
                        {"count", 3},
                        {"missing", std::optional<int>()},
                    },
                    longText);
    // The text of an exception is not cut, although the plain error string above is.
    logger->error("thrown", "app", AppLogValue::fromException(std::runtime_error(otherText.toStdString())));
    await(logger->flush());

    // Spliced from raw string pieces around the long values. The keys appear in the order they
    // were given, not sorted.
    const QString details = R"({"exact":")" + exact + R"(","long":")" + cut + R"(","nested":{"1":["warning",{"deep":")"
                            + cut + R"("},2.5,null],"true":["x",")" + cut + R"("],")" + longText
                            + R"(":"text keys stay whole"},"url":"https://example.com/a?b=1","elapsed":"0:00:01.500000",)"
                            + R"("at":"1970-01-01T00:00:00.000Z","other":")" + otherText
                            + R"(","level":"error","count":3,"missing":null})";
    EXPECT_EQ(toStdLines(readLogLines(logPath())), toStdLines(QStringList({
                                           kInitializedLine,
                                           kStart + " [WARN] [sync] checked " + details + " error=" + cut,
                                           kStart + " [ERROR] [app] thrown error=" + otherText,
                                       })));
}

TEST_F(AppLoggerTest, AFailedFileSinkIsReportedOnTheConsoleAndLaterEntriesAreDropped)
{
    // A plain file where a parent folder should be: the log folder cannot be made.
    corvane::testing::writeLogFile(temp.filePath("support"), "not a folder");
    auto logger = makeLogger();
    // initialize completes even though the sink could not be made; the failure shows up as a
    // console entry instead.
    await(logger->initialize());
    logger->error("dropped", "app", "boom");
    logger->info("dropped too", "app");
    await(logger->flush());

    // Just the failure itself: the two entries logged afterwards do not fall back to the console
    // as they would before initialize.
    ASSERT_EQ(console.size(), 1);
    EXPECT_TRUE(console[0].startsWith(kStart + " [ERROR] [app] app log file sink initialization failed error="
                                      + "Could not create the log folder"))
        << console[0].toStdString();
    // Later entries do not make the logger try the factory again.
    EXPECT_EQ(sinksCreated, 1);
    EXPECT_FALSE(QFileInfo::exists(logPath()));
}

TEST_F(AppLoggerTest, InitializeWhileOneIsRunningJoinsIt)
{
    auto logger = makeLogger();
    await(logger->initialize());
    // Nothing is awaited in this loop, so the sink has a backlog when it is told to close.
    for (int i = 0; i < 50; ++i) {
        logger->info(QStringLiteral("entry %1").arg(i), "app");
    }
    // The appends are still queued, so closing the old sink has to wait for them.
    auto first = logger->initialize();
    auto second = logger->initialize();
    await(std::move(first));
    await(std::move(second));
    // One sink comes from the initialize at the top and one is shared by the two overlapping
    // calls; without joining there would be three.
    EXPECT_EQ(sinksCreated, 2);

    // A later call starts over.
    await(logger->initialize());
    EXPECT_EQ(sinksCreated, 3);
    await(logger->flush());

    QStringList expected{kInitializedLine};
    for (int i = 0; i < 50; ++i) {
        expected << kStart + QStringLiteral(" [INFO] [app] entry %1").arg(i);
    }
    // One line for the joined pair and one for the last call. Both follow the 50 entries because a
    // new sink starts only after the old one has written its queue.
    expected << kInitializedLine << kInitializedLine;
    EXPECT_EQ(toStdLines(readLogLines(logPath())), toStdLines(expected));
}

TEST_F(AppLoggerTest, EntriesLoggedWhileTheOldSinkClosesAreStillWritten)
{
    auto logger = makeLogger();
    await(logger->initialize());
    // Gives the old sink a backlog, so that closing it takes some time.
    for (int i = 0; i < 5; ++i) {
        logger->info(QStringLiteral("before %1").arg(i), "app");
    }
    // The old sink is still closing: these go to it, behind the entries above.
    auto reinitialized = logger->initialize();
    logger->info("while closing", "app");
    // Lets the event loop run between the two entries, so the second is logged after the closing
    // may have moved on.
    QCoreApplication::processEvents();
    logger->info("still closing", "app");
    await(std::move(reinitialized));
    await(logger->flush());

    QStringList expected{kInitializedLine};
    for (int i = 0; i < 5; ++i) {
        expected << kStart + QStringLiteral(" [INFO] [app] before %1").arg(i);
    }
    // The second initialized line comes last: it belongs to the new sink, which starts after both
    // late entries are written.
    expected << kStart + " [INFO] [app] while closing" << kStart + " [INFO] [app] still closing" << kInitializedLine;
    EXPECT_EQ(toStdLines(readLogLines(logPath())), toStdLines(expected));
    // A change of sinks must not send entries to the console, as a closed logger would.
    EXPECT_TRUE(console.isEmpty());
}

TEST_F(AppLoggerTest, KeepsTheOrderOfManyEntriesLoggedWithoutWaiting)
{
    auto logger = makeLogger();
    await(logger->initialize());
    QStringList expected{kInitializedLine};
    for (int i = 0; i < 2000; ++i) {
        // Each entry gets its own time, which shows that the time is taken when logging and not
        // when the line is written much later.
        clock.advanceMs(1);
        // The padding runs from 0 to 96 characters and then starts again, so neighbouring lines
        // differ in length. The whole log is around 220 KB, well below the rotation limit, so one
        // file holds it all.
        const QString padding(i % 97, QLatin1Char('x'));
        logger->info(QStringLiteral("entry %1 %2").arg(i).arg(padding), "app", {{"i", i}});
        // Built with the formatter at the same clock reading. The last character, the newline, is
        // chopped because readLogLines splits there.
        expected << formatAppLogEntry({clock.nowMicros(), AppLogLevel::info, "app",
                                       QStringLiteral("entry %1 %2").arg(i).arg(padding), {{"i", i}}, {}, {}})
                        .chopped(1);
    }
    await(logger->flush());
    EXPECT_EQ(toStdLines(readLogLines(logPath())), toStdLines(expected));
}

TEST_F(AppLoggerTest, EntriesLoggedOnAnotherThreadAreWrittenOnTheUiThread)
{
    auto logger = makeLogger();
    await(logger->initialize());
    // The join ensures that the entry has been handed over before the posted events are delivered.
    std::thread worker([&] { logger->warning("from the worker", "storage"); });
    worker.join();
    // The hand-over to the UI thread is a posted event.
    QCoreApplication::sendPostedEvents();
    // Flushing comes after that delivery, since until then the entry has not reached the sink.
    await(logger->flush());
    EXPECT_EQ(toStdLines(readLogLines(logPath())), toStdLines(QStringList({kInitializedLine, kStart + " [WARN] [storage] from the worker"})));
}

TEST(AppLoggerInstance, WritesIntoLogsOfTheApplicationSupportFolder)
{
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // The test needs XDG_DATA_HOME to be set; without it, it stops here, before the shared logger
    // opens a file.
    ASSERT_FALSE(dataHome.isEmpty());
    const QString expectedFolder = dataHome + "/Corvane/logs";
    EXPECT_EQ(defaultAppLogDirectoryPath(), std::optional<QString>(expectedFolder));

    AppLogger& logger = AppLogger::instance();
    EXPECT_EQ(&logger, &AppLogger::instance());
    await(logger.initialize());
    await(logger.flush());
    const QStringList lines = readLogLines(expectedFolder + "/corvane.log");
    ASSERT_FALSE(lines.isEmpty());
    // Only the end of the last line is compared, because this logger uses the real time and the
    // file may hold lines from before.
    EXPECT_TRUE(lines.last().endsWith(
        R"([INFO] [app] app logger initialized {"console":false,"file":true,"minimumLevel":"info"})"));
    EXPECT_TRUE(corvane::testing::isPrivateToOwner(expectedFolder));
}

}  // namespace
