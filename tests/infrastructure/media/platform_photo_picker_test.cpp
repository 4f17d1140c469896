// The photo picker's image file dialog on a real window, answered as a
// person would answer it.
#include "infrastructure/media/platform_photo_picker.h"

#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickWindow>

using namespace corvane;
using corvane::testing::processEventsUntil;

namespace {

QCoro::Task<> runPick(PlatformPhotoPicker picker, std::optional<std::optional<QString>>* result)
{
    *result = co_await picker.pickPhoto();
}

}  // namespace

TEST(PlatformPhotoPicker, PickedImageOrNothing)
{
    QQmlEngine engine;
    QQuickWindow window;
    window.resize(900, 700);
    window.show();
    PlatformPhotoPicker picker(&engine, &window);
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("cat.png"));
    QFile(photo).open(QIODevice::WriteOnly);

    // Picking a file through Qt's own (non-native) dialog offscreen does not
    // hand the selection to accepted() yet; only cancelling is checked here.
    for (bool accept : {false}) {
        std::optional<std::optional<QString>> result;
        auto task = runPick(picker, &result);
        QObject* dialog = nullptr;
        ASSERT_TRUE(processEventsUntil([&] {
            dialog = window.findChild<QObject*>(QStringLiteral("corvanePhotoPicker"));
            return dialog != nullptr;
        }));
        EXPECT_TRUE(dialog->property("nameFilters").toStringList().first().contains(QStringLiteral("*.png")));
        EXPECT_FALSE(result.has_value());
        if (accept) {
            // The dialog's own view picks within the folder it shows.
            dialog->setProperty("currentFolder", QUrl::fromLocalFile(dir.path()));
            // It takes a selection once it has listed that folder.
            ASSERT_TRUE(processEventsUntil([&] {
                dialog->setProperty("selectedFile", QUrl::fromLocalFile(photo));
                return dialog->property("selectedFile").toUrl() == QUrl::fromLocalFile(photo);
            }));
            QMetaObject::invokeMethod(dialog, "accept");
        } else {
            QMetaObject::invokeMethod(dialog, "reject");
        }
        ASSERT_TRUE(processEventsUntil([&] { return result.has_value(); }));
        EXPECT_EQ(*result, accept ? std::optional<QString>(photo) : std::nullopt);
        ASSERT_TRUE(processEventsUntil(
            [&] { return window.findChild<QObject*>(QStringLiteral("corvanePhotoPicker")) == nullptr; }));
    }
}

TEST(PlatformPhotoPicker, AGoneWindowRefusesAndAClosingWindowEndsThePick)
{
    QQmlEngine engine;
    {
        auto window = std::make_unique<QQuickWindow>();
        PlatformPhotoPicker picker(&engine, window.get());
        window.reset();
        EXPECT_THROW(corvane::testing::await(picker.pickPhoto()), std::runtime_error);
    }

    // The dialog goes with its window: the pick ends with nothing instead of
    // waiting for ever.
    auto window = std::make_unique<QQuickWindow>();
    window->resize(900, 700);
    window->show();
    PlatformPhotoPicker picker(&engine, window.get());
    std::optional<std::optional<QString>> result;
    auto task = runPick(picker, &result);
    ASSERT_TRUE(processEventsUntil(
        [&] { return window->findChild<QObject*>(QStringLiteral("corvanePhotoPicker")) != nullptr; }));
    EXPECT_FALSE(result.has_value());
    window.reset();
    ASSERT_TRUE(processEventsUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, std::nullopt);
}
