/*
 * Checks the life of an attachment file: importing it from a path or from bytes, resolving its
 * stored path, and deleting it again. An import takes an id, derives a managed name under
 * attachments, writes the data and returns the original name, size, hash and relative path. The
 * tests compare that record with what is on disk, and check that refused sources leave no files
 * and that paths outside the attachments folder are rejected. The last tests cover path resolution
 * and the values derived from a descriptor.
 */
#include "infrastructure/storage/attachment_storage_service.h"

#include "core/utils/id_generator.h"
#include "infrastructure/storage/storage_errors.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>

#include <sys/stat.h>

namespace corvane {
namespace {

using testing::await;

// Hands out the given ids in turn, so stored names are predictable.
class ScriptedIds final : public IdGenerator {
public:
    // Give at least as many ids as the test will use, since takeFirst() must not be called on an
    // empty list.
    explicit ScriptedIds(QStringList ids) : ids_(std::move(ids)) {}
    QString newId() override { return ids_.takeFirst(); }

private:
    QStringList ids_;
};

// Hashes all the bytes in one call, which gives an independent value to hold against the hash the
// service computed.
QString sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Creates missing parent folders and replaces existing content. A failed ASSERT_TRUE returns from
// this helper only; the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Gives an empty array when the file cannot be opened, so a missing file looks like an empty one.
// Where that matters, check that the file exists as well.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class AttachmentStorageServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = base.path() + "/Corvane";
        // Creates just the attachments folder; the bucket folders below it are left to the service
        // or to the test.
        ASSERT_TRUE(QDir().mkpath(root + "/attachments"));
    }

    AppStorageLayout layout() const { return AppStorageLayout(root); }

    QTemporaryDir base;
    QString root;
};

TEST_F(AttachmentStorageServiceTest, CopiesAFileUnderItsManagedNameWithSizeAndHash)
{
    // Larger than one copy chunk, so the streamed hash covers several reads.
    QByteArray content;
    // Writes 196608 + 7 blocks of 16 bytes, 112 bytes more than 3 MiB, so the content does not end
    // on a MiB boundary. Each block holds its own number, so a lost, repeated or swapped chunk
    // would change the bytes.
    for (int i = 0; i < (3 << 20) / 16 + 7; ++i) {
        content += QByteArray::number(i).rightJustified(16, '.');
    }
    const QString source = base.path() + "/in/Screen Shot 1.PNG";
    writeFile(source, content);
    // The source is made executable so that a copy which carried its mode over would fail the
    // permission check below.
    ASSERT_TRUE(QFile::setPermissions(source, QFile::permissions(source) | QFile::ExeOwner | QFile::ExeGroup));
    ScriptedIds ids({"AB3c0000-1111-4222-8333-444455556666"});
    AttachmentStorageService store(ids, layout());

    const StoredAttachmentFile stored =
        await(store.importSource({.fileName = "Screen Shot 1.PNG", .sourcePath = source, .sourceType = "file_picker"}));

    EXPECT_EQ(stored.fileName, "Screen Shot 1.PNG");
    // The id is lower-cased and its first two characters name the bucket. Spaces become "_" and
    // the extension is lower-cased, while fileName above keeps the original spelling.
    EXPECT_EQ(stored.storagePath, "attachments/ab/ab3c0000-1111-4222-8333-444455556666_Screen_Shot_1.png");
    EXPECT_EQ(stored.sizeBytes, content.size());
    EXPECT_EQ(stored.sha256, sha256Hex(content));
    const QString file = root + "/" + stored.storagePath;
    EXPECT_EQ(readFile(file), content);
    // Qt also reports the access of the current user through the User bits, so those are masked
    // out before the owner, group and other bits are compared.
    EXPECT_EQ(QFile::permissions(file) & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner)
        << "stored files are private and never executable";
    EXPECT_EQ(QFile::permissions(QFileInfo(file).absolutePath()) & (QFile::ReadOther | QFile::ReadGroup),
              QFileDevice::Permissions());
    EXPECT_EQ(store.resolvePath(stored.storagePath), file);
}

TEST_F(AttachmentStorageServiceTest, ALegalNameOfAnyLengthIsStoredUnderAShortenedName)
{
    IdGenerator ids;
    AttachmentStorageService store(ids, layout());
    // 255 bytes is the usual Linux limit for one file name, so both sources can exist. The stored
    // name also carries the id and "_": with an id of four or more characters, even 251 grows past
    // the limit and the stem has to be cut.
    for (const int length : {251, 255}) {
        SCOPED_TRACE(length);
        const QString name = QString(length - 4, QLatin1Char('n')) + QStringLiteral(".txt");
        const QString source = base.path() + "/in/" + name;
        writeFile(source, "long");
        const StoredAttachmentFile stored =
            await(store.importSource({.fileName = name, .sourcePath = source, .sourceType = "drag_drop"}));
        EXPECT_EQ(stored.fileName, name);
        const QString storedName = QFileInfo(stored.storagePath).fileName();
        // Measured in encoded bytes, because the file system limit counts bytes and not
        // characters.
        EXPECT_LE(QFile::encodeName(storedName).size(), 255);
        EXPECT_TRUE(storedName.endsWith(QStringLiteral("nnnn.txt"))) << storedName.toStdString();
        EXPECT_EQ(readFile(root + "/" + stored.storagePath), QByteArray("long"));
    }
}

// Opening a FIFO would wait for a writer; a device would never end.
TEST_F(AttachmentStorageServiceTest, OnlyRegularFilesAreTakenAndOthersRefusedAtOnce)
{
    IdGenerator ids;
    AttachmentStorageService store(ids, layout());
    const QString fifo = base.path() + "/pipe";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Covers a pipe without a writer, a device that never ends and a directory. If the service
    // tried to read either of the first two, the test would hang instead of failing.
    for (const QString& path : {fifo, QStringLiteral("/dev/zero"), base.path()}) {
        SCOPED_TRACE(path.toStdString());
        try {
            await(store.importSource({.fileName = QStringLiteral("x"), .sourcePath = path, .sourceType = "drag_drop"}));
            ADD_FAILURE() << "a special file was stored";
        } catch (const FileSystemException& error) {
            EXPECT_TRUE(error.message().startsWith(QStringLiteral("Cannot read ") + path + QStringLiteral(": ")));
        }
    }
    EXPECT_TRUE(QDir(root + "/attachments")
                    .entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)
                    .isEmpty());
}

TEST_F(AttachmentStorageServiceTest, StoresBytesAndKeepsSameNamedSourcesApart)
{
    IdGenerator ids;
    AttachmentStorageService store(ids, layout());
    // The second source is present but empty. That differs from a source without data, which
    // FailedImportsLeaveNoFile expects to be refused.
    const QByteArray first("first"), second("");

    const auto a = await(store.importSource({.fileName = "notes.txt", .bytes = first, .sourceType = "drag_drop"}));
    const auto b = await(store.importSource({.fileName = "notes.txt", .bytes = second, .sourceType = "drag_drop"}));

    EXPECT_NE(a.storagePath, b.storagePath);
    EXPECT_EQ(a.fileName, "notes.txt");
    EXPECT_EQ(b.fileName, "notes.txt");
    EXPECT_EQ(readFile(root + "/" + a.storagePath), first);
    // readFile would return the same empty array for a missing file, so existence is checked
    // directly.
    EXPECT_TRUE(QFileInfo(root + "/" + b.storagePath).isFile());
    EXPECT_EQ(b.sizeBytes, 0);
    // SHA-256 of zero bytes, so an empty file still gets a real hash.
    EXPECT_EQ(b.sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST_F(AttachmentStorageServiceTest, FailedImportsLeaveNoFile)
{
    ScriptedIds ids({"aa000000", "bb000000", "cc000000"});
    AttachmentStorageService store(ids, layout());

    try {
        // Neither bytes nor a path is set. This is a caller error, reported as
        // std::invalid_argument, unlike the unreadable sources below.
        await(store.importSource({.fileName = "x.txt", .sourceType = "drag_drop"}));
        ADD_FAILURE() << "a source without data was stored";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Attachment source did not include data.");
    }
    EXPECT_THROW(await(store.importSource(
                     {.fileName = "y.txt", .sourcePath = base.path() + "/missing.txt", .sourceType = "drag_drop"})),
                 FileSystemException);
    EXPECT_THROW(await(store.importSource({.fileName = "z", .sourcePath = base.path(), .sourceType = "drag_drop"})),
                 FileSystemException);

    QStringList files;
    for (const QFileInfo& bucket : QDir(root + "/attachments").entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Hidden files are listed too, so a leftover partial file with a dot name would be
        // noticed. Empty bucket folders are tolerated.
        files += QDir(bucket.absoluteFilePath()).entryList(QDir::Files | QDir::Hidden);
    }
    EXPECT_TRUE(files.isEmpty()) << files.join(", ").toStdString();
}

TEST_F(AttachmentStorageServiceTest, DeleteRemovesTheFileAndTheFoldersItEmpties)
{
    // "ab" holds one file and "cd" two, so the first delete empties its folder and the second does
    // not.
    writeFile(root + "/attachments/ab/ab1_x.png", "x");
    writeFile(root + "/attachments/cd/cd1_y.png", "y");
    writeFile(root + "/attachments/cd/cd2_z.png", "z");
    IdGenerator ids;
    AttachmentStorageService store(ids, layout());

    await(store.deleteStoredFile("attachments/ab/ab1_x.png"));
    await(store.deleteStoredFile("attachments/cd/cd1_y.png"));
    await(store.deleteStoredFile("attachments/cd/cd1_y.png"));  // already gone: not an error

    EXPECT_FALSE(QFileInfo::exists(root + "/attachments/ab"));
    EXPECT_TRUE(QFileInfo::exists(root + "/attachments/cd/cd2_z.png"));

    await(store.deleteStoredFile("attachments/cd/cd2_z.png"));
    EXPECT_FALSE(QFileInfo::exists(root + "/attachments/cd"));
    EXPECT_TRUE(QFileInfo(root + "/attachments").isDir()) << "the attachments folder stays even when empty";
}

TEST_F(AttachmentStorageServiceTest, DeleteNeverReachesOutsideTheAttachmentsFolder)
{
    writeFile(root + "/data.sqlite", "db");
    writeFile(base.path() + "/outside/keep.txt", "keep");
    ASSERT_TRUE(QDir().mkpath(root + "/attachments/ab"));
    ASSERT_TRUE(QFile::link(base.path() + "/outside", root + "/attachments/ab/escape"));
    IdGenerator ids;
    AttachmentStorageService store(ids, layout());

    // Covers files beside the attachments folder, climbs, absolute paths and a way out through a
    // link, then the empty path and the folder itself, which must not be deleted as if they were
    // files.
    for (const QString& path : {QString("data.sqlite"), QString("../outside/keep.txt"),
                                base.path() + "/outside/keep.txt", QString("attachments/ab/escape/keep.txt"),
                                QString(""), QString("attachments")}) {
        EXPECT_THROW(await(store.deleteStoredFile(path)), StoragePathError) << path.toStdString();
    }
    // Compares the content, which proves that the files were neither removed nor emptied.
    EXPECT_EQ(readFile(root + "/data.sqlite"), "db");
    EXPECT_EQ(readFile(base.path() + "/outside/keep.txt"), "keep");
    EXPECT_TRUE(QFileInfo(root + "/attachments").isDir());
}

TEST_F(AttachmentStorageServiceTest, ResolveLocalAttachmentPath)
{
    // The new variable hides the fixture method of the same name already in its own initialiser,
    // so this-> is required.
    const AppStorageLayout layout = this->layout();
    const QString inside = root + "/attachments/ab/ab_x.png";

    // Two outcomes are kept apart: text that names no local file (blank, another scheme or a
    // malformed URL) gives nullopt, while a local path that leads outside the attachments folder
    // throws StoragePathError.
    EXPECT_EQ(resolveLocalAttachmentPath("  ", layout), std::nullopt);
    EXPECT_EQ(resolveLocalAttachmentPath("indexeddb://attachments/x", layout), std::nullopt);
    EXPECT_EQ(resolveLocalAttachmentPath(" attachments/ab/ab_x.png ", layout), inside);
    EXPECT_EQ(resolveLocalAttachmentPath(inside, layout), inside);
    EXPECT_EQ(resolveLocalAttachmentPath(QUrl::fromLocalFile(inside).toString(), layout), inside);
    // The "[" opens an IPv6 host that is never closed, so the URL does not parse.
    EXPECT_EQ(resolveLocalAttachmentPath("file://[bad/x.png", layout), std::nullopt);
    EXPECT_THROW(resolveLocalAttachmentPath("file:///etc/passwd", layout), StoragePathError);
    EXPECT_THROW(resolveLocalAttachmentPath("/etc/passwd", layout), StoragePathError);
    // Collapses to data.sqlite, which is inside the root but outside the attachments folder.
    EXPECT_THROW(resolveLocalAttachmentPath("attachments/../data.sqlite", layout), StoragePathError);
}

TEST(AttachmentDescriptorTest, DerivedValues)
{
    // Only the part after the last dot counts as the extension, and it is trimmed and lower-cased:
    // "Photo.Final.JPG " gives "jpg".
    const AttachmentDescriptor photo{"Photo.Final.JPG ", " attachments/ab/x ", " Image/JPEG "};
    EXPECT_EQ(photo.normalizedExtension(), "jpg");
    EXPECT_EQ(photo.normalizedMimeType(), "image/jpeg");
    EXPECT_TRUE(photo.hasStoragePath());

    // A name whose only dot comes first has no extension. A MIME type that is set but blank counts
    // as missing, and so does a blank storage path.
    const AttachmentDescriptor hidden{".env", "  ", std::optional<QString>(" ")};
    EXPECT_EQ(hidden.normalizedExtension(), std::nullopt);
    EXPECT_EQ(hidden.normalizedMimeType(), std::nullopt);
    EXPECT_FALSE(hidden.hasStoragePath());
}

}  // namespace
}  // namespace corvane
