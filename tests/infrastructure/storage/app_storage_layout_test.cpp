/*
 * Checks the path rules of AppStorageLayout: where fixed entries lie, how stored paths turn into
 * absolute ones and back, how managed attachment names are built, and which paths are refused.
 * Most tests work on path text alone. The attachment tests near the end build real folders and
 * symbolic links, because confinement there depends on where a path really leads.
 */
#include "infrastructure/storage/app_storage_layout.h"
#include "infrastructure/storage/storage_errors.h"

#include <gtest/gtest.h>

#include <QtCore/QFileInfo>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

namespace corvane {
namespace {

// Shared by the tests that only compare path text; none of them creates this folder.
const AppStorageLayout kLayout(QStringLiteral("/home/u/.local/share/Corvane"));

TEST(AppStorageLayoutTest, FixedEntriesLieInsideTheRoot)
{
    EXPECT_EQ(kLayout.databaseFilePath(), "/home/u/.local/share/Corvane/data.sqlite");
    EXPECT_EQ(kLayout.attachmentsDirectoryPath(), "/home/u/.local/share/Corvane/attachments");
    EXPECT_EQ(kLayout.thumbnailsDirectoryPath(), "/home/u/.local/share/Corvane/thumbnails");
    EXPECT_EQ(kLayout.metadataFilePath(), "/home/u/.local/share/Corvane/corvane.storage.json");
    EXPECT_EQ(kLayout.rootFolderName(), "Corvane");
    // The root is cleaned before its last segment is taken, so "/data/lib/./x//" gives "x". The
    // bare "/" has no such segment and is returned as it is rather than as an empty name.
    EXPECT_EQ(AppStorageLayout("/data/lib/./x//").rootFolderName(), "x");
    EXPECT_EQ(AppStorageLayout("/").rootFolderName(), "/");
}

TEST(AppStorageLayoutTest, NormalizeStoragePath)
{
    // Backslashes become slashes, leading and doubled slashes go, and "." segments vanish. A ".."
    // cancels the segment before it, but one with nothing left to cancel is kept: "a/../../x"
    // gives "../x". Normalising therefore does not reject a climb; resolveStoragePath does that.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {".", ""},
        {"/", ""},
        {"\\attachments\\ab//./x.png", "attachments/ab/x.png"},
        {"//attachments/ab/", "attachments/ab"},
        {"a/../../x", "../x"},
        {"../../x", "../../x"},
        {"a/b/../c", "a/c"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(AppStorageLayout::normalizeStoragePath(QString::fromUtf8(input)), QString::fromUtf8(expected))
            << input;
    }
}

TEST(AppStorageLayoutTest, ResolveStoragePathJoinsRelativePathsToTheRoot)
{
    const QString expected = "/home/u/.local/share/Corvane/attachments/ab/x";
    EXPECT_EQ(kLayout.resolveStoragePath("attachments/./ab//x"), expected);
    EXPECT_EQ(kLayout.resolveStoragePath("\\attachments\\ab\\x"), expected);
    EXPECT_EQ(kLayout.resolveStoragePath(""), "/home/u/.local/share/Corvane");
    // Climbing back exactly to the root is allowed; the limit is leaving it.
    EXPECT_EQ(kLayout.resolveStoragePath("attachments/.."), "/home/u/.local/share/Corvane");
    // Absolute paths are only normalised here; attachment readers use the confined form.
    EXPECT_EQ(kLayout.resolveStoragePath("/etc//./passwd"), "/etc/passwd");
}

TEST(AppStorageLayoutTest, ResolveStoragePathRefusesPathsThatClimbOut)
{
    // Backslash forms count as climbs as well. The last case resolves to a sibling,
    // ".../share/Corvane2/x", whose text begins with the root path, so a plain prefix comparison
    // would let it through.
    for (const char* path : {"..", "../x", "a/../../x", "..\\..\\etc\\passwd", "attachments/../../Corvane2/x"}) {
        try {
            kLayout.resolveStoragePath(QString::fromUtf8(path));
            ADD_FAILURE() << path << " was accepted";
        } catch (const StoragePathError& error) {
            EXPECT_STREQ(error.what(), "Storage paths must stay within the app directory.");
            EXPECT_EQ(error.argumentName(), "storagePath");
            // The error carries the path as the caller gave it, not its normalised form.
            EXPECT_EQ(error.invalidValue(), QString::fromUtf8(path));
        }
    }
}

TEST(AppStorageLayoutTest, ToStoredRelativePath)
{
    EXPECT_EQ(kLayout.toStoredRelativePath("/home/u/.local/share/Corvane/attachments/ab/x"), "attachments/ab/x");
    EXPECT_EQ(kLayout.toStoredRelativePath("/home/u/.local/share/Corvane"), "");
    // A path outside the root is not refused here but comes back starting with "..", a form that
    // resolveStoragePath rejects.
    EXPECT_EQ(kLayout.toStoredRelativePath("/home/u/.local/share/Other/x"), "../Other/x");
    // A sibling whose name starts like the root is outside it.
    EXPECT_EQ(kLayout.toStoredRelativePath("/home/u/.local/share/Corvane2/x"), "../Corvane2/x");
}

TEST(AppStorageLayoutTest, BuildManagedStoragePath)
{
    // The token is lower-cased and its first two characters name the bucket folder, padded with
    // "0" when there is only one ("A" gives "a0"). A token with no usable characters becomes
    // "file", hence bucket "fi". From the file name only the last path segment counts: runs of
    // other characters turn into one "_", underscores at the ends are dropped, and an empty stem
    // becomes "file". The final extension is lower-cased and loses its illegal characters, so
    // "x.p@n g" ends in ".png".
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"AB12cd", "My Photo (1).JPG", "attachments/ab/ab12cd_My_Photo_1.jpg"},
        {"A", "x.png", "attachments/a0/a_x.png"},
        {"", "x.png", "attachments/fi/file_x.png"},
        {" !!", "x.png", "attachments/fi/file_x.png"},
        {"ab", "README", "attachments/ab/ab_README"},
        {"ab", ".env", "attachments/ab/ab_env"},
        {"ab", "archive.tar.GZ", "attachments/ab/ab_archive.tar.gz"},
        {"ab", "../../etc/passwd", "attachments/ab/ab_passwd"},
        {"ab", "dir/sub/Notes.md", "attachments/ab/ab_Notes.md"},
        {"ab", "résumé ✓.pdf", "attachments/ab/ab_r_sum.pdf"},
        {"ab", "___.txt", "attachments/ab/ab_file.txt"},
        {"ab", "x.p@n g", "attachments/ab/ab_x.png"},
        {"ab", "x.@@", "attachments/ab/ab_x."},
        {"3f0c-UUID", "a b", "attachments/3f/3f0c-uuid_a_b"},
    };
    for (const auto& [token, fileName, expected] : cases) {
        EXPECT_EQ(AppStorageLayout::buildManagedStoragePath(QString::fromUtf8(token), QString::fromUtf8(fileName)),
                  QString::fromUtf8(expected))
            << token << " / " << fileName;
    }
}

TEST(AppStorageLayoutTest, ManagedNameFitsTheNameLimitKeepingTheExtension)
{
    const QString token = QStringLiteral("0b7c3a52-7d0e-4f0c-9d8e-1a2b3c4d5e6f");
    const QString longName = QString(300, QLatin1Char('s')) + QStringLiteral(".Markdown");
    const QString stored = QFileInfo(AppStorageLayout::buildManagedStoragePath(token, longName)).fileName();
    EXPECT_EQ(stored.size(), 255);
    // The 36-character token and "_" take 37 characters and ".markdown" takes 9, which leaves 255
    // - 46 = 209 for the stem. Only the stem is cut, so the file type stays recognisable.
    EXPECT_EQ(stored, token + QLatin1Char('_') + QString(255 - 37 - 9, QLatin1Char('s')) + QStringLiteral(".markdown"));
    // A forged extension gives way as well; a short name is left as it is.
    const QString forged = AppStorageLayout::buildManagedStoragePath(token, QStringLiteral("a.") + QString(300, QLatin1Char('e')));
    EXPECT_LE(QFileInfo(forged).fileName().size(), 255);
    // The name needs 36 + 1 + 5 = 42 characters, which is below the 64 passed here, so nothing is
    // cut.
    EXPECT_EQ(AppStorageLayout::buildManagedStoragePath(token, QStringLiteral("a.txt"), 64),
              QStringLiteral("attachments/0b/") + token + QStringLiteral("_a.txt"));
}

// Attachment files must stay in the attachments folder even when the
// database (from an imported backup) names something else.
TEST(AppStorageLayoutTest, AttachmentFilePathsAreConfinedToTheAttachmentsFolder)
{
    QTemporaryDir base;
    const QString root = base.path() + "/Corvane";
    ASSERT_TRUE(QDir().mkpath(root + "/attachments/ab"));
    ASSERT_TRUE(QDir().mkpath(base.path() + "/outside"));
    QFile secret(base.path() + "/outside/secret.txt");
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.close();
    // QFile::link takes the target first. These three links have paths that look confined: one
    // leads to an outside folder, one to an outside file and one to nothing.
    ASSERT_TRUE(QFile::link(base.path() + "/outside", root + "/attachments/ab/escape"));
    ASSERT_TRUE(QFile::link(base.path() + "/outside/secret.txt", root + "/attachments/ab/secret-link"));
    ASSERT_TRUE(QFile::link(base.path() + "/nowhere", root + "/attachments/ab/dangling"));
    const AppStorageLayout layout(root);

    // x.png does not exist, so a path can be resolved before its file is written. The absolute
    // form below is accepted because it lies in the same folder.
    EXPECT_EQ(layout.resolveAttachmentFilePath("attachments/ab/x.png"), root + "/attachments/ab/x.png");
    EXPECT_EQ(layout.resolveAttachmentFilePath(root + "/attachments/ab/x.png"), root + "/attachments/ab/x.png");

    // The empty path and "attachments" name a folder instead of a file within it, and data.sqlite
    // and the thumbnail are in the root but outside attachments. The last three entries can only
    // be caught by looking at the links on disk.
    const QString refused[] = {
        "",
        "attachments",
        "data.sqlite",
        "thumbnails/x.png",
        "../outside/secret.txt",
        base.path() + "/outside/secret.txt",
        "/etc/passwd",
        "attachments/ab/escape/secret.txt",
        "attachments/ab/secret-link",
        "attachments/ab/dangling",
    };
    for (const QString& path : refused) {
        EXPECT_THROW(layout.resolveAttachmentFilePath(path), StoragePathError) << path.toStdString();
    }
}

TEST(AppStorageLayoutTest, AttachmentFolderReachedThroughALinkedRootStillCounts)
{
    QTemporaryDir base;
    ASSERT_TRUE(QDir().mkpath(base.path() + "/real/attachments"));
    ASSERT_TRUE(QFile::link(base.path() + "/real", base.path() + "/linked"));
    const AppStorageLayout layout(base.path() + "/linked");
    // The folder's real location is under "real", so comparing a resolved path with the unresolved
    // root would wrongly refuse it. The result keeps the "linked" spelling of the root.
    EXPECT_EQ(layout.resolveAttachmentFilePath("attachments/ab/x"), base.path() + "/linked/attachments/ab/x");
}

}  // namespace
}  // namespace corvane
