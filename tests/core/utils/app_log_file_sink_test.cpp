/*
 * Exercises the log sink that appends formatted entries to corvane.log and moves full files to
 * numbered archives. The tests prepare files of exact sizes on disk, write entries of exact line
 * lengths and compare the resulting bytes. Writes are asynchronous, so a test awaits flush or
 * close before it reads a file. Sizes refer to the UTF-8 line with its newline, which is what the
 * rotation limit is measured in.
 */
#include "core/utils/app_log_file_sink_native.h"

#include "core/utils/app_logger.h"
#include "app_log_test_files.h"
#include "support/test_helpers.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace corvane;
using corvane::testing::await;
using corvane::testing::isPrivateToOwner;
using corvane::testing::readLogFile;
using corvane::testing::writeLogFile;

namespace {

// An entry whose line is exactly `bytes` long in UTF-8.
AppLogEntry entryOfSize(qsizetype bytes, char fill = 'm')
{
    AppLogEntry entry{1'700'000'000'000'000, AppLogLevel::info, "app", "", {}, {}, {}};
    // Measures the line with an empty message, final newline included; the message then fills the
    // rest. The fill must be a one-byte character in UTF-8, and bytes must not be smaller than
    // this frame.
    const qsizetype frame = formatAppLogEntry(entry).toUtf8().size();
    entry.message = QString(bytes - frame, QLatin1Char(fill));
    return entry;
}

QByteArray lineOf(const AppLogEntry& entry)
{
    return formatAppLogEntry(entry).toUtf8();
}

// Every test gets its own temporary folder and a sink that is already open on it.
class AppLogFileSinkTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return QDir(directory).filePath(name); }

    // Writes one entry and waits until it is on disk.
    void writeAndFlush(const AppLogEntry& entry)
    {
        sink->write(entry);
        await(sink->flush());
    }

    // The order of these members matters: directory is derived from temp, and the sink from
    // directory. Destruction runs backwards, so the sink goes before the temporary folder is
    // removed.
    QTemporaryDir temp;
    QString directory = temp.filePath(QStringLiteral("logs"));
    std::unique_ptr<AppLogSink> sink = createAppLogFileSink(directory);
};

TEST_F(AppLogFileSinkTest, RotatesOnlyWhenTheLineWouldPassTheLimit)
{
    struct Case {
        qsizetype lineBytes;
        bool rotates;
    };
    // The file already holds 1,048,000 bytes. Adding 576 gives 1,048,576, exactly the limit, and
    // stays in the file; 577 is one byte too many and rotates first.
    for (const Case& testCase : {Case{576, false}, Case{577, true}}) {
        SCOPED_TRACE(testCase.lineBytes);
        // Clears any archive of an earlier round, so that its existence tells about this write
        // alone.
        QFile::remove(path("corvane.1.log"));
        const QByteArray existing(1'048'000, 'x');
        writeLogFile(path("corvane.log"), existing);
        const AppLogEntry entry = entryOfSize(testCase.lineBytes);
        // Checks the helper first, since one byte more or less would turn the case around.
        ASSERT_EQ(lineOf(entry).size(), testCase.lineBytes);

        writeAndFlush(entry);

        if (testCase.rotates) {
            EXPECT_EQ(readLogFile(path("corvane.1.log")), existing);
            EXPECT_EQ(readLogFile(path("corvane.log")), lineOf(entry));
        } else {
            EXPECT_FALSE(QFileInfo::exists(path("corvane.1.log")));
            EXPECT_EQ(readLogFile(path("corvane.log")), existing + lineOf(entry));
            EXPECT_EQ(QFileInfo(path("corvane.log")).size(), kAppLogFileMaxBytes);
        }
    }
}

TEST_F(AppLogFileSinkTest, WritesAnOversizedEntryIntoAFreshFile)
{
    // Ten bytes over the limit, so the line fits in no file; it is still written whole and not
    // split.
    const AppLogEntry huge = entryOfSize(kAppLogFileMaxBytes + 10);

    // No file yet: nothing to rotate.
    writeAndFlush(huge);
    EXPECT_EQ(readLogFile(path("corvane.log")), lineOf(huge));
    EXPECT_FALSE(QFileInfo::exists(path("corvane.1.log")));

    // An empty file is rotated all the same.
    QFile::remove(path("corvane.log"));
    writeLogFile(path("corvane.log"), {});
    writeAndFlush(huge);
    EXPECT_EQ(readLogFile(path("corvane.log")), lineOf(huge));
    EXPECT_TRUE(QFileInfo::exists(path("corvane.1.log")));
    EXPECT_EQ(QFileInfo(path("corvane.1.log")).size(), 0);
}

TEST_F(AppLogFileSinkTest, ARotationDropsTheOldestArchiveAndShiftsTheOthers)
{
    // The live file is exactly at the limit, so even a short line forces a rotation.
    const QByteArray live(kAppLogFileMaxBytes, 'L');
    writeLogFile(path("corvane.log"), live);
    writeLogFile(path("corvane.1.log"), "one");
    writeLogFile(path("corvane.2.log"), "two");
    writeLogFile(path("corvane.3.log"), "three");
    const AppLogEntry entry = entryOfSize(100);

    writeAndFlush(entry);

    EXPECT_EQ(readLogFile(path("corvane.log")), lineOf(entry));
    EXPECT_EQ(readLogFile(path("corvane.1.log")), live);
    EXPECT_EQ(readLogFile(path("corvane.2.log")), "one");
    EXPECT_EQ(readLogFile(path("corvane.3.log")), "two");
    // The live file and three archives: no fourth archive appears, and "three" is gone.
    EXPECT_EQ(QDir(directory).entryList(QDir::Files).size(), 4);
}

TEST_F(AppLogFileSinkTest, AFailedAppendDoesNotStopLaterOnes)
{
    // The folder is gone and a plain file is in its way: the append fails.
    ASSERT_TRUE(QDir(directory).removeRecursively());
    writeLogFile(directory, "in the way");
    // The future is kept because the failure is reported through it alone; flush below finishes
    // without throwing.
    const QFuture<void> failed = sink->write(entryOfSize(80, 'a'));
    EXPECT_NO_THROW(await(sink->flush()));
    ASSERT_TRUE(failed.isFinished());
    // waitForFinished rethrows the stored exception. It is called on a copy because failed is
    // const; both share the same state.
    EXPECT_ANY_THROW(QFuture<void>(failed).waitForFinished());

    // Once the way is clear, the next append makes the folder again and writes.
    ASSERT_TRUE(QFile::remove(directory));
    const AppLogEntry next = entryOfSize(80, 'b');
    writeAndFlush(next);
    EXPECT_EQ(readLogFile(path("corvane.log")), lineOf(next));
    EXPECT_TRUE(isPrivateToOwner(directory));
}

TEST_F(AppLogFileSinkTest, AppendsInOrderAcrossARotation)
{
    // The first line brings the file to 50 bytes below the limit. The second would pass it by 50,
    // so it rotates and starts the new file, where the third joins it.
    writeLogFile(path("corvane.log"), QByteArray(kAppLogFileMaxBytes - 150, 'x'));
    const AppLogEntry first = entryOfSize(100, 'a');
    const AppLogEntry second = entryOfSize(100, 'b');
    const AppLogEntry third = entryOfSize(100, 'c');
    sink->write(first);
    sink->write(second);
    sink->write(third);
    // None of the writes was awaited, so close has to finish the queued ones, in the order they
    // were made.
    await(sink->close());

    EXPECT_EQ(readLogFile(path("corvane.1.log")), QByteArray(kAppLogFileMaxBytes - 150, 'x') + lineOf(first));
    EXPECT_EQ(readLogFile(path("corvane.log")), lineOf(second) + lineOf(third));
}

TEST(AppLogFileSinkCreation, MakesFoldersAndTheFilePrivateToTheUser)
{
    QTemporaryDir temp;
    const QString directory = temp.filePath(QStringLiteral("a/b/logs"));
    auto sink = createAppLogFileSink(directory);
    // The parents made along the way must be private too, not just the last folder. This is
    // checked before any entry is written.
    for (const QString& folder : {temp.filePath("a"), temp.filePath("a/b"), directory}) {
        EXPECT_TRUE(isPrivateToOwner(folder)) << folder.toStdString();
    }
    sink->write(entryOfSize(60));
    await(sink->flush());
    EXPECT_TRUE(isPrivateToOwner(directory + "/corvane.log"));
}

}  // namespace
