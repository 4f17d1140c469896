// The shell over real library folders: a new library opens, an unreadable
// one is shown as an error and left as it was, a reload replaces every
// library-bound service.
#include "app/app_scope.h"
#include "app/corvane_app_shell.h"
#include "app/storage_scope.h"
#include "app/workspace_scope.h"
#include "infrastructure/database/app_database_connection_native.h"
#include "infrastructure/repositories/project_repository.h"
#include "infrastructure/storage/app_storage_layout_loader.h"
#include "support/cloud_peer/cloud_peer.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>

#include <stdexcept>

using namespace corvane;

namespace {

class ShellTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    AppScope app{dir.filePath(u"preferences.json"_qs)};

    QString root() const { return dir.filePath(u"library"_qs); }

    std::unique_ptr<CorvaneAppShell> makeShell()
    {
        const QString configured = root();
        const QString support = dir.filePath(u"support"_qs);
        return std::make_unique<CorvaneAppShell>(
            app, [configured, support] { return loadConfiguredAppStorageLayout(configured, support); });
    }

    static bool reaches(CorvaneAppShell& shell, const QString& page)
    {
        return corvane::testing::processEventsUntil([&] { return shell.page() == page; });
    }
};

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(12345);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

}  // namespace

TEST_F(ShellTest, NewLibraryShowsLoadingThenTheWorkspace)
{
    auto shell = makeShell();
    EXPECT_EQ(shell->page(), u"loading"_qs);
    shell->start();
    ASSERT_TRUE(reaches(*shell, u"workspace"_qs)) << qPrintable(shell->errorText());
    ASSERT_NE(shell->workspaceScope(), nullptr);
    EXPECT_EQ(shell->workspaceScope()->libraryPath(), root());
    EXPECT_EQ(shell->storageScope()->key(), root() + u"#0"_qs);
    EXPECT_TRUE(QFile::exists(root() + u"/data.sqlite"_qs));
    EXPECT_TRUE(shell->errorText().isEmpty());
    // Opening the library freed what loading it took: a trim follows.
    EXPECT_TRUE(shell->heapTrim().isPending());
}

// Start-up never waits on the network: with a cloud configured, the workspace
// comes up before (and without) any request reaching the service.
TEST_F(ShellTest, ConfiguredCloudIsNotAskedOnTheWayToTheWorkspace)
{
    corvane::testing::CloudPeer peer;
    peer.start();
    auto shell = makeShell();
    shell->setEndpointSettings(peer.endpointSettings());
    shell->start();
    ASSERT_TRUE(reaches(*shell, u"workspace"_qs)) << qPrintable(shell->errorText());
    EXPECT_EQ(shell->storageScope()->endpointSettings().syncPushUrl, peer.endpointSettings().syncPushUrl);
    EXPECT_TRUE(peer.requests().isEmpty());
}

TEST_F(ShellTest, UnreadableDatabaseShowsTheErrorAndStaysByteIdentical)
{
    ASSERT_TRUE(QDir().mkpath(root()));
    const QByteArray garbage = randomBytes(8192);
    {
        QFile file(root() + u"/data.sqlite"_qs);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    auto shell = makeShell();
    shell->start();
    ASSERT_TRUE(reaches(*shell, u"error"_qs));
    EXPECT_EQ(shell->errorText(), QString::fromLatin1(kLegacyNotOpenableMessage));
    EXPECT_EQ(shell->workspaceScope(), nullptr);
    shell.reset();  // closes what the storage scope opened

    QFile file(root() + u"/data.sqlite"_qs);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), garbage);
    // No companion files and no conversion leftovers beside it.
    EXPECT_EQ(QDir(root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{u"attachments"_qs, u"data.sqlite"_qs, u"thumbnails"_qs}));
}

TEST_F(ShellTest, LayoutFailureIsFinalAndShowsItsText)
{
    int loads = 0;
    CorvaneAppShell shell(app, [&loads]() -> QCoro::Task<AppStorageLayout> {
        ++loads;
        throw std::runtime_error("Could not create the folder /nowhere: Permission denied");
        co_return AppStorageLayout(QString());
    });
    shell.start();
    shell.start();
    ASSERT_TRUE(reaches(shell, u"error"_qs));
    EXPECT_EQ(shell.errorText(), u"Could not create the folder /nowhere: Permission denied"_qs);
    EXPECT_EQ(shell.storageScope(), nullptr);
    shell.reloadLocalData();  // raises the generations, but there is no layout to rebuild on
    EXPECT_EQ(shell.page(), u"error"_qs);
    EXPECT_EQ(loads, 1);
}

TEST_F(ShellTest, ReloadsReplaceEveryLibraryServiceOnTheSameFolder)
{
    auto shell = makeShell();
    shell->start();
    ASSERT_TRUE(reaches(*shell, u"workspace"_qs));
    const QString projectId = corvane::testing::await(shell->workspaceScope()->projectRepository().createProject(u"Kept"_qs));
    QPointer<StorageScope> firstStorage = shell->storageScope();
    QPointer<WorkspaceScope> firstWorkspace = shell->workspaceScope();

    std::function<void()> reload = shell->reloadCallback();
    reload();
    reload();
    EXPECT_EQ(shell->storageScopeGeneration(), 2);
    EXPECT_EQ(shell->postImportResetGeneration(), 2);
    EXPECT_TRUE(firstStorage.isNull());
    EXPECT_TRUE(firstWorkspace.isNull());
    EXPECT_EQ(shell->storageScope()->key(), root() + u"#2"_qs);
    ASSERT_TRUE(reaches(*shell, u"workspace"_qs));
    // The new connection reads what the old one wrote.
    const auto project = corvane::testing::await(shell->workspaceScope()->projectRepository().getById(projectId));
    ASSERT_TRUE(project.has_value());
    EXPECT_EQ(project->name, u"Kept"_qs);

    shell.reset();
    reload();  // the shell is gone: nothing happens
}

TEST_F(ShellTest, ReloadWhileTheLibraryIsStillOpeningSettlesOnTheNewScope)
{
    auto shell = makeShell();
    shell->start();
    ASSERT_TRUE(corvane::testing::processEventsUntil([&] { return shell->storageScope() != nullptr; }));
    // The first scope's restores are still in flight when it goes.
    shell->reloadLocalData();
    ASSERT_TRUE(reaches(*shell, u"workspace"_qs)) << qPrintable(shell->errorText());
    EXPECT_EQ(shell->storageScope()->key(), root() + u"#1"_qs);
    EXPECT_EQ(shell->workspaceScope()->libraryPath(), root());
}
