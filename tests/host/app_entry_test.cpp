// Loads the real application library the way the host does and checks that
// its one exported entry runs the start-up: the root view in a window titled
// "Corvane", which goes on to show the library (a new one, in the test's home).
// This program links nothing that registers the application's QML types: the
// library registers them itself, and a second registration in one process
// would abort it.
#include "app/app_entry.h"
#include "core/utils/method_channel.h"
#include "host/host_messenger.h"
#include "host/security_scoped_access.h"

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
    corvane::host::HostMessenger messenger;
    corvane::HostContext context;
    context.engine = view.engine();
    context.view = &view;
    context.messenger = &messenger;
    ASSERT_EQ(entry(&context), 0);
    EXPECT_EQ(view.title(), QStringLiteral("Corvane"));
    ASSERT_NE(view.rootObject(), nullptr);
    EXPECT_EQ(view.rootObject()->objectName(), QStringLiteral("CorvaneApp"));
    EXPECT_TRUE(corvane::testing::processEventsUntil([&] {
        return view.rootObject()->findChild<QQuickItem*>(QStringLiteral("workspaceScreen")) != nullptr;
    }));

    // The channels on the messenger the library was given answer through the
    // codec; bytes that do not decode get an error, never a crash.
    using namespace corvane;
    MethodChannel hostChannel(messenger, host::kSecurityScopedAccessChannel);
    hostChannel.setMethodCallHandler([](const MethodCall& call, MethodResult& result) {
        host::handleSecurityScopedAccess(host::SecurityScopedBookmarkManager::shared(), call, result);
    });
    const auto send = [&messenger](const QString& channel, const QByteArray& bytes) {
        std::optional<QByteArray> answer;
        messenger.send(channel, bytes, [&answer](const QByteArray& reply) { answer = reply; });
        EXPECT_TRUE(answer.has_value());
        return method_codec::decodeReply(answer.value_or(QByteArray("\xff")));
    };
    for (const QByteArray& bytes : {QByteArray(), QByteArray("\x01\x07\x05" "ab", 5),
                                    QByteArray("\x09" "garbage"), QByteArray("\x01\x03\x01", 3)}) {
        const auto reply = send(host::kSecurityScopedAccessChannel, bytes);
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->kind, MethodReply::Kind::Error);
        EXPECT_EQ(reply->error.code, QStringLiteral("malformed_message"));
    }
    const auto answered = send(host::kSecurityScopedAccessChannel,
                               *method_codec::encodeMethodCall({QStringLiteral("stopAccessing"), QVariantMap()}));
    ASSERT_TRUE(answered.has_value());
    EXPECT_EQ(answered->kind, MethodReply::Kind::Success);
    // A channel nobody opened answers "not implemented".
    const auto unopened = send(QStringLiteral("corvane/unknown"),
                               *method_codec::encodeMethodCall({QStringLiteral("x"), QVariant()}));
    ASSERT_TRUE(unopened.has_value());
    EXPECT_EQ(unopened->kind, MethodReply::Kind::NotImplemented);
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

    // A host without the channels' messenger is refused too.
    QQuickView view;
    corvane::HostContext noMessenger;
    noMessenger.engine = view.engine();
    noMessenger.view = &view;
    EXPECT_NE(entry(&noMessenger), 0);
}
