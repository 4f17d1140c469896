// The document's home in the preferences file and the controller's rules:
// an update wins over a slower restore, equal updates write nothing, flush
// writes at once.
#include "presentation/screens/workspace/workspace_view_state_store.h"

#include "infrastructure/preferences/preferences_store.h"
#include "support/fake_time.h"
#include "support/test_helpers.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace corvane {
namespace {

using testing::await;

// Checks how a workspace view bundle gets into and out of the preferences file, first through the
// store alone and then through the debouncing controller on top of it. Most tests write through
// the shared store and then compare with what readFromDisk() gets from a second PreferencesStore
// on the same path. Time moves just when a test advances the fake timers, so a debounced save can
// be caught one millisecond before it is due. Results of asynchronous calls are taken with
// await().
class WorkspaceViewStateStoreTest : public ::testing::Test {
protected:
    QString preferencesPath() const { return dir.filePath(QStringLiteral("preferences.json")); }
    // What a fresh start would read from the file.
    WorkspaceViewStateBundle readFromDisk()
    {
        // A second PreferencesStore on the same path has to load the file, so values held in
        // memory by the fixture's own store cannot satisfy a check.
        PreferencesStore reopened(preferencesPath());
        SharedPreferencesWorkspaceViewPreferencesStore fresh(reopened);
        return await(fresh.read());
    }
    static WorkspaceViewStateBundle bundleFor(const QString& projectId)
    {
        WorkspaceViewStateBundle bundle;
        bundle.selectedProjectId = projectId;
        WorkspaceProjectViewState state;
        // The query is built from the id, for example "p1 query", so a comparison also notices a
        // bundle whose project state belongs to another project.
        state.search.query = projectId + QStringLiteral(" query");
        return bundle.withProjectState(projectId, state);
    }

    // Declaration order matters: preferences calls preferencesPath(), which needs dir, store
    // refers to preferences, and timers refers to clock. Members are destroyed in reverse, so each
    // outlives its users.
    QTemporaryDir dir;
    PreferencesStore preferences{preferencesPath()};
    SharedPreferencesWorkspaceViewPreferencesStore store{preferences};
    testing::ManualClock clock;
    testing::FakeTimerFactory timers{clock};
};

TEST_F(WorkspaceViewStateStoreTest, StorageKeyForNamespace)
{
    EXPECT_EQ(store.storageKey(), QStringLiteral("workspace.viewState.default"));
    EXPECT_EQ(SharedPreferencesWorkspaceViewPreferencesStore::storageKeyForNamespace(QStringLiteral("  ")),
              QStringLiteral("workspace.viewState.default"));
    // URL-safe alphabet ("Pz8+" and "Pz8/" in the standard one), padding kept.
    EXPECT_EQ(SharedPreferencesWorkspaceViewPreferencesStore::storageKeyForNamespace(QStringLiteral("?\?>")),
              QStringLiteral("workspace.viewState.Pz8-"));
    // Three 0x3F bytes end in six one bits, digit 63, which is "_" here and "/" in the standard
    // alphabet.
    EXPECT_EQ(SharedPreferencesWorkspaceViewPreferencesStore::storageKeyForNamespace(QStringLiteral("???")),
              QStringLiteral("workspace.viewState.Pz8_"));
    // The name is encoded as UTF-8: é is the two bytes C3 A9, which give three digits and one
    // padding sign.
    EXPECT_EQ(SharedPreferencesWorkspaceViewPreferencesStore::storageKeyForNamespace(QStringLiteral("\u00e9")),
              QStringLiteral("workspace.viewState.w6k="));
}

TEST_F(WorkspaceViewStateStoreTest, UnusableStoredTextReadsEmptyAndIsLeftAlone)
{
    const QString key = store.storageKey();
    for (const QString& text : {QString(), QStringLiteral("{not json"), QStringLiteral("[1,2]"),
                                QStringLiteral("\"text\""), QStringLiteral("null")}) {
        preferences.setString(key, text);
        EXPECT_EQ(await(store.read()), WorkspaceViewStateBundle{}) << text.toStdString();
        EXPECT_EQ(preferences.getString(key), text);
    }
    // A value of another type under the key also reads as an empty bundle, and the write below can
    // still replace it.
    preferences.setBool(key, true);
    EXPECT_EQ(await(store.read()), WorkspaceViewStateBundle{});

    await(store.write(bundleFor(QStringLiteral("p1"))));
    EXPECT_EQ(readFromDisk(), bundleFor(QStringLiteral("p1")));
}

TEST_F(WorkspaceViewStateStoreTest, UpdateDebouncesFlushWritesAtOnceDisposeDropsThePendingSave)
{
    WorkspaceViewStateController controller(store, timers);
    // A new controller starts from an empty bundle, so this update changes nothing and schedules
    // no save.
    EXPECT_FALSE(controller.update(WorkspaceViewStateBundle{}));
    EXPECT_FALSE(controller.hasPendingSave());

    EXPECT_TRUE(controller.update(bundleFor(QStringLiteral("p1"))));
    EXPECT_TRUE(controller.update(bundleFor(QStringLiteral("p2"))));
    // Both updates share one save: nothing is stored a millisecond early, and then only the later
    // bundle, p2, arrives.
    timers.advance(WorkspaceViewStateController::saveDebounceMs - 1);
    EXPECT_FALSE(preferences.contains(store.storageKey()));
    timers.advance(1);
    // The file is written off the UI thread, after the event.
    EXPECT_TRUE(testing::processEventsUntil([&] { return readFromDisk() == bundleFor(QStringLiteral("p2")); }));

    controller.update(bundleFor(QStringLiteral("p3")));
    await(controller.flush());
    EXPECT_FALSE(controller.hasPendingSave());
    EXPECT_EQ(readFromDisk(), bundleFor(QStringLiteral("p3")));

    controller.update(bundleFor(QStringLiteral("p4")));
    // The disk keeps p3 because dispose() drops p4 instead of writing it. A caller that wants the
    // last change kept must flush first.
    controller.dispose();
    timers.advance(1000);
    QCoreApplication::processEvents();
    EXPECT_EQ(readFromDisk(), bundleFor(QStringLiteral("p3")));
}

TEST_F(WorkspaceViewStateStoreTest, RestoreTakesTheStoredBundleUnlessAnUpdateCameFirst)
{
    await(store.write(bundleFor(QStringLiteral("stored"))));

    WorkspaceViewStateController first(store, timers);
    EXPECT_TRUE(await(first.restore()));
    EXPECT_EQ(first.current(), bundleFor(QStringLiteral("stored")));
    // Only the call that took the stored bundle in reports true; repeating it reports false.
    EXPECT_FALSE(await(first.restore()));

    WorkspaceViewStateController second(store, timers);
    second.update(bundleFor(QStringLiteral("local")));
    EXPECT_FALSE(await(second.restore()));
    EXPECT_EQ(second.current(), bundleFor(QStringLiteral("local")));
}

TEST_F(WorkspaceViewStateStoreTest, AFailedWriteIsReported)
{
    // A folder in place of the file's parent cannot be written, even by root.
    QFile blocker(dir.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // blocked is now an empty regular file, so no directory can exist at that path to hold
    // preferences.json. Building the store must not throw, as it happens outside EXPECT_THROW; the
    // error has to come from the awaited write.
    PreferencesStore unwritable(dir.filePath(QStringLiteral("blocked/preferences.json")));
    SharedPreferencesWorkspaceViewPreferencesStore failing(unwritable);
    EXPECT_THROW(await(failing.write(bundleFor(QStringLiteral("p1")))), std::runtime_error);
}

}  // namespace
}  // namespace corvane
