// The pickers open where a person expects (the last folder used, else the
// folder asked for, else home; never the working folder), say what they
// choose, and accept the folder shown even when it is empty.
#include "infrastructure/pickers/quick_picker.h"
#include "infrastructure/storage/app_storage_manager.h"
#include "infrastructure/storage/quick_folder_chooser.h"

#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtQml/QQmlEngine>
#include <QtGui/QColor>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

using namespace corvane;
using corvane::testing::processEventsUntil;

namespace {

QObject* waitForDialog(QQuickWindow& window)
{
    QObject* dialog = nullptr;
    processEventsUntil([&] {
        dialog = window.findChild<QObject*>(QStringLiteral("corvaneFolderChooser"));
        return dialog != nullptr;
    });
    return dialog;
}

QCoro::Task<> pickInto(AppStorageManager manager, std::optional<QString> initial,
                       std::optional<std::optional<QString>>* result)
{
    *result = co_await manager.pickRootDirectory(QStringLiteral("Save backup here"), initial);
}

}  // namespace

TEST(QuickPicker, StartsInTheLastFolderUsedElseTheOneAskedForElseHome)
{
    QTemporaryDir asked;
    QTemporaryDir empty;
    EXPECT_EQ(quickPickerStartFolder(std::nullopt), QDir::homePath());
    EXPECT_EQ(quickPickerStartFolder(QStringLiteral("/no/such/folder")), QDir::homePath());
    EXPECT_EQ(quickPickerStartFolder(QStringLiteral("   ")), QDir::homePath());
    EXPECT_EQ(quickPickerStartFolder(asked.path()), asked.path());

    // The shown, empty folder is accepted as it is.
    QQmlEngine engine;
    QQuickWindow window;
    window.resize(900, 700);
    window.show();
    AppStorageManager manager(makeQuickFolderChooser(&engine, &window));
    std::optional<std::optional<QString>> result;
    pickInto(manager, empty.path(), &result);
    QObject* dialog = waitForDialog(window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->property("title").toString(), QStringLiteral("Choose a folder: Save backup here"));
    EXPECT_EQ(dialog->property("currentFolder").toUrl(), QUrl::fromLocalFile(empty.path()));
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_TRUE(processEventsUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, empty.path());

    // The next picker opens where the last answer was, over the folder asked for.
    EXPECT_EQ(quickPickerStartFolder(asked.path()), empty.path());
    ASSERT_TRUE(processEventsUntil(
        [&] { return window.findChild<QObject*>(QStringLiteral("corvaneFolderChooser")) == nullptr; }));
    result.reset();
    pickInto(manager, asked.path(), &result);
    dialog = waitForDialog(window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->property("currentFolder").toUrl(), QUrl::fromLocalFile(empty.path()));
    QMetaObject::invokeMethod(dialog, "reject");
    ASSERT_TRUE(processEventsUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, std::nullopt);
}

namespace {

QQuickItem* findInherits(QQuickItem* item, const char* className)
{
    if (item == nullptr || item->inherits(className)) {
        return item;
    }
    const auto children = item->childItems();
    for (QQuickItem* child : children) {
        if (QQuickItem* found = findInherits(child, className)) {
            return found;
        }
    }
    return nullptr;
}

}  // namespace

TEST(QuickPicker, TheFolderPathBarTakesTheDarkPaletteOfTheWindow)
{
    QTemporaryDir folder;
    QQmlEngine engine;
    QQuickWindow window;
    // A dark palette, as the theme sets it; the dialog's header uses "light".
    auto* palette = window.property("palette").value<QObject*>();
    ASSERT_NE(palette, nullptr);
    palette->setProperty("window", QColor(0x1c, 0x1b, 0x1f));
    palette->setProperty("light", QColor(0x2b, 0x29, 0x30));
    palette->setProperty("windowText", QColor(0xe6, 0xe1, 0xe5));
    window.resize(900, 700);
    window.show();
    AppStorageManager manager(makeQuickFolderChooser(&engine, &window));
    std::optional<std::optional<QString>> result;
    pickInto(manager, folder.path(), &result);
    QObject* dialog = waitForDialog(window);
    ASSERT_NE(dialog, nullptr);

    QQuickItem* bar = findInherits(window.contentItem(), "QQuickFolderBreadcrumbBar");
    ASSERT_NE(bar, nullptr);
    auto* background = bar->property("background").value<QQuickItem*>();
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->property("color").value<QColor>(), QColor(0x2b, 0x29, 0x30));
    QMetaObject::invokeMethod(dialog, "reject");
    ASSERT_TRUE(processEventsUntil([&] { return result.has_value(); }));
}
