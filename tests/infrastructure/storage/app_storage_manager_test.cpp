/*
 * Checks that AppStorageManager passes a folder request to its chooser and reports the outcome: a
 * path, nothing on cancel, or AppStorageException when no chooser can be shown. The Qt Quick
 * chooser is driven without a user by finding its dialog under the window and invoking accept or
 * reject. Since a pick is a coroutine, the tests pump events until its result arrives.
 */
#include "infrastructure/storage/app_storage_manager.h"

#include "infrastructure/storage/quick_folder_chooser.h"
#include "infrastructure/storage/storage_errors.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickWindow>

namespace corvane {
namespace {

using testing::await;
using testing::processEventsUntil;

TEST(AppStorageManagerTest, WithoutAChooserSelectionIsNotAvailable)
{
    try {
        await(AppStorageManager(FolderChooser{}).pickRootDirectory("Save backup here"));
        ADD_FAILURE() << "no error";
    } catch (const AppStorageException& error) {
        EXPECT_EQ(error.message(), "Directory selection is not available on this platform.");
    }
    // A window that is gone leaves nothing to show the chooser on.
    QQmlEngine engine;
    // Held by pointer so that it can be destroyed after the chooser was made but before the pick.
    auto window = std::make_unique<QQuickWindow>();
    AppStorageManager manager(makeQuickFolderChooser(&engine, window.get()));
    window.reset();
    EXPECT_THROW(await(manager.pickRootDirectory("Save backup here")), AppStorageException);
}

class QuickFolderChooserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(900, 700);
        window.show();
    }

    // Starts a pick and returns the dialog it opened.
    QObject* startPick(std::optional<std::optional<QString>>& result, const std::optional<QString>& initial)
    {
        // Takes everything as parameters, because a coroutine copies those into its frame.
        // Captures would live in this local lambda, which is gone once startPick returns with the
        // pick still suspended.
        auto pick = [](AppStorageManager manager, std::optional<QString> initial,
                       std::optional<std::optional<QString>>* result) -> QCoro::Task<> {
            *result = co_await manager.pickRootDirectory("Save backup here", initial);
        };
        // The task starts at once and goes on after the returned handle is dropped. It writes
        // through the pointer later, so the caller's result must outlive the pick.
        pick(manager, initial, &result);
        QObject* dialog = nullptr;
        processEventsUntil([&] {
            dialog = window.findChild<QObject*>("corvaneFolderChooser");
            return dialog != nullptr;
        });
        return dialog;
    }

    QQmlEngine engine;
    QQuickWindow window;
    // Declared after engine and window, whose addresses it receives, so it is built after them and
    // destroyed before them.
    AppStorageManager manager{makeQuickFolderChooser(&engine, &window)};
    QTemporaryDir folder;
};

TEST_F(QuickFolderChooserTest, GivesTheChosenFolder)
{
    // The outer optional tells whether the pick has finished, the inner one whether a folder was
    // chosen.
    std::optional<std::optional<QString>> result;
    QObject* dialog = startPick(result, folder.path());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->property("acceptLabel").toString(), "Save backup here");
    EXPECT_EQ(dialog->property("currentFolder").toUrl(), QUrl::fromLocalFile(folder.path()));
    EXPECT_FALSE(result.has_value()) << "waits for the user";

    // Set before accept, which reports the folder selected at that moment. The dialog works with a
    // URL, but the result is expected as a plain local path.
    dialog->setProperty("selectedFolder", QUrl::fromLocalFile(folder.path()));
    QMetaObject::invokeMethod(dialog, "accept");

    ASSERT_TRUE(processEventsUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, folder.path());
    // Waits instead of checking once, as the dialog may be removed only in a later event loop
    // pass.
    EXPECT_TRUE(processEventsUntil([&] { return window.findChild<QObject*>("corvaneFolderChooser") == nullptr; }));
}

TEST_F(QuickFolderChooserTest, CancellingGivesNothing)
{
    std::optional<std::optional<QString>> result;
    QObject* dialog = startPick(result, std::nullopt);
    ASSERT_NE(dialog, nullptr);
    QMetaObject::invokeMethod(dialog, "reject");
    ASSERT_TRUE(processEventsUntil([&] { return result.has_value(); }));
    // Finished without a folder: the outer optional is set and the inner one is empty.
    EXPECT_EQ(*result, std::nullopt);
}

}  // namespace
}  // namespace corvane
