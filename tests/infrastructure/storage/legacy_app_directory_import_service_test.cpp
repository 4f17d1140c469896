/*
 * These tests run the legacy import against real files in a temporary folder and compare whole
 * directory trees before and after. The fixture lays out a current library, a test hands over a
 * second one inside the app directory, and a run of the service must either replace the managed
 * items completely or leave the current library as it was. A failure in the middle of copying is
 * provoked with a link that opens but cannot be read. Expected trees depend on when the snapshot
 * is taken relative to the hand-off, so the order of those steps matters in each test.
 */
#include "infrastructure/storage/legacy_app_directory_import_service.h"

#include "infrastructure/storage/app_storage_layout_loader.h"
#include "infrastructure/storage/storage_errors.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMap>
#include <QtCore/QTemporaryDir>

namespace corvane {
namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    // The parent folders come first because QFile creates the file but not the folders above it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// Every file (and link) under folder, by relative path, with its content.
QMap<QString, QByteArray> snapshot(const QString& folder)
{
    QMap<QString, QByteArray> files;
    // Hidden entries are needed because the hand-off and backup folders begin with a dot; without
    // the flag, leftovers of either would go unnoticed in every comparison.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString key = QDir(folder).relativeFilePath(info.absoluteFilePath());
        // Links are tested first because isFile() follows them. A link is recorded by its target
        // and its content is not read, which also keeps the unreadable link from being opened
        // here.
        if (info.isSymLink()) {
            files[key] = "-> " + info.symLinkTarget().toUtf8();
        } else if (info.isFile()) {
            QFile file(info.absoluteFilePath());
            file.open(QIODevice::ReadOnly);
            files[key] = file.readAll();
        } else {
            // Folders get a trailing slash and no content, so an empty folder left behind or
            // missing still makes two snapshots differ.
            files[key + "/"] = {};
        }
    }
    return files;
}

// A file that opens but fails to read, whatever the rights of the test: a
// link to the process's own memory file, which gives EIO at offset 0.
void makeUnreadable(const QString& path)
{
    ASSERT_TRUE(QFile::link("/proc/self/mem", path));
}

class LegacyImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app = base.path() + "/Corvane";
        // Only the path is set here. The folder does not exist until a test writes into it, which
        // the test without a hand-off relies on.
        library = app + "/.corvane_legacy_import/library";
        writeFile(app + "/data.sqlite", "current db");
        writeFile(app + "/data.sqlite-wal", "current wal");
        writeFile(app + "/attachments/ab/ab_old.png", "old attachment");
        writeFile(app + "/thumbnails/t.png", "old thumb");
        writeFile(app + "/logs/corvane.log", "log");
        writeFile(app + "/Corvane Safety Backups/b.zip", "safety");
    }

    // The hand-off has no thumbnails and no write-ahead log, while the current library has both,
    // so a import that only overwrites files would leave stale ones behind. notes.txt stands for
    // content the import must not carry over.
    void handOffLibrary()
    {
        writeFile(library + "/data.sqlite", "legacy db");
        writeFile(library + "/corvane.storage.json", "{}");
        writeFile(library + "/attachments/cd/cd_new.png", "new attachment");
        writeFile(library + "/attachments/cd/deeper/n.txt", "nested");
        writeFile(library + "/notes.txt", "not managed");
    }

    bool runImport() const { return LegacyAppDirectoryImportService(app).applyPendingImportIfPresent(); }

    QTemporaryDir base;
    QString app;
    QString library;
};

TEST_F(LegacyImportTest, NothingHappensWithoutAHandOffFolder)
{
    const auto before = snapshot(app);
    EXPECT_FALSE(runImport());
    EXPECT_EQ(snapshot(app), before);
}

TEST_F(LegacyImportTest, AHandOffWithoutADatabaseIsRemovedAndTheLibraryStays)
{
    // Taken before the hand-off is written, so equality afterwards also requires that the hand-off
    // folder is gone.
    const auto before = snapshot(app);
    writeFile(library + "/attachments/x.png", "x");
    EXPECT_FALSE(runImport());
    EXPECT_EQ(snapshot(app), before);
}

TEST_F(LegacyImportTest, ReplacesTheManagedItemsAndNothingElse)
{
    handOffLibrary();
    // The link points at the folder that contains the app directory itself, so following it would
    // pull the whole tree into the imported attachments.
    ASSERT_TRUE(QFile::link(base.path(), library + "/attachments/cd/link-out"));
    ASSERT_TRUE(QFile::setPermissions(library + "/attachments/cd/cd_new.png",
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther));

    EXPECT_TRUE(runImport());

    const QMap<QString, QByteArray> expected{
        {"data.sqlite", "legacy db"},
        {"corvane.storage.json", "{}"},
        {"attachments/", {}},
        {"attachments/cd/", {}},
        {"attachments/cd/cd_new.png", "new attachment"},
        {"attachments/cd/deeper/", {}},
        {"attachments/cd/deeper/n.txt", "nested"},
        {"logs/", {}},
        {"logs/corvane.log", "log"},
        {"Corvane Safety Backups/", {}},
        {"Corvane Safety Backups/b.zip", "safety"},
    };
    EXPECT_EQ(snapshot(app), expected) << "old wal and thumbnails gone, links skipped, hand-off and backup removed";
    // Only the executable bits are compared; the read and write bits are left out of the check.
    EXPECT_EQ(QFile::permissions(app + "/attachments/cd/cd_new.png")
                  & (QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther),
              QFileDevice::Permissions())
        << "imported files carry no executable bits";
}

TEST_F(LegacyImportTest, TheLoaderRecreatesFoldersTheHandOffLacked)
{
    handOffLibrary();
    // The test does not call runImport(): loading the layout has to perform the import and then
    // create the thumbnails folder.
    const AppStorageLayout layout = testing::await(loadInternalAppStorageLayout(app));
    EXPECT_TRUE(QFileInfo(layout.thumbnailsDirectoryPath()).isDir());
    EXPECT_FALSE(QFileInfo::exists(app + "/thumbnails/t.png"));
    EXPECT_FALSE(QFileInfo::exists(app + "/.corvane_legacy_import"));
}

TEST_F(LegacyImportTest, AFailedCopyPutsTheCurrentLibraryBackAndKeepsTheHandOff)
{
    handOffLibrary();
    makeUnreadable(library + "/data.sqlite-wal");
    // Taken after the hand-off and its unreadable link are in place, so equality covers both the
    // restored library and the untouched hand-off.
    const auto before = snapshot(app);

    EXPECT_THROW(runImport(), FileSystemException);

    EXPECT_EQ(snapshot(app), before) << "the current library is back, and the hand-off stays for the next start";
    EXPECT_FALSE(QFileInfo::exists(app + "/.corvane_legacy_import_backup"));
}

// An import interrupted after setting the current library aside leaves the
// only copy of it in the backup folder: the next start puts it back before
// importing, instead of deleting it.
TEST_F(LegacyImportTest, ALeftoverBackupIsRestoredNotDeleted)
{
    handOffLibrary();
    const QString backup = app + "/.corvane_legacy_import_backup";
    QDir().mkpath(backup);
    // Moving rather than copying makes the backup hold the only "current db", so deleting the
    // backup would lose it for good.
    ASSERT_TRUE(QDir().rename(app + "/data.sqlite", backup + "/data.sqlite"));
    ASSERT_TRUE(QDir().rename(app + "/attachments", backup + "/attachments"));
    // A partial copy of the handed-off database stands in the app directory.
    writeFile(app + "/data.sqlite", "partial legacy");

    // This run fails while copying in: what stays must be the old library.
    makeUnreadable(library + "/data.sqlite-wal");
    EXPECT_THROW(runImport(), FileSystemException);

    EXPECT_EQ(snapshot(app + "/attachments").value("ab/ab_old.png"), "old attachment");
    QFile db(app + "/data.sqlite");
    ASSERT_TRUE(db.open(QIODevice::ReadOnly));
    // Three contents compete for this file: "partial legacy" from the interrupted run, "legacy db"
    // from the hand-off and "current db" from the backup. Only the last one proves the restore.
    EXPECT_EQ(db.readAll(), "current db");
    EXPECT_FALSE(QFileInfo::exists(backup));

    // With the obstacle gone the import completes.
    ASSERT_TRUE(QFile::remove(library + "/data.sqlite-wal"));
    EXPECT_TRUE(runImport());
    EXPECT_EQ(snapshot(app).value("data.sqlite"), "legacy db");
}

}  // namespace
}  // namespace corvane
