// The marker file beside the app directory: written whole, read back, cleared.
#include "infrastructure/backup/restore_reset_marker_store.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

namespace corvane {
namespace {

TEST(RestoreResetMarkerStoreTest, WritesBesideTheAppDirectoryReadsBackAndClears)
{
    QTemporaryDir dir;
    // Only the temporary folder exists at this point, so the first write also has to create
    // "parent". The trailing slash must not shift the marker into the app directory itself.
    const LocalRestoreResetMarkerStore store(dir.filePath(QStringLiteral("parent/Corvane/")));
    EXPECT_EQ(store.markerFilePath(), dir.filePath(QStringLiteral("parent/.corvane_restore_reset_marker.json")));
    EXPECT_FALSE(store.read().has_value());

    RestoreResetMarker marker;
    marker.clientRestoreId = QStringLiteral("0b7c3a52-7d0e-4f0c-9d8e-1a2b3c4d5e6f");
    marker.phase = QStringLiteral("IMPORT_STARTED");
    marker.expectedCounts = {{QStringLiteral("projects"), 2}, {QStringLiteral("conversations"), 5}};
    marker.backupFingerprint = QStringLiteral("sha256:abc");
    marker.backupCreatedAt = QStringLiteral("2026-03-07T09:05:02.041Z");
    store.write(marker);
    EXPECT_EQ(store.read(), marker);
    EXPECT_FALSE(QFile::exists(store.markerFilePath() + QStringLiteral(".tmp")));

    // copyWith changes the phase and carries the counts over. This write also covers replacing a
    // marker that already exists.
    const RestoreResetMarker next = marker.copyWith(QStringLiteral("LOCAL_REPLACED_BACKEND_RESET_REQUIRED"));
    store.write(next);
    EXPECT_EQ(store.read()->phase, QStringLiteral("LOCAL_REPLACED_BACKEND_RESET_REQUIRED"));
    EXPECT_EQ(store.read()->expectedCounts, marker.expectedCounts);

    // clear has to remove the temporary file as well, since a complete one left behind would be
    // promoted to a marker by the next repair.
    QFile leftover(store.markerFilePath() + QStringLiteral(".tmp"));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    store.clear();
    EXPECT_FALSE(QFile::exists(store.markerFilePath()));
    EXPECT_FALSE(QFile::exists(store.markerFilePath() + QStringLiteral(".tmp")));
}

TEST(RestoreResetMarkerStoreTest, BlankFileIsNoMarkerAndAnotherShapeIsAnError)
{
    QTemporaryDir dir;
    const LocalRestoreResetMarkerStore store(dir.filePath(QStringLiteral("Corvane")));
    // ASSERT_TRUE needs a function returning void and leaves only this lambda when it fails. The
    // QFile destructor flushes the bytes before read opens the file.
    const auto put = [&](const QByteArray& content) {
        QFile file(store.markerFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    };
    put("  \n");
    EXPECT_FALSE(store.read().has_value());
    // Valid JSON that is no object, an object whose phase is a number, and text that does not
    // parse.
    for (const QByteArray& bad : {QByteArray("[1]"), QByteArray("{\"phase\": 3}"), QByteArray("{not json")}) {
        put(bad);
        EXPECT_THROW(store.read(), RestoreResetMarkerFormatError) << bad.constData();
    }
}

RestoreResetMarker markerInPhase(const QString& phase)
{
    RestoreResetMarker marker;
    marker.clientRestoreId = QStringLiteral("0b7c3a52-7d0e-4f0c-9d8e-1a2b3c4d5e6f");
    marker.phase = phase;
    marker.expectedCounts = {{QStringLiteral("projects"), 2}};
    return marker;
}

// A child process writes the marker and is stopped dead (no clean-up runs)
// after its n-th change to the file system; the start-up repair then runs.
// Whatever n, one whole marker is there afterwards, old or new, and no ".tmp".
TEST(RestoreResetMarkerStoreTest, AKillAfterAnyFileSystemChangeNeverLosesTheMarker)
{
    const RestoreResetMarker old = markerInPhase(QStringLiteral("IMPORT_STARTED"));
    const RestoreResetMarker next = markerInPhase(QStringLiteral("LOCAL_REPLACED_BACKEND_RESET_REQUIRED"));
    for (bool hadMarker : {true, false}) {
        bool finishedWithoutKill = false;
        // The kill point moves one step later each round until the child gets through. If a write
        // made three changes, rounds 1 to 3 would exit with 9 and round 4 with 0. The bound of 20
        // ends the loop if that never happens, and the check after it then fails.
        for (int killAfter = 1; !finishedWithoutKill && killAfter < 20; ++killAfter) {
            SCOPED_TRACE(testing::Message() << "had marker " << hadMarker << ", killed after step " << killAfter);
            // A fresh folder each round keeps the remains of one kill out of the next.
            QTemporaryDir dir;
            const QString appRoot = dir.filePath(QStringLiteral("Corvane"));
            const LocalRestoreResetMarkerStore store(appRoot);
            if (hadMarker) {
                store.write(old);
            }
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            // The child must leave through _exit on both paths. Returning would run the rest of
            // the test twice and let the child's QTemporaryDir delete the folder the parent is
            // about to check.
            if (child == 0) {
                int steps = 0;
                // The hook counts the store's reported changes and ends the process inside the
                // n-th report, so nothing after that change takes place.
                const LocalRestoreResetMarkerStore dying(appRoot, [&steps, killAfter] {
                    if (++steps == killAfter) {
                        ::_exit(9);
                    }
                });
                dying.write(next);
                ::_exit(0);
            }
            int status = 0;
            // Waiting reaps the child and makes sure that its writes are over before the parent
            // touches the same files.
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status));
            finishedWithoutKill = WEXITSTATUS(status) == 0;

            // Repair comes before read, as at start-up: the only whole copy may still be under the
            // temporary name.
            store.repairInterruptedWrite();
            const std::optional<RestoreResetMarker> after = store.read();
            EXPECT_FALSE(QFile::exists(store.markerFilePath() + QStringLiteral(".tmp")));
            if (finishedWithoutKill) {
                EXPECT_EQ(after, next);
            } else if (hadMarker) {
                ASSERT_TRUE(after.has_value());
                // Either marker will do, since the kill may come before or after the switch, but
                // it must equal one of them in every field.
                EXPECT_TRUE(*after == old || *after == next);
            } else {
                // With no earlier marker, having none is also correct: the kill may have come
                // before the new one was complete.
                EXPECT_TRUE(!after || *after == next);
            }
        }
        EXPECT_TRUE(finishedWithoutKill);
    }
}

TEST(RestoreResetMarkerStoreTest, RepairPromotesOnlyACompleteTemporaryFileLeftWithoutAMarker)
{
    QTemporaryDir dir;
    const LocalRestoreResetMarkerStore store(dir.filePath(QStringLiteral("Corvane")));
    const QString temporary = store.markerFilePath() + QStringLiteral(".tmp");
    const RestoreResetMarker marker = markerInPhase(QStringLiteral("IMPORT_STARTED"));
    const auto put = [](const QString& path, const QByteArray& content) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    };

    // A complete temporary file with no marker is what a kill just before the final rename leaves,
    // so repair finishes the job.
    put(temporary, marker.toJson());
    store.repairInterruptedWrite();
    EXPECT_EQ(store.read(), marker);
    EXPECT_FALSE(QFile::exists(temporary));

    // A torn one is dropped; so is one beside a marker (its write never happened).
    store.clear();
    // The first 20 bytes cut the JSON off before its end, so it cannot be parsed and must not
    // become the marker.
    put(temporary, marker.toJson().left(20));
    store.repairInterruptedWrite();
    EXPECT_FALSE(store.read().has_value());
    EXPECT_FALSE(QFile::exists(temporary));
    store.write(marker);
    // This temporary file is complete, but the existing marker wins; the phase "LATER" would show
    // up in read if repair had promoted it.
    put(temporary, markerInPhase(QStringLiteral("LATER")).toJson());
    store.repairInterruptedWrite();
    EXPECT_EQ(store.read(), marker);
    EXPECT_FALSE(QFile::exists(temporary));
}

}  // namespace
}  // namespace corvane
