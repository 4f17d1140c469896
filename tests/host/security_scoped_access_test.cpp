// The folder access channel, called as the library calls it: a method
// channel on the host's messenger, through the method codec.
#include "core/utils/method_channel.h"
#include "host/host_messenger.h"
#include "host/security_scoped_access.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

using namespace corvane;
using corvane::host::SecurityScopedBookmarkManager;

namespace {

// The code for failures that come after the argument check; arguments of the wrong shape are
// answered with invalid_arguments instead.
const QString kFailed = QStringLiteral("security_scoped_access_failed");

class FolderAccessChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The handler reads the manager through this on each call, so what one call activates is
        // still held when the next call of the same test arrives.
        hostChannel.setMethodCallHandler([this](const MethodCall& call, MethodResult& result) {
            host::handleSecurityScopedAccess(manager, call, result);
        });
        ASSERT_TRUE(dir.isValid());
    }

    // The callback writes into a local by reference, which works because the answer arrives before
    // invokeMethod returns. With no answer the expectation fails and a default reply is handed
    // back, so the test goes on without reading an empty optional.
    MethodReply call(const QString& method, const QVariant& arguments)
    {
        std::optional<MethodReply> answer;
        libraryChannel.invokeMethod(method, arguments,
                                    [&answer](const MethodReply& reply) { answer = reply; });
        // The host answers synchronously on the calling thread.
        EXPECT_TRUE(answer.has_value());
        return answer.value_or(MethodReply{});
    }

    static QVariantMap args(std::initializer_list<std::pair<QString, QVariant>> entries)
    {
        QVariantMap map;
        for (const auto& [key, value] : entries) {
            map.insert(key, value);
        }
        return map;
    }

    QString makeFolder(const QString& name)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }

    // Goes through the channel like any other call. A refusal is recorded with the host's message
    // but does not stop the test; the text returned then is whatever the reply's value converts
    // to.
    QString bookmarkOf(const QString& path)
    {
        const MethodReply reply =
            call(QStringLiteral("createBookmark"), args({{QStringLiteral("path"), path}}));
        EXPECT_EQ(reply.kind, MethodReply::Kind::Success) << qPrintable(reply.error.message);
        return reply.value.toString();
    }

    // Checks the whole error, including that it carries no details: an invalid QVariant, not an
    // empty string or map.
    static void expectError(const MethodReply& reply, const QString& code, const QString& message)
    {
        EXPECT_EQ(reply.kind, MethodReply::Kind::Error);
        EXPECT_EQ(reply.error.code, code);
        EXPECT_EQ(reply.error.message, message);
        EXPECT_FALSE(reply.error.details.isValid());
    }

    // Declared before the two channels because both are built on it; members are destroyed in
    // reverse order, so it also outlives them.
    host::HostMessenger messenger;
    SecurityScopedBookmarkManager manager;
    MethodChannel hostChannel{messenger, host::kSecurityScopedAccessChannel};
    // The same name on the same messenger is what leads a call made here to the handler installed
    // on hostChannel.
    MethodChannel libraryChannel{messenger, host::kSecurityScopedAccessChannel};
    QTemporaryDir dir;
};

}  // namespace

TEST_F(FolderAccessChannelTest, ArgumentsAndMethodsAreCheckedInOrder)
{
    // A map whose one key is the number 1, so it is a map but not a string-keyed one.
    MethodCodecMap intKeyed;
    intKeyed.keys = {QVariant(1)};
    intKeyed.values = {QVariant(QStringLiteral("x"))};
    const QString missingArgs = QStringLiteral("Missing security scoped access arguments.");
    // Not a string-keyed map: refused before the method name is looked at.
    for (const QString& method : {QStringLiteral("createBookmark"), QStringLiteral("stopAccessing"),
                                  QStringLiteral("somethingElse")}) {
        for (const QVariant& bad : {QVariant(), QVariant(QStringLiteral("path")),
                                    QVariant(QVariantList{}), QVariant::fromValue(intKeyed)}) {
            expectError(call(method, bad), QStringLiteral("invalid_arguments"), missingArgs);
        }
    }
    // The same unknown name, now with an empty string-keyed map: it gets past the argument check
    // and is refused for its name.
    EXPECT_EQ(call(QStringLiteral("somethingElse"), QVariantMap()).kind,
              MethodReply::Kind::NotImplemented);

    // Nothing has been activated yet, and stopping still succeeds, with no value in the reply.
    const MethodReply stopped = call(QStringLiteral("stopAccessing"), QVariantMap());
    EXPECT_EQ(stopped.kind, MethodReply::Kind::Success);
    EXPECT_FALSE(stopped.value.isValid());

    const QString missingPath = QStringLiteral("Missing bookmark path.");
    const QString missingData = QStringLiteral("Missing bookmark data.");
    // Null, a number and an empty string under the right key count as missing; the 5 is not turned
    // into the text "5".
    for (const QVariant& bad : {QVariant(), QVariant(5), QVariant(QString())}) {
        expectError(call(QStringLiteral("createBookmark"), args({{QStringLiteral("path"), bad}})),
                    kFailed, missingPath);
        expectError(
            call(QStringLiteral("activateBookmark"), args({{QStringLiteral("bookmark"), bad}})),
            kFailed, missingData);
    }
    const QString invalid = QStringLiteral("Invalid bookmark data.");
    // Well-formed Base64 around bytes that createBookmark did not make. The reply is the same as
    // for text that is not Base64, so a caller cannot tell the two apart.
    const QString notOurs = QString::fromLatin1(QByteArray("just some bytes").toBase64());
    for (const QString& text : {QStringLiteral("not base64 at all!"), notOurs}) {
        expectError(call(QStringLiteral("activateBookmark"),
                         args({{QStringLiteral("bookmark"), text}})),
                    kFailed, invalid);
    }
    // The temporary folder exists but this entry was never made, so the system's own error text
    // ends up in the message.
    const QString gone = dir.filePath(QStringLiteral("nowhere"));
    expectError(call(QStringLiteral("createBookmark"), args({{QStringLiteral("path"), gone}})),
                kFailed,
                QStringLiteral("The bookmark of “%1” could not be created: No such file or "
                               "directory.")
                    .arg(gone));
}

TEST_F(FolderAccessChannelTest, ActivationHoldsOneFolderAtATime)
{
    const QString first = makeFolder(QStringLiteral("first"));
    const QString second = makeFolder(QStringLiteral("second"));
    // A path given with detours is standardised.
    const QString firstMark = bookmarkOf(first + QStringLiteral("/../first/."));
    // The bookmark travels as text in the standard Base64 alphabet, with + and / and optional
    // padding; the pattern also rules out an empty string.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9+/]+=*$")).match(firstMark).hasMatch())
        << qPrintable(firstMark);
    const QString secondMark = bookmarkOf(second);

    const auto activate = [this](const QString& mark) {
        return call(QStringLiteral("activateBookmark"), args({{QStringLiteral("bookmark"), mark}}));
    };
    const MethodReply opened = activate(firstMark);
    ASSERT_EQ(opened.kind, MethodReply::Kind::Success) << qPrintable(opened.error.message);
    // The path comes back as ".../first", not as the ".../first/../first/." the bookmark was asked
    // for.
    EXPECT_EQ(opened.value.toMap(),
              args({{QStringLiteral("path"), first}, {QStringLiteral("isStale"), false}}));
    EXPECT_EQ(manager.currentPath(), first);

    // The same folder again stays current and is started once more.
    ASSERT_EQ(activate(firstMark).kind, MethodReply::Kind::Success);
    EXPECT_EQ(manager.currentPath(), first);
    EXPECT_EQ(manager.startCount(), 2);
    EXPECT_EQ(manager.stopCount(), 0);

    // Another folder stops the first before it starts.
    ASSERT_EQ(activate(secondMark).kind, MethodReply::Kind::Success);
    EXPECT_EQ(manager.currentPath(), second);
    // The first folder was started twice, yet leaving it counts as a single stop.
    EXPECT_EQ(manager.stopCount(), 1);

    ASSERT_EQ(call(QStringLiteral("stopAccessing"), QVariantMap()).kind,
              MethodReply::Kind::Success);
    EXPECT_EQ(manager.currentPath(), std::nullopt);
    EXPECT_EQ(manager.stopCount(), 2);
}

TEST_F(FolderAccessChannelTest, ReplacedFolderIsStaleAndVanishedOrUnreadableOnesFail)
{
    const QString folder = makeFolder(QStringLiteral("work"));
    const QString mark = bookmarkOf(folder);
    // Moved away and another folder put in its place.
    ASSERT_TRUE(QDir().rename(folder, dir.filePath(QStringLiteral("moved"))));
    makeFolder(QStringLiteral("work"));
    const MethodReply stale =
        call(QStringLiteral("activateBookmark"), args({{QStringLiteral("bookmark"), mark}}));
    ASSERT_EQ(stale.kind, MethodReply::Kind::Success) << qPrintable(stale.error.message);
    // The path leads to the new folder, so activation succeeds; isStale alone tells the caller
    // that this is not the folder the bookmark was made from.
    EXPECT_EQ(stale.value.toMap(),
              args({{QStringLiteral("path"), folder}, {QStringLiteral("isStale"), true}}));

    // Nothing at the path any more: the bookmark no longer resolves.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // The stale activation above left this path current, and it stays so after the failure
    // although the folder is gone from disk.
    expectError(
        call(QStringLiteral("activateBookmark"), args({{QStringLiteral("bookmark"), mark}})),
        kFailed, QStringLiteral("The bookmarked folder “%1” no longer exists.").arg(folder));
    EXPECT_EQ(manager.currentPath(), folder);  // a failed resolution touches nothing

    // A bookmark of a plain file resolves but cannot be opened as a folder;
    // the folder held before stays stopped.
    const QString file = dir.filePath(QStringLiteral("note.txt"));
    QFile note(file);
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.close();
    // bookmarkOf expects success for the plain file as well, so the error checked here comes from
    // the activation.
    expectError(call(QStringLiteral("activateBookmark"),
                     args({{QStringLiteral("bookmark"), bookmarkOf(file)}})),
                kFailed,
                QStringLiteral(
                    "The selected directory could not be opened with security scoped access."));
    // Unlike a bookmark that does not resolve, this one got far enough for the folder held before
    // to be stopped, and it is not started again.
    EXPECT_EQ(manager.currentPath(), std::nullopt);
}
