// The clipboard bundle channel, called as the library calls it (a method
// channel on the host's messenger, through the codec), with the system
// clipboard read back afterwards.
#include "core/utils/method_channel.h"
#include "host/clipboard_bundle.h"
#include "host/host_messenger.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>

#include <map>

using namespace corvane;

namespace {

// Drives the clipboard handler through the same path a real caller takes and compares what the
// system clipboard then holds. Two method channels with one name share a messenger: the fixture
// puts a handler on one, and calls made on the other come back as decoded replies. The handler
// writes to whichever sink was installed last, either the system clipboard or one that refuses
// content. Each check compares the whole clipboard, format by format, so an extra format fails a
// test just as a missing one does.
const QString kUriList = QStringLiteral("text/uri-list");
const QString kPlain = QStringLiteral("text/plain");
const QString kPng = QStringLiteral("image/png");

// Every format the clipboard offers, with its bytes.
std::map<QString, QByteArray> clipboardContent()
{
    // A map sorts by format name, so the order in which the clipboard offers its formats does not
    // affect a comparison.
    std::map<QString, QByteArray> content;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (data == nullptr) {
        return content;
    }
    for (const QString& format : data->formats()) {
        content[format] = data->data(format);
    }
    return content;
}

// The encoded form differs from the plain path: "shot one.png" ends in "shot%20one.png" here,
// while the filename list format is expected to keep the space.
QByteArray url(const QString& path)
{
    return QUrl::fromLocalFile(path).toEncoded();
}

// Stands in for a clipboard that accepts a clear but no content. The clear still reaches the
// system clipboard, so a test can see both that it happened and how often.
class RefusingSink final : public host::ClipboardSink {
public:
    void clear() override
    {
        ++clears;
        QGuiApplication::clipboard()->clear();
    }
    bool write(std::unique_ptr<QMimeData>) override { return false; }
    int clears = 0;
};

class ClipboardBundleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_NE(QGuiApplication::clipboard(), nullptr);
        useSink(systemSink);
        // The space in the name makes URL formats and plain path formats differ, so mixing them up
        // shows in the results.
        image = dir.filePath(QStringLiteral("shot one.png"));
        // The size and colour are what the PNG check looks for after a paste. PNG is lossless, so
        // the red pixel comes back exactly.
        QImage picture(3, 2, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        ASSERT_TRUE(picture.save(image, "PNG"));
        pdf = dir.filePath(QStringLiteral("manual.pdf"));
        QFile file(pdf);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4\n%%EOF\n");
        // Something the copy must replace or keep.
        QGuiApplication::clipboard()->setText(QStringLiteral("old content"));
    }

    // The handler keeps a reference to the sink, so the sink must live as long as calls are made.
    // Calling this again replaces the handler that SetUp installed.
    void useSink(host::ClipboardSink& sink)
    {
        hostChannel.setMethodCallHandler([&sink](const MethodCall& call, MethodResult& result) {
            host::handleClipboardBundle(sink, call, result);
        });
    }

    MethodReply call(const QString& method, const QVariant& arguments)
    {
        // The callback writes into this local, so the reply has to arrive before invokeMethod
        // returns. An empty optional means that no reply came, which a default reply could not
        // show.
        std::optional<MethodReply> answer;
        libraryChannel.invokeMethod(method, arguments,
                                    [&answer](const MethodReply& reply) { answer = reply; });
        EXPECT_TRUE(answer.has_value());
        return answer.value_or(MethodReply{});
    }

    MethodReply copy(const QVariantMap& arguments)
    {
        return call(QStringLiteral("copyPromptBundle"), arguments);
    }

    // An error must match in full, including details that stay null.
    static void expectError(const MethodReply& reply, const QString& code, const QString& message)
    {
        EXPECT_EQ(reply.kind, MethodReply::Kind::Error);
        EXPECT_EQ(reply.error.code, code);
        EXPECT_EQ(reply.error.message, message);
        EXPECT_FALSE(reply.error.details.isValid());
    }

    host::SystemClipboardSink systemSink;
    // Declared before both channels because their initializers use it, and members are built in
    // declaration order.
    host::HostMessenger messenger;
    MethodChannel hostChannel{messenger, host::kClipboardBundleChannel};
    MethodChannel libraryChannel{messenger, host::kClipboardBundleChannel};
    QTemporaryDir dir;
    QString image;
    QString pdf;
};

// What SetUp leaves on the clipboard. Finding exactly this after a call shows that the call did
// not touch it.
const std::map<QString, QByteArray> kOldContent{{kPlain, "old content"}};

}  // namespace

TEST_F(ClipboardBundleTest, EachTargetWritesItsFormats)
{
    // This file is never created; only its path goes into the bundle.
    const QString missing = dir.filePath(QStringLiteral("gone.png"));
    // The GNOME format is the word "copy" and then one URL per line, with no line end after the
    // last. The URI list instead ends its entry with "\r\n".
    const QByteArray gnomeImagePdf = "copy\n" + url(image) + '\n' + url(pdf);
    struct Case {
        const char* name;
        QVariantMap arguments;
        std::map<QString, QByteArray> expected;
    };
    // Each entry lists the complete clipboard. An empty PNG value only says that the format must
    // be present. In the last case the number 4 spoils the whole image list, the file list is a
    // string and the target is a number, so no paths remain and only the text "t" is written.
    const std::vector<Case> cases{
        {"no target is Codex CLI",
         {{"text", QStringLiteral("Fix")}, {"imagePaths", QVariantList{image}}},
         {{kUriList, url(image) + "\r\n"},
          {host::kGnomeCopiedFilesMimeType, "copy\n" + url(image)},
          {host::kFilenameListMimeType, image.toUtf8()},
          {kPlain, "Fix"}}},
        {"Codex CLI without text writes no text",
         {{"text", QString()}, {"filePaths", QVariantList{pdf}}, {"target", QStringLiteral("codexCli")}},
         {{kUriList, url(pdf) + "\r\n"},
          {host::kGnomeCopiedFilesMimeType, "copy\n" + url(pdf)},
          {host::kFilenameListMimeType, pdf.toUtf8()}}},
        {"Claude Code CLI: filename list and text only",
         {{"text", QStringLiteral("Look")},
          {"filePaths", QVariantList{pdf, image}},
          {"target", QStringLiteral("claudeCodeCli")}},
         {{host::kFilenameListMimeType, (pdf + '\n' + image).toUtf8()}, {kPlain, "Look"}}},
        {"Codex Web: images first, PNG data, never text",
         {{"text", QStringLiteral("ignored")},
          {"imagePaths", QVariantList{image}},
          {"filePaths", QVariantList{pdf}},
          {"target", QStringLiteral("codexWeb")}},
         {{host::kGnomeCopiedFilesMimeType, gnomeImagePdf},
          {host::kFilenameListMimeType, (image + '\n' + pdf).toUtf8()},
          {kPng, {}}}},
        {"Codex Web: a missing image keeps its reference, loses its PNG",
         {{"imagePaths", QVariantList{missing}}, {"target", QStringLiteral("codexWeb")}},
         {{host::kGnomeCopiedFilesMimeType, "copy\n" + url(missing)},
          {host::kFilenameListMimeType, missing.toUtf8()}}},
        {"no paths: plain text alone, whatever the target",
         {{"text", QStringLiteral("just text")}, {"target", QStringLiteral("codexWeb")}},
         {{kPlain, "just text"}}},
        {"wrong kinds take their defaults",
         {{"text", QStringLiteral("t")},
          {"imagePaths", QVariantList{image, 4}},
          {"filePaths", QStringLiteral("not a list")},
          {"target", 7}},
         {{kPlain, "t"}}},
    };
    // The cases share one clipboard and run in order, so a format left over from the previous
    // case, such as the PNG, would fail the next comparison.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MethodReply reply = copy(c.arguments);
        ASSERT_EQ(reply.kind, MethodReply::Kind::Success) << qPrintable(reply.error.message);
        EXPECT_FALSE(reply.value.isValid());
        auto content = clipboardContent();
        // The PNG is checked by decoding it, since equal pictures can have different bytes. Its
        // entry is then blanked to match the table, and the map comparison covers the other
        // formats.
        if (c.expected.count(kPng) != 0) {
            ASSERT_EQ(content.count(kPng), 1u);
            const QImage pasted = QImage::fromData(content[kPng], "PNG");
            EXPECT_EQ(pasted.size(), QSize(3, 2));
            EXPECT_EQ(pasted.pixelColor(0, 0), QColor(Qt::red));
            content[kPng] = {};
        }
        EXPECT_EQ(content, c.expected);
    }
}

TEST_F(ClipboardBundleTest, RefusalsAndFailures)
{
    // Another method: not implemented before the arguments are looked at.
    EXPECT_EQ(call(QStringLiteral("copyFiles"), QVariant()).kind, MethodReply::Kind::NotImplemented);
    EXPECT_EQ(clipboardContent(), kOldContent);

    // A map with a key that is not a string has its own type in the codec, so it does not count as
    // an argument map.
    MethodCodecMap intKeyed;
    intKeyed.keys = {QVariant(1)};
    intKeyed.values = {QVariant(QStringLiteral("x"))};
    // Null, a list and an integer-keyed map all get the same error, and the old content stays
    // because they are refused before any clear.
    for (const QVariant& bad : {QVariant(), QVariant(QVariantList{}), QVariant::fromValue(intKeyed)}) {
        expectError(call(QStringLiteral("copyPromptBundle"), bad), QStringLiteral("invalid_arguments"),
                    QStringLiteral("Missing clipboard bundle arguments."));
        EXPECT_EQ(clipboardContent(), kOldContent);
    }

    const QString failed = QStringLiteral("The clipboard bundle could not be written.");
    // Nothing to write ("text" of the wrong kind counts as empty): emptied.
    expectError(copy({{"text", 12}}), QStringLiteral("clipboard_copy_failed"), failed);
    // These arguments were a valid map, so unlike the refusals above the call got as far as
    // clearing the old text.
    EXPECT_TRUE(clipboardContent().empty());

    // A clipboard that refuses the content: cleared first, then the error.
    QGuiApplication::clipboard()->setText(QStringLiteral("old content"));
    RefusingSink refusing;
    useSink(refusing);
    expectError(copy({{"text", QStringLiteral("x")}, {"filePaths", QVariantList{pdf}}}),
                QStringLiteral("clipboard_copy_failed"), failed);
    // One clear in total: the failed write does not trigger a second one.
    EXPECT_EQ(refusing.clears, 1);
    EXPECT_TRUE(clipboardContent().empty());
}
