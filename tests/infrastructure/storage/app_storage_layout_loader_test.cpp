/*
 * Checks how the storage root is chosen and its folders are created on a real file system. A
 * configured root wins when it is not blank; otherwise the application support folder is used.
 * Loading also creates the attachments and thumbnails folders, and an error on the way surfaces as
 * FileSystemException from the awaited call.
 */
#include "infrastructure/storage/app_storage_layout_loader.h"

#include "infrastructure/storage/storage_errors.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

namespace corvane {
namespace {

using testing::await;

// Keeps just the six permission bits for group and other. An empty result means that the folder
// grants access to its owner alone.
QFileDevice::Permissions groupOrOther(const QString& path)
{
    return QFile::permissions(path)
           & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
              | QFile::ExeOther);
}

TEST(AppStorageLayoutLoaderTest, TheUsersApplicationSupportFolderIsTheDefaultRoot)
{
    // ~/.local/share/Corvane (XDG_DATA_HOME is the test's private folder).
    const QString expected = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Corvane";
    // Checked first because the call without arguments below reaches the default root only when no
    // root is configured.
    EXPECT_EQ(configuredStorageRootPath(), "") << "the shipped build configures no root";

    const AppStorageLayout layout = await(loadConfiguredAppStorageLayout());

    EXPECT_EQ(layout.appRootPath(), expected);
    EXPECT_EQ(layout.databaseFilePath(), expected + "/data.sqlite");
    EXPECT_TRUE(QFileInfo(layout.attachmentsDirectoryPath()).isDir());
    EXPECT_TRUE(QFileInfo(layout.thumbnailsDirectoryPath()).isDir());
}

TEST(AppStorageLayoutLoaderTest, CreatesPrivateFoldersWithMissingParents)
{
    QTemporaryDir base;
    // Neither "deep" nor "share" exists yet, so the loader has to create the whole chain.
    const QString support = base.path() + "/deep/share/Corvane";

    // A root of spaces counts as not configured, so the support path is used.
    const AppStorageLayout layout = await(loadConfiguredAppStorageLayout("  ", support));

    EXPECT_EQ(layout.appRootPath(), support);
    for (const QString& folder : {support, layout.attachmentsDirectoryPath(), layout.thumbnailsDirectoryPath()}) {
        EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
        // A common umask of 022 would leave new folders readable by group and other, so this holds
        // only if the loader restricts them itself.
        EXPECT_EQ(groupOrOther(folder), QFileDevice::Permissions()) << folder.toStdString();
    }
}

TEST(AppStorageLayoutLoaderTest, AConfiguredRootIsUsedWithoutTheLegacyImport)
{
    QTemporaryDir base;
    const QString support = base.path() + "/support";
    QDir().mkpath(support + "/.corvane_legacy_import/library");
    // Placed under the support folder so that an import, if it ran, would have a library to find.
    QFile handOff(support + "/.corvane_legacy_import/library/data.sqlite");
    ASSERT_TRUE(handOff.open(QIODevice::WriteOnly));
    handOff.close();

    // The configured root is trimmed and cleaned: " <base>/lib/./x " becomes "<base>/lib/x".
    const AppStorageLayout layout = await(loadConfiguredAppStorageLayout(" " + base.path() + "/lib/./x ", support));

    EXPECT_EQ(layout.appRootPath(), base.path() + "/lib/x");
    EXPECT_TRUE(QFileInfo(base.path() + "/lib/x/attachments").isDir());
    EXPECT_TRUE(QFileInfo(base.path() + "/lib/x/thumbnails").isDir());
    EXPECT_TRUE(QFileInfo::exists(handOff.fileName())) << "no legacy import runs for a configured root";
}

TEST(AppStorageLayoutLoaderTest, AFolderThatCannotBeCreatedFailsTheLoad)
{
    QTemporaryDir base;
    // A regular file takes the name of the root, so no directory can be created there.
    QFile blocker(base.path() + "/Corvane");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
    blocker.close();
    EXPECT_THROW(await(loadInternalAppStorageLayout(base.path() + "/Corvane")), FileSystemException);

    // Here the root itself is usable and the obstacle sits one level down, which shows that a
    // failing subfolder also fails the load.
    QDir().mkpath(base.path() + "/root");
    QFile attachments(base.path() + "/root/attachments");
    ASSERT_TRUE(attachments.open(QIODevice::WriteOnly));
    attachments.close();
    EXPECT_THROW(await(loadConfiguredAppStorageLayout(base.path() + "/root", {})), FileSystemException);
}

}  // namespace
}  // namespace corvane
