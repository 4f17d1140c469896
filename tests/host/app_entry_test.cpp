// Loads the real application library the way the host does and checks that
// its one exported entry runs the start-up: the root view in a window titled
// "Corvane", which goes on to show the library (a new one, in the test's home).
// This program links nothing that registers the application's QML types: the
// library registers them itself, and a second registration in one process
// would abort it.
#include "app/app_entry.h"

#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <QtCore/QLibrary>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>

namespace {

CorvaneAppEntry loadEntry(QLibrary& library)
{
    if (!library.load()) {
        ADD_FAILURE() << qPrintable(library.errorString());
        return nullptr;
    }
    return reinterpret_cast<CorvaneAppEntry>(library.resolve(corvane::kAppEntrySymbol));
}

}  // namespace

TEST(AppEntry, LibraryExportsEntryThatShowsRootView)
{
    QLibrary library(QStringLiteral(CORVANE_TEST_BIN_DIR "/libcorvane_app.so"));
    auto entry = loadEntry(library);
    ASSERT_NE(entry, nullptr);
    // Only the entry leaves the library; internals stay hidden.
    EXPECT_EQ(library.resolve("_ZN7corvane8startAppEPNS_11HostContextE"), nullptr);

    QQuickView view;
    corvane::HostContext context;
    context.engine = view.engine();
    context.view = &view;
    ASSERT_EQ(entry(&context), 0);
    EXPECT_EQ(view.title(), QStringLiteral("Corvane"));
    ASSERT_NE(view.rootObject(), nullptr);
    EXPECT_EQ(view.rootObject()->objectName(), QStringLiteral("CorvaneApp"));
    EXPECT_TRUE(corvane::testing::processEventsUntil([&] {
        return view.rootObject()->findChild<QQuickItem*>(QStringLiteral("workspaceScreen")) != nullptr;
    }));
}

TEST(AppEntry, RefusesMismatchedHost)
{
    QLibrary library(QStringLiteral(CORVANE_TEST_BIN_DIR "/libcorvane_app.so"));
    auto entry = loadEntry(library);
    ASSERT_NE(entry, nullptr);
    corvane::HostContext context;
    context.abiVersion = corvane::kHostAbiVersion + 1;
    EXPECT_NE(entry(&context), 0);
    EXPECT_NE(entry(nullptr), 0);
}
