// The archive writer's shape on a real folder, and the reader's handling of
// archives whose sizes cannot be trusted.
#include "infrastructure/backup/backup_archive.h"
#include "zip_test_archive.h"

#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <sys/stat.h>
#include <zip.h>

#include <vector>

namespace corvane {
namespace {

// Creates the parent folders first because QFile::open does not make them, and WriteOnly drops
// what an existing file held. The ASSERT returns from this helper only, so a calling test goes on
// after a failed open with the failure recorded.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

struct ReadEntry {
    QString name;
    QByteArray content;
    zip_uint32_t mode = 0;
    time_t mtime = 0;
    zip_int32_t method = 0;
};

// Reads the archive back with libzip directly instead of the project's own reader, so the writer
// is checked independently. Entries keep their index order, which lets a test compare the listing
// order. A failed open is recorded as a failure and gives an empty vector.
std::vector<ReadEntry> readArchive(const QString& path)
{
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    EXPECT_NE(zip, nullptr);
    std::vector<ReadEntry> entries;
    for (zip_int64_t i = 0; zip != nullptr && i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &stat);
        ReadEntry entry;
        entry.name = QString::fromUtf8(stat.name);
        entry.mtime = stat.mtime;
        entry.method = stat.comp_method;
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(zip, static_cast<zip_uint64_t>(i), 0, &system, &attributes);
        // The upper 16 bits of the external attributes hold the Unix mode, file type included: a
        // regular file with 0640 arrives here as 0100640.
        entry.mode = attributes >> 16;
        // Folder entries and empty files have size 0 and keep an empty content, so only entries
        // with data are opened.
        if (stat.size > 0) {
            zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
            entry.content.resize(static_cast<qsizetype>(stat.size));
            zip_fread(file, entry.content.data(), stat.size);
            zip_fclose(file);
        }
        entries.push_back(entry);
    }
    if (zip != nullptr) {
        // zip_discard frees the handle without writing anything back to the file.
        zip_discard(zip);
    }
    return entries;
}

class BackupArchiveTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so each one gets its own folder and names
    // such as "out.zip" can recur. The folder is deleted with the fixture.
    QTemporaryDir dir;
    QString path(const QString& relative) const { return dir.filePath(relative); }
};

TEST_F(BackupArchiveTest, WritesFoldersAndFilesInListingOrderWithTheSnapshotLast)
{
    const QString app = path(QStringLiteral("Lib"));
    // These three files sit beside each other at the top of the library. None of their contents
    // may reach the archive: the snapshot stands in for the first, and the -wal and -shm files
    // have no entry in the expected list.
    writeFile(app + "/data.sqlite", "live");
    writeFile(app + "/data.sqlite-wal", "wal");
    writeFile(app + "/data.sqlite-shm", "shm");
    writeFile(app + "/attachments/ab/ab12_note.txt", "note");
    // Has the live database's name but lies deeper in the tree, so it must be archived. It shows
    // that the exclusion goes by location and not by file name alone.
    writeFile(app + "/attachments/data.sqlite", "kept: not the live database");
    writeFile(app + "/logs/corvane.log", "log line\n");
    // An empty folder, which can only survive as an entry of its own ("Lib/thumbnails/").
    QDir().mkpath(app + "/thumbnails");
    writeFile(path("outside.txt"), "secret");
    // One link leads to a file outside the library, the other to the folder that holds the library
    // itself, where following it would lead back into "Lib". Neither may appear in the archive, as
    // a link or as the content behind it.
    ASSERT_TRUE(QFile::link(path("outside.txt"), app + "/link.txt"));
    ASSERT_TRUE(QFile::link(path(""), app + "/attachments/folder-link"));
    // Set explicitly so that the umask of the test run does not decide the mode expected further
    // down.
    ASSERT_EQ(::chmod(QFile::encodeName(app + "/attachments/ab/ab12_note.txt").constData(), 0640), 0);
    const QDateTime noteTime = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    {
        // setFileTime needs an open file, and ReadWrite opens it without truncating, so the
        // content "note" is still there to be archived. The chosen time is an even number of
        // seconds, which also fits the two-second steps of a ZIP's DOS time.
        QFile note(app + "/attachments/ab/ab12_note.txt");
        ASSERT_TRUE(note.open(QIODevice::ReadWrite));
        ASSERT_TRUE(note.setFileTime(noteTime, QFileDevice::FileModificationTime));
    }
    writeFile(path("snapshot.sqlite"), "SNAPSHOT");

    std::vector<std::pair<qint64, qint64>> reports;
    BackupProgressRelay progress([&](qint64 done, qint64 total) { reports.emplace_back(done, total); });
    writeBackupArchive(path("out.zip"), app, QStringLiteral("Lib"), path("snapshot.sqlite"), &progress);

    const std::vector<ReadEntry> entries = readArchive(path("out.zip"));
    QStringList names;
    for (const ReadEntry& entry : entries) {
        names << entry.name;
    }
    // Each folder comes before what it contains, and siblings follow in name order. The database
    // entry would sort between "attachments" and "logs" but comes last, because it is filled from
    // the snapshot.
    EXPECT_EQ(names, (QStringList{"Lib/attachments/", "Lib/attachments/ab/", "Lib/attachments/ab/ab12_note.txt",
                                  "Lib/attachments/data.sqlite", "Lib/logs/", "Lib/logs/corvane.log",
                                  "Lib/thumbnails/", "Lib/data.sqlite"}));
    EXPECT_EQ(entries.back().content, QByteArray("SNAPSHOT"));
    const ReadEntry& note = entries[2];
    EXPECT_EQ(note.content, QByteArray("note"));
    EXPECT_EQ(note.mode, static_cast<zip_uint32_t>(S_IFREG | 0640));
    EXPECT_EQ(note.mtime, noteTime.toSecsSinceEpoch());
    EXPECT_EQ(note.method, ZIP_CM_DEFLATE);
    EXPECT_EQ(entries[0].mode & S_IFMT, static_cast<zip_uint32_t>(S_IFDIR));

    // The bytes of the note (4), the nested data.sqlite (27), the log (9) and the snapshot (8), 48
    // in all. The live database and its two side files are not counted, so the last report must be
    // 48 of 48.
    const qint64 total = 4 + 27 + 9 + 8;
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), std::make_pair(total, total));
}

TEST_F(BackupArchiveTest, FailedWriteLeavesNoArchive)
{
    const QString app = path(QStringLiteral("Lib"));
    writeFile(app + "/a.txt", "a");
    // The library folder is readable and only the snapshot is absent, so the write fails although
    // there is content to archive. The caller must get a BackupFileError and find nothing under
    // the target name.
    EXPECT_THROW(writeBackupArchive(path("out.zip"), app, QStringLiteral("Lib"), path("missing-snapshot")),
                 BackupFileError);
    EXPECT_FALSE(QFile::exists(path("out.zip")));
}

// Rewrites the uncompressed size of the archive's only entry in its local
// header and its central directory record, so both agree on the lie.
void declareSize(const QString& zipPath, quint32 size)
{
    QFile file(zipPath);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const auto put = [&](qsizetype at) {
        // Writes the value in little-endian order, as ZIP stores its numbers: 1000 is 0x3E8 and
        // becomes E8 03 00 00.
        for (int i = 0; i < 4; ++i) {
            bytes[at + i] = static_cast<char>((size >> (8 * i)) & 0xff);
        }
    };
    // Taking the first match of each signature is enough because the archive has a single entry.
    const qsizetype local = bytes.indexOf(QByteArray("PK\x03\x04", 4));
    const qsizetype central = bytes.indexOf(QByteArray("PK\x01\x02", 4));
    ASSERT_GE(local, 0);
    ASSERT_GE(central, 0);
    // The uncompressed size lies 22 bytes into a local header but 24 bytes into a central record,
    // which has an additional two-byte version field near its start.
    put(local + 22);
    put(central + 24);
    // readAll left the position at the end. The length has not changed, so writing from the start
    // replaces the file exactly.
    file.seek(0);
    file.write(bytes);
}

TEST_F(BackupArchiveTest, EntryLargerThanDeclaredIsStoppedAtTheDeclaredSize)
{
    {
        testing::ZipTestArchive archive(path("bomb.zip"));
        archive.file(QStringLiteral("R/data.sqlite"), QByteArray(256 * 1024, 'x'));
        archive.close();
    }
    // Must come after the archive is closed, since it edits the finished file. The entry really
    // holds 262,144 bytes and now claims 1000, so the excess shows only while unpacking.
    declareSize(path("bomb.zip"), 1000);
    QDir().mkpath(path("out"));
    try {
        extractBackupArchive(path("bomb.zip"), path("out"));
        FAIL() << "the archive was accepted";
    } catch (const BackupArchiveRejected& error) {
        EXPECT_EQ(error.message(), "The selected file is not a valid Corvane backup ZIP: R/data.sqlite holds more "
                                   "data than it declares.");
    }
    // A partly written file may remain but must not exceed the declared size. QFileInfo reports 0
    // for a file that does not exist, so removing it also satisfies this.
    EXPECT_LE(QFileInfo(path("out/R/data.sqlite")).size(), 1000);
}

TEST_F(BackupArchiveTest, DeclaredSizesBeyondTheFreeSpaceAreRefusedBeforeWriting)
{
    {
        testing::ZipTestArchive archive(path("big.zip"));
        archive.file(QStringLiteral("R/data.sqlite"), QByteArray(3 * 1024 * 1024, '\0'));
        archive.close();
    }
    QDir().mkpath(path("out"));
    // Replaces the real volume query, so the result does not depend on the disk the test runs on.
    // 3 MiB declared against 1 MiB free gives the "3 MB" and "1 MB" of the message.
    const auto oneMegabyteFree = [](const QString&) -> std::optional<qint64> { return 1024 * 1024; };
    try {
        extractBackupArchive(path("big.zip"), path("out"), oneMegabyteFree);
        FAIL() << "the archive was accepted";
    } catch (const BackupArchiveRejected& error) {
        EXPECT_EQ(error.message(),
                  "The selected backup ZIP needs 3 MB of free disk space to import; only 1 MB are free.");
    }
    EXPECT_TRUE(QDir(path("out")).isEmpty());
}

// Turns the outcome into one string, so a test can compare success and both kinds of refusal with
// a single EXPECT_EQ. Any other exception passes through and fails the test.
QString extractionError(const QString& archive, const QString& target, const AvailableBytesFunction& available)
{
    QDir().mkpath(target);
    try {
        extractBackupArchive(archive, target, available);
    } catch (const BackupArchiveRejected& error) {
        return error.message();
    } catch (const BackupArchiveFormatError& error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("extracted");
}

TEST_F(BackupArchiveTest, ForgedSizesAndHighExpansionAreRefusedBeforeAnythingIsWritten)
{
    const QByteArray zeros(8 * 1024 * 1024, '\0');
    const QByteArray deflatedZeros = testing::rawDeflate(zeros);
    const testing::RawZipEntry zerosEntry{"R/data.sqlite", deflatedZeros, 8, testing::crc32Of(zeros),
                                          static_cast<quint64>(zeros.size())};
    // An empty entry whose size wraps a signed sum back to a few bytes.
    const testing::RawZipEntry wrapping{"R/a.bin", {}, 0, 0, ~quint64(0) - quint64(zeros.size()) + 1};
    const auto oneMegabyteFree = [](const QString&) -> std::optional<qint64> { return 1024 * 1024; };
    // A tebibyte of free space, so that a refusal in the cases using it cannot come from the disk
    // space check.
    const auto plentyFree = [](const QString&) -> std::optional<qint64> { return qint64(1) << 40; };
    // The first entry declares 2^64 - 8,388,608 bytes, which is -8,388,608 when read as signed.
    // Added to the 8,388,608 bytes of the second entry it gives 0, a total that would fit into the
    // one free megabyte. The refusal therefore has to come from the entry's own size.
    testing::writeRawZip(path("wrap.zip"), {wrapping, zerosEntry});
    EXPECT_EQ(extractionError(path("wrap.zip"), path("wrap"), oneMegabyteFree),
              "The selected file is not a valid Corvane backup ZIP: R/a.bin declares an implausible size.");
    EXPECT_TRUE(QDir(path("wrap")).isEmpty());

    // Stored data that claims to unpack larger than itself.
    testing::writeRawZip(path("stored.zip"), {{"R/data.sqlite", "abc", 0, testing::crc32Of("abc"), 4096}});
    // Method 0 stores data unchanged, so three bytes of data can never yield the 4096 declared.
    EXPECT_EQ(extractionError(path("stored.zip"), path("stored"), plentyFree),
              "The selected file is not a valid Corvane backup ZIP: R/data.sqlite declares an implausible size.");
    EXPECT_TRUE(QDir(path("stored")).isEmpty());

    // 64 MiB of zeros from an archive of a few dozen kilobytes.
    const QByteArray many(64 * 1024 * 1024, '\0');
    testing::writeRawZip(path("ratio.zip"),
                         {{"R/data.sqlite", testing::rawDeflate(many), 8, testing::crc32Of(many),
                           static_cast<quint64>(many.size())}});
    // Makes sure the input is as extreme as intended: 64 MiB from less than 200 KiB is an
    // expansion of more than 327 to 1.
    ASSERT_LT(QFileInfo(path("ratio.zip")).size(), 200 * 1024);
    // The archive is well below a megabyte, yet the message must say "1 MB" and not 0.
    EXPECT_EQ(extractionError(path("ratio.zip"), path("ratio"), plentyFree),
              "The selected file is not a valid Corvane backup ZIP: it would unpack to 64 MB from 1 MB, far more "
              "than a backup expands.");
    EXPECT_TRUE(QDir(path("ratio")).isEmpty());

    // The same 8 MiB entry alone, truthfully declared, unpacks.
    testing::writeRawZip(path("fine.zip"), {zerosEntry});
    // Zeros compress at much the same ratio at 8 MiB as at 64 MiB, so this shows that a steep
    // ratio alone does not get a small archive refused.
    EXPECT_EQ(extractionError(path("fine.zip"), path("fine"), plentyFree), "extracted");
    EXPECT_EQ(QFileInfo(path("fine/R/data.sqlite")).size(), zeros.size());
}

TEST_F(BackupArchiveTest, LayoutsThatCannotBeUnpackedAreRefusedDuringValidation)
{
    const QString invalid = QStringLiteral("The selected backup ZIP has an invalid file layout.");
    struct Case {
        const char* name;
        std::vector<std::pair<QString, QByteArray>> entries;  // a name ending in "/" is a folder
        QString message;
    };
    // The two "R/sub" conflicts use the same entries in opposite order, so the check must not
    // depend on whether the file or the path below it is listed first.
    const std::vector<Case> cases = {
        {"dot as the top folder", {{"./data.sqlite", "x"}, {"./attachments/", {}}}, invalid},
        {"dot inside", {{"R/data.sqlite", "x"}, {"R/./a.txt", "a"}}, invalid},
        {"file where a folder goes", {{"R/data.sqlite", "x"}, {"R/sub/a.txt", "a"}, {"R/sub", "b"}}, invalid},
        {"folder where a file is", {{"R/data.sqlite", "x"}, {"R/sub", "b"}, {"R/sub/a.txt", "a"}}, invalid},
        {"rollback journal",
         {{"R/data.sqlite", "x"}, {"R/data.sqlite-journal", "j"}},
         QStringLiteral("The selected backup ZIP contains a data.sqlite file that cannot be validated: it comes with "
                        "the rollback journal of an unfinished write (data.sqlite-journal).")},
    };
    for (const Case& c : cases) {
        const QString archive = path(QStringLiteral("case.zip"));
        const QString target = path(QStringLiteral("case-out"));
        // All cases share one target path, so leftovers of an earlier case would spoil the
        // emptiness check below.
        QDir(target).removeRecursively();
        {
            testing::ZipTestArchive zip(archive);
            for (const auto& [name, content] : c.entries) {
                if (name.endsWith(QLatin1Char('/'))) {
                    zip.folder(name);
                } else {
                    zip.file(name, content);
                }
            }
            zip.close();
        }
        // The real volume query is enough here, because the entries hold a byte at most and space
        // plays no part in the refusal.
        EXPECT_EQ(extractionError(archive, target, availableBytesOnVolume), c.message) << c.name;
        EXPECT_TRUE(QDir(target).isEmpty()) << c.name;
    }
}

}  // namespace
}  // namespace corvane
