// The host's window with the real application library started inside it, as
// the program runs it: geometry kept, services registered in order, both
// channels answering through the codec on the messenger the library holds.
#include "app/app_entry.h"
#include "core/utils/method_codec.h"
#include "host/main_platform_window.h"
#include "host/security_scoped_access.h"

#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <QtCore/QLibrary>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtQuick/QQuickItem>
#include <QtCore/QTimer>

using namespace corvane;

namespace {

// Checks the host window from outside, once with the application library running in it and once
// with the bare window in its event loop. The first test loads the library, passes its entry
// function to the window, and then sends calls over the window's messenger as encoded bytes, so
// the codec, messenger and handlers are all exercised. The helper returns nothing if no reply
// arrives before the send returns or if the reply cannot be decoded. The second test only shows
// the window and closes it.
std::optional<MethodReply> sendCall(host::HostMessenger& messenger, const QString& channel,
                                    const QString& method, const QVariant& arguments)
{
    std::optional<QByteArray> answer;
    // The encoded call is used without a check, so the arguments must be values the codec can
    // carry.
    messenger.send(channel, *method_codec::encodeMethodCall({method, arguments}),
                   [&answer](const QByteArray& reply) { answer = reply; });
    if (!answer) {
        return std::nullopt;
    }
    return method_codec::decodeReply(*answer);
}

}  // namespace

TEST(MainPlatformWindow, StartsTheLibraryAndServesBothChannels)
{
    QLibrary library(QStringLiteral(CORVANE_TEST_BIN_DIR "/libcorvane_app.so"));
    ASSERT_TRUE(library.load()) << qPrintable(library.errorString());
    auto entry = reinterpret_cast<CorvaneAppEntry>(library.resolve(kAppEntrySymbol));
    // A symbol that is not found resolves to null, so this stops the test before the window would
    // call it.
    ASSERT_NE(entry, nullptr);

    host::MainPlatformWindow window;
    window.view().setGeometry(QRect(40, 30, 1000, 700));
    // The geometry is read back before the start, so the later comparison is with what the window
    // really had. A QQuickView can resize itself to its root item, and loading the content must
    // not do that here.
    const QRect frame = window.view().geometry();
    ASSERT_EQ(window.awake(entry), 0);
    EXPECT_EQ(window.view().geometry(), frame);
    EXPECT_EQ(window.view().title(), QStringLiteral("Corvane"));
    ASSERT_NE(window.view().rootObject(), nullptr);
    EXPECT_EQ(window.view().rootObject()->objectName(), QStringLiteral("CorvaneApp"));

    QStringList keys;
    for (const auto& service : window.services().services()) {
        keys.append(service.key);
    }
    // List equality includes order, so a missing, additional or swapped service fails.
    EXPECT_EQ(keys, (QStringList{"software_update", "desktop_drop", "file_selector", "secure_storage",
                                 "image_picker", "open_file", "shared_preferences", "url_launcher"}));

    // Both channels are open with their handlers on the messenger the
    // library was handed.
    QGuiApplication::clipboard()->setText(QStringLiteral("old"));
    // With no paths and no target the bundle is plain text, which replaces "old" and can be read
    // back directly.
    const auto copied = sendCall(window.messenger(), host::kClipboardBundleChannel,
                                 QStringLiteral("copyPromptBundle"),
                                 QVariantMap{{QStringLiteral("text"), QStringLiteral("pasted")}});
    ASSERT_TRUE(copied.has_value());
    EXPECT_EQ(copied->kind, MethodReply::Kind::Success);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("pasted"));
    // Null arguments show that an error code also survives the trip through the codec.
    const auto refused = sendCall(window.messenger(), host::kClipboardBundleChannel,
                                  QStringLiteral("copyPromptBundle"), QVariant());
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->error.code, QStringLiteral("invalid_arguments"));
    const auto stopped = sendCall(window.messenger(), host::kSecurityScopedAccessChannel,
                                  QStringLiteral("stopAccessing"), QVariantMap());
    ASSERT_TRUE(stopped.has_value());
    EXPECT_EQ(stopped->kind, MethodReply::Kind::Success);
    // An unknown method still gets a reply, one that decodes to NotImplemented. That differs from
    // an empty result, which would mean no usable reply at all.
    const auto unknown = sendCall(window.messenger(), host::kSecurityScopedAccessChannel,
                                  QStringLiteral("bookmarkEverything"), QVariantMap());
    ASSERT_TRUE(unknown.has_value());
    EXPECT_EQ(unknown->kind, MethodReply::Kind::NotImplemented);

}

TEST(MainPlatformWindow, ClosingTheWindowEndsTheProgram)
{
    host::MainPlatformWindow window;
    // Qt ends the loop when the last visible window closes, so the window has to be shown first.
    window.view().show();
    // The program's own loop: closing the window must end it by itself; the
    // guard only keeps a broken build from hanging the test run.
    QTimer::singleShot(0, &window.view(), [&window] { window.view().close(); });
    QTimer guard;
    guard.setSingleShot(true);
    // Exit code 7 sets a timeout apart from the 0 that a normal close returns.
    QObject::connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(7); });
    guard.start(60000);
    EXPECT_EQ(QGuiApplication::exec(), 0);
}
