/*
 * Opens the chooser from makeQuickFileChooser on a shown window and drives its dialog from outside
 * by object name, properties and an invoked reject. A pick runs as a coroutine that stays
 * suspended while the test inspects the dialog, then stores its answer in an optional owned by the
 * test. A second suite destroys the window first and expects the call to throw.
 */
#include "infrastructure/backup/quick_file_chooser.h"

#include "core/utils/id_generator.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickWindow>

namespace corvane {
namespace {

using testing::processEventsUntil;

class QuickFileChooserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(900, 700);
        window.show();
    }

    // Starts a pick and returns the dialog it opened.
    QObject* startPick(std::optional<std::optional<QString>>& result, FileTypeGroup types,
                       std::optional<QString> initial)
    {
        // The lambda captures nothing on purpose: parameters are copied into the coroutine frame,
        // while captures would die with the lambda when startPick returns. result must outlive the
        // pick.
        auto pick = [](FileChooser chooser, FileTypeGroup types, std::optional<QString> initial,
                       std::optional<std::optional<QString>>* result) -> QCoro::Task<> {
            *result = co_await chooser(std::move(types), std::move(initial), QStringLiteral("Choose backup"));
        };
        pick(chooser, std::move(types), std::move(initial), &result);
        QObject* dialog = nullptr;
        // On a timeout dialog stays null, so callers assert on it before use.
        processEventsUntil([&] {
            dialog = window.findChild<QObject*>("corvaneFileChooser");
            return dialog != nullptr;
        });
        return dialog;
    }

    // engine and window come before chooser, which is built from their addresses and is destroyed
    // before them.
    QQmlEngine engine;
    QQuickWindow window;
    FileChooser chooser = makeQuickFileChooser(&engine, &window);
    QTemporaryDir folder;
};

TEST_F(QuickFileChooserTest, OpensWithTheLabelFilterAndFolderAndCancellingGivesNothing)
{
    FileTypeGroup zips;
    zips.label = QStringLiteral("ZIP archives");
    zips.extensions = {QStringLiteral("zip")};
    // Outer empty means still waiting; inner empty means the user cancelled.
    std::optional<std::optional<QString>> result;
    QObject* dialog = startPick(result, zips, folder.path());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->property("acceptLabel").toString(), "Choose backup");
    EXPECT_EQ(dialog->property("nameFilters").toStringList(), QStringList{"ZIP archives (*.zip)"});
    EXPECT_EQ(dialog->property("currentFolder").toUrl(), QUrl::fromLocalFile(folder.path()));
    EXPECT_FALSE(result.has_value()) << "waits for the user";

    QMetaObject::invokeMethod(dialog, "reject");
    ASSERT_TRUE(processEventsUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, std::nullopt);
    EXPECT_TRUE(processEventsUntil([&] { return window.findChild<QObject*>("corvaneFileChooser") == nullptr; }));
}

TEST(QuickFileChooserWithoutWindowTest, AGoneWindowCannotShowTheChooser)
{
    QQmlEngine engine;
    auto window = std::make_unique<QQuickWindow>();
    FileChooser chooser = makeQuickFileChooser(&engine, window.get());
    window.reset();
    EXPECT_THROW(testing::await(chooser(FileTypeGroup{}, std::nullopt, QString())), UnsupportedOperationError);
}

}  // namespace
}  // namespace corvane
