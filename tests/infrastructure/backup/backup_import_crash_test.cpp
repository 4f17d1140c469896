// An import killed with SIGKILL at each of its steps (and at a random point
// while unpacking) leaves, once the start-up recovery has run, either the
// previous library or the imported one at the live path, whole.
#include "backup_test_library.h"
#include "infrastructure/backup/app_data_backup_service.h"
#include "infrastructure/backup/backup_import_journal.h"
#include "infrastructure/backup/restore_reset_marker_store.h"
#include "infrastructure/storage/app_storage_layout_loader.h"

#include <gtest/gtest.h>

#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>

#include <csignal>

namespace corvane {
namespace {

using testing::await;

// Run only as the child of the test below.
TEST(BackupImportCrashChild, DISABLED_ImportUntilKilled)
{
    // The child is a separate process, so its parameters arrive through environment variables. The
    // DISABLED_ prefix keeps the test out of ordinary runs, and the parent lifts it with a flag.
    const QString root = qEnvironmentVariable("CORVANE_CRASH_ROOT");
    const QString archive = qEnvironmentVariable("CORVANE_CRASH_ARCHIVE");
    const int step = qEnvironmentVariableIntValue("CORVANE_CRASH_STEP");
    const qint64 afterBytes = qEnvironmentVariable("CORVANE_CRASH_AFTER_BYTES").toLongLong();
    ASSERT_FALSE(root.isEmpty());
    AppDatabase db(root + QStringLiteral("/data.sqlite"));
    await(db.ready());
    AppDataBackupOptions options;
    // SIGKILL cannot be caught, so no destructor or cleanup code runs after the chosen step and
    // the disk stays as the import left it at that moment.
    options.importStepObserver = [step](BackupImportStep reached) {
        if (static_cast<int>(reached) == step) {
            std::raise(SIGKILL);
        }
    };
    // A threshold of 0 switches this kill off, which is how the step cases run. Otherwise the
    // first report at or above the threshold ends the process.
    options.progress = [afterBytes](qint64 done, qint64) {
        if (afterBytes > 0 && done >= afterBytes) {
            std::raise(SIGKILL);
        }
    };
    AppDataBackupService service(db, AppStorageLayout(root), AppStorageManager(), Clock::system(), options);
    // Should the import finish or fail before the kill, the child exits normally, and the parent's
    // check of the exit status catches it.
    await(service.importBackupArchive(archive));
}

struct CrashCase {
    int step;           // BackupImportStep to die at, or -1
    bool atRandomByte;  // die once this many bytes are unpacked
    bool importedWins;  // what the live path must hold afterwards
};

class BackupImportCrashTest : public ::testing::TestWithParam<CrashCase> {};

// Builds a "new" library and archives it, builds an "old" one at the live path, and lets a child
// process import the archive until it is killed. The recovery then runs in this process, and the
// live path is compared with what was recorded of both libraries beforehand.
TEST_P(BackupImportCrashTest, LeavesOneWholeLibraryAfterRecovery)
{
    const CrashCase crash = GetParam();
    QTemporaryDir dir;
    const QString parent = dir.filePath(QStringLiteral("support"));
    const QString root = parent + QStringLiteral("/Corvane");
    const QString source = dir.filePath(QStringLiteral("source/Corvane"));

    // The archive: a library with a few megabytes of attachments.
    QString archive;
    {
        AppDatabase db(source + QStringLiteral("/data.sqlite"));
        await(db.ready());
        testing::fillLibrary(db, source, QStringLiteral("new"));
        // Six megabytes make unpacking long enough for the random kill point to fall inside it.
        testing::writeTestFile(source + QStringLiteral("/attachments/big.bin"),
                               QByteArray(6 * 1024 * 1024, '\0').replace('\0', 'q'));
        QDir().mkpath(dir.filePath(QStringLiteral("dest")));
        archive = await(AppDataBackupService(db, AppStorageLayout(source))
                            .createBackupInDirectory(dir.filePath(QStringLiteral("dest"))))
                      .archivePath;
        db.close();
    }
    {
        AppDatabase db(root + QStringLiteral("/data.sqlite"));
        await(db.ready());
        testing::fillLibrary(db, root, QStringLiteral("old"));
        await(db.checkpoint());
        db.close();
    }
    // Both libraries are recorded before the child starts, because the import may replace the one
    // at the live path.
    const QStringList oldRows = testing::contentRowsOf(root + QStringLiteral("/data.sqlite"));
    const QStringList newRows = testing::contentRowsOf(source + QStringLiteral("/data.sqlite"));
    const QMap<QString, QString> oldFiles = testing::treeOf(root + QStringLiteral("/attachments"));
    const QMap<QString, QString> newFiles = testing::treeOf(source + QStringLiteral("/attachments"));

    // bounded() gives 0 to 6,291,455, so adding 1 keeps the threshold away from 0, which would
    // mean no kill. The largest value, 6,291,456, is the size of big.bin alone, and the archive's
    // other files bring the total above it.
    const qint64 afterBytes =
        crash.atRandomByte ? 1 + QRandomGenerator::global()->bounded(6 * 1024 * 1024) : 0;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CORVANE_CRASH_ROOT"), root);
    environment.insert(QStringLiteral("CORVANE_CRASH_ARCHIVE"), archive);
    environment.insert(QStringLiteral("CORVANE_CRASH_STEP"), QString::number(crash.step));
    environment.insert(QStringLiteral("CORVANE_CRASH_AFTER_BYTES"), QString::number(afterBytes));
    environment.insert(QStringLiteral("TMPDIR"), dir.path());  // what the killed child leaves goes with dir
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Starts this same test binary again. Both arguments are needed: the filter selects the child
    // test, and the second flag lets it run despite its DISABLED_ prefix.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=BackupImportCrashChild.DISABLED_ImportUntilKilled"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForFinished(120'000));
    // Only a killed child makes the comparisons below meaningful. The byte threshold is printed
    // because it is random and would otherwise be lost with the run.
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAll().toStdString() << " bytes " << afterBytes;

    // Has to run before anything opens the database at the live path, as it does at a real start.
    recoverInterruptedBackupImports(root);

    const QString database = root + QStringLiteral("/data.sqlite");
    const std::optional<RestoreResetMarker> marker = LocalRestoreResetMarkerStore(root).read();
    if (crash.importedWins) {
        EXPECT_EQ(testing::contentRowsOf(database), newRows);
        EXPECT_EQ(testing::treeOf(root + QStringLiteral("/attachments")), newFiles);
        // fillLibrary queued one mutation in the source library as well, so 0 shows that the
        // import does not carry the queue over. contentRowsOf leaves this table out, and countRows
        // gives -1 on an error, which would fail here too.
        EXPECT_EQ(testing::countRows(database, QStringLiteral("pending_mutations")), 0);
        EXPECT_TRUE(marker.has_value());
    } else {
        EXPECT_EQ(testing::contentRowsOf(database), oldRows) << "bytes " << afterBytes;
        EXPECT_EQ(testing::treeOf(root + QStringLiteral("/attachments")), oldFiles);
        EXPECT_FALSE(marker.has_value());
    }
    // The import's working folder lies beside the live one and its name starts with a dot, so
    // QDir::Hidden is needed to notice one that was left behind.
    EXPECT_EQ(QDir(parent).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"Corvane"});
    AppDatabase reopened(database);
    EXPECT_NO_THROW(await(reopened.ready()));
    reopened.close();
}

// The outcome turns at importedDirectoryMoved. Up to liveDirectoryMoved the old library must come
// back, even though the live path is vacant at that point; from importedDirectoryMoved on, the
// imported one must stay. The first case uses -1 so that no step matches and only the byte
// threshold kills.
INSTANTIATE_TEST_SUITE_P(
    Steps, BackupImportCrashTest,
    ::testing::Values(CrashCase{-1, true, false},
                      CrashCase{static_cast<int>(BackupImportStep::extracted), false, false},
                      CrashCase{static_cast<int>(BackupImportStep::checked), false, false},
                      CrashCase{static_cast<int>(BackupImportStep::markerWritten), false, false},
                      CrashCase{static_cast<int>(BackupImportStep::liveDatabaseClosed), false, false},
                      CrashCase{static_cast<int>(BackupImportStep::liveDirectoryMoved), false, false},
                      CrashCase{static_cast<int>(BackupImportStep::importedDirectoryMoved), false, true},
                      CrashCase{static_cast<int>(BackupImportStep::markerUpdated), false, true}));

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

TEST(BackupImportRecoveryTest, LayoutLoaderPutsAMovedLibraryBackBeforeCreatingAnEmptyOne)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("Corvane"));
    const QString staging = dir.filePath(QStringLiteral(".corvane_restore_2026-03-07_09-05-02_041"));
    // Recreates the moment between the two moves: the user's library is parked under "current",
    // the imported one still waits under "extracted", and nothing exists at the live path.
    testing::writeTestFile(staging + QStringLiteral("/current/attachments/ab/mine.txt"), "mine");
    testing::writeTestFile(staging + QStringLiteral("/extracted/Other/data.sqlite"), "imported");
    BackupImportJournal{BackupImportJournal::State::swapping, QStringLiteral("id-1"), root, QStringLiteral("Other")}
        .write(staging);

    // If the loader created its folders before recovering, an empty library would take the live
    // path while the user's files stayed in the staging folder.
    const AppStorageLayout layout = await(loadConfiguredAppStorageLayout(root, QString()));
    EXPECT_EQ(layout.appRootPath(), root);
    EXPECT_EQ(testing::readTestFile(root + QStringLiteral("/attachments/ab/mine.txt")), QByteArray("mine"));
    // The staging folder must go as a whole, including the imported library that was never put in
    // place.
    EXPECT_FALSE(QFileInfo::exists(staging));
}

// A reset killed between writing its "COMPLETED" marker and deleting it
// leaves the file behind: the next start removes it, and only such a marker.
TEST(BackupImportRecoveryTest, TheStartRemovesAMarkerThatIsNoLongerActiveAndKeepsTheOthers)
{
    // The phase decides, not the flag: COMPLETED is removed with either value of "required", and
    // FAILED is removed although it is set. The three phases of a reset still under way are kept.
    const struct {
        const char* phase;
        bool required;
        bool kept;
    } cases[] = {
        {"COMPLETED", false, false},
        {"COMPLETED", true, false},
        {"FAILED", true, false},
        {"IMPORT_STARTED", true, true},
        {"LOCAL_REPLACED_BACKEND_RESET_REQUIRED", true, true},
        {"BASELINE_UPLOADING", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phase);
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("Corvane"));
        const LocalRestoreResetMarkerStore store(root);
        RestoreResetMarker marker;
        marker.restoreResetRequired = c.required;
        marker.clientRestoreId = QStringLiteral("0b7c3a52-7d0e-4f0c-9d8e-1a2b3c4d5e6f");
        marker.phase = QString::fromLatin1(c.phase);
        marker.syncGenerationId = QStringLiteral("generation-2");
        store.write(marker);

        const AppStorageLayout layout = await(loadConfiguredAppStorageLayout(root, QString()));
        EXPECT_EQ(layout.appRootPath(), root);
        EXPECT_EQ(QFileInfo::exists(store.markerFilePath()), c.kept);
        if (c.kept) {
            // Comparing the whole marker shows that the start neither rewrote it nor changed its
            // phase.
            EXPECT_EQ(store.read(), marker);
        }
    }

    // A marker of another shape is the sync engine's to judge: it stays, and the start goes on.
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("Corvane"));
    const LocalRestoreResetMarkerStore store(root);
    // The phase is a number here instead of a string. The loader must neither throw nor touch the
    // file, so its bytes are compared unchanged.
    testing::writeTestFile(store.markerFilePath(), "{\"phase\": 3}");
    EXPECT_NO_THROW(await(loadConfiguredAppStorageLayout(root, QString())));
    EXPECT_EQ(testing::readTestFile(store.markerFilePath()), QByteArray("{\"phase\": 3}"));
}

}  // namespace
}  // namespace corvane
