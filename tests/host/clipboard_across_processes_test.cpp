// The clipboard bundle as another program sees it: under a private X server,
// one child of this test program writes a bundle through the host's handler
// and keeps owning the clipboard, and a second child reads every format back
// through X11 selections, the way a terminal, a file manager or a browser
// would.
#include "core/utils/method_channel.h"
#include "core/utils/method_codec.h"
#include "host/clipboard_bundle.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QSocketNotifier>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>

#include <cstdio>
#include <map>

using namespace corvane;

namespace {

// Carries the handler's arguments to the writing child as base64 of the codec's bytes, since an
// environment variable cannot hold raw zero bytes.
const char kBundleVariable[] = "CORVANE_TEST_CLIPBOARD_BUNDLE";

// The children are this same executable, started again with another test filter. Needs a live
// application object.
QString selfPath()
{
    return QCoreApplication::applicationFilePath();
}

// A private X server; stopped with the object.
class PrivateXServer {
public:
    // Reports failure only through an empty display(): Xvfb is not installed, does not start,
    // writes nothing within 20 seconds, or writes something that is no number.
    PrivateXServer()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (program.isEmpty()) {
            return;
        }
        // -displayfd: the server picks a free display and writes its number
        // when it accepts connections.
        server_.start(program, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                QStringLiteral("640x480x24")});
        if (!server_.waitForStarted() || !server_.waitForReadyRead(20000)) {
            return;
        }
        bool ok = false;
        // The server writes just the number and a line end, so "99\n" becomes display ":99".
        const int number = server_.readLine().trimmed().toInt(&ok);
        if (ok) {
            display_ = QStringLiteral(":") + QString::number(number);
        }
    }
    ~PrivateXServer()
    {
        // A polite stop comes first, to let the server clean up after itself; if it has not ended
        // after 5 seconds it is killed, so no server outlives the test.
        if (server_.state() != QProcess::NotRunning) {
            server_.terminate();
            if (!server_.waitForFinished(5000)) {
                server_.kill();
                server_.waitForFinished();
            }
        }
    }
    const QString& display() const { return display_; }

private:
    QProcess server_;
    QString display_;
};

// Points a child at the private server through Qt's xcb platform. Everything else is inherited,
// but the Wayland variable is removed so that nothing leads back to the desktop session the tests
// may run in.
QProcessEnvironment childEnvironment(const QString& display)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return environment;
}

// The DISABLED_ prefix keeps the child tests out of a normal run; the first flag lifts that and
// the filter narrows the run to the one named. Returns without waiting, so callers must wait for
// the start, the output or the end themselves.
void startChild(QProcess& process, const QString& test, QProcessEnvironment environment)
{
    process.setProcessEnvironment(environment);
    process.start(selfPath(), {QStringLiteral("--gtest_also_run_disabled_tests"),
                               QStringLiteral("--gtest_filter=ClipboardAcrossProcesses.") + test});
}

// Every format another program is offered, with its bytes.
std::map<QString, QByteArray> readAsAnotherProgram(const QString& display)
{
    QProcess reader;
    startChild(reader, QStringLiteral("DISABLED_ReadClipboard"), childEnvironment(display));
    EXPECT_TRUE(reader.waitForFinished(60000)) << qPrintable(reader.readAllStandardError());
    std::map<QString, QByteArray> content;
    // googletest prints its own progress to the same output, so only lines with the "format" tag
    // count.
    for (const QByteArray& line : reader.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("format\t")) {
            continue;
        }
        // A valid line has exactly three parts: tag, format name and data. Base64 contains neither
        // tabs nor line ends, so splitting cannot cut the data.
        const QList<QByteArray> parts = line.split('\t');
        if (parts.size() == 3) {
            content[QString::fromUtf8(parts[1])] = QByteArray::fromBase64(parts[2]);
        }
    }
    return content;
}

}  // namespace

// Child: writes the bundle from the environment through the host's handler
// and keeps the clipboard until its standard input closes.
TEST(ClipboardAcrossProcesses, DISABLED_WriteBundle)
{
    const auto arguments = method_codec::decodeValue(QByteArray::fromBase64(qgetenv(kBundleVariable)));
    ASSERT_TRUE(arguments.has_value());
    host::SystemClipboardSink sink;
    std::optional<MethodReply> answer;
    // The reply arrives as encoded bytes through this callback. It must have been called by the
    // time the handler returns, because answer is checked right after.
    MethodResult result([&answer](const QByteArray& reply) { answer = method_codec::decodeReply(reply); });
    host::handleClipboardBundle(sink, {QStringLiteral("copyPromptBundle"), *arguments}, result);
    ASSERT_TRUE(answer.has_value());
    ASSERT_EQ(answer->kind, MethodReply::Kind::Success) << qPrintable(answer->error.message);
    // Printed only after the copy succeeded, as the parent takes it as the signal to read. The
    // flush is needed because output to a pipe is buffered, and the parent would wait while the
    // line sat here.
    std::printf("ready\n");
    std::fflush(stdout);
    // An X11 selection is served by its owner on request, so this process must stay alive and
    // handle events while the reader asks. When the parent closes the pipe, descriptor 0 becomes
    // readable at end of file, which ends the loop.
    QEventLoop loop;
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    loop.exec();
}

// Child: prints what the clipboard offers, one "format<TAB>base64" per line.
TEST(ClipboardAcrossProcesses, DISABLED_ReadClipboard)
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    for (const QString& format : data->formats()) {
        // Base64 keeps each format on one line, although the contents can hold line ends or binary
        // data.
        std::printf("format\t%s\t%s\n", qPrintable(format), data->data(format).toBase64().constData());
    }
    std::fflush(stdout);
}

// Runs one writer and one reader per case against a shared private server. The reader has to
// finish while the writer is still alive, and the writer must end before the next case takes over
// the clipboard.
TEST(ClipboardAcrossProcesses, EachTargetAsAnotherProgramSeesIt)
{
    PrivateXServer server;
    if (server.display().isEmpty()) {
        GTEST_SKIP() << "no X server could be started (Xvfb)";
    }
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("shot.png"));
    // An uncommon size and a plain colour make the picture recognizable when it is read back at
    // the end.
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(QColor(10, 20, 200));
    ASSERT_TRUE(picture.save(image, "PNG"));
    // The space in the name tells the two notations apart: URLs carry "my%20manual.pdf", while the
    // file name list carries the plain path.
    const QString pdf = dir.filePath(QStringLiteral("my manual.pdf"));
    // Opening for writing creates the empty file, and the temporary QFile closes it at once. Only
    // its path matters here.
    QFile(pdf).open(QIODevice::WriteOnly);
    const QByteArray imageUrl = QUrl::fromLocalFile(image).toEncoded();
    const QByteArray pdfUrl = QUrl::fromLocalFile(pdf).toEncoded();

    struct Case {
        const char* name;
        QVariantMap arguments;
        std::map<QString, QByteArray> expected;  // formats that must be offered, with their bytes
        QStringList absent;                      // formats that must not be
    };
    // The first case names no target and expects the codexCli result. Images come before files
    // when given separately, while claudeCodeCli keeps the order of its single list. The URI list
    // ends each entry with CRLF, including the last; the GNOME list starts with "copy" and has no
    // final line end.
    const std::vector<Case> cases{
        {"codexCli",
         {{"text", QStringLiteral("Fix it")}, {"imagePaths", QVariantList{image}}, {"filePaths", QVariantList{pdf}}},
         {{QStringLiteral("text/uri-list"), imageUrl + "\r\n" + pdfUrl + "\r\n"},
          {host::kGnomeCopiedFilesMimeType, "copy\n" + imageUrl + '\n' + pdfUrl},
          {host::kFilenameListMimeType, (image + '\n' + pdf).toUtf8()},
          {QStringLiteral("text/plain"), "Fix it"}},
         {QStringLiteral("image/png")}},
        {"claudeCodeCli",
         {{"text", QStringLiteral("Read both")}, {"filePaths", QVariantList{pdf, image}},
          {"target", QStringLiteral("claudeCodeCli")}},
         {{host::kFilenameListMimeType, (pdf + '\n' + image).toUtf8()}, {QStringLiteral("text/plain"), "Read both"}},
         {QStringLiteral("text/uri-list"), host::kGnomeCopiedFilesMimeType, QStringLiteral("image/png")}},
        {"codexWeb",
         {{"text", QStringLiteral("never pasted")}, {"imagePaths", QVariantList{image}},
          {"filePaths", QVariantList{pdf}}, {"target", QStringLiteral("codexWeb")}},
         {{host::kGnomeCopiedFilesMimeType, "copy\n" + imageUrl + '\n' + pdfUrl},
          {host::kFilenameListMimeType, (image + '\n' + pdf).toUtf8()}},
         // No text of any kind reaches the web agent's paste.
         {QStringLiteral("text/plain"), QStringLiteral("text/uri-list")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess writer;
        QProcessEnvironment environment = childEnvironment(server.display());
        environment.insert(QString::fromLatin1(kBundleVariable),
                           QString::fromLatin1(method_codec::encodeValue(c.arguments)->toBase64()));
        startChild(writer, QStringLiteral("DISABLED_WriteBundle"), environment);
        ASSERT_TRUE(writer.waitForStarted());
        bool ready = false;
        // Other output can arrive before the ready line, so reading goes on until it appears. A
        // timeout or an early exit of the child ends the loop with ready still false.
        while (!ready && writer.waitForReadyRead(60000)) {
            ready = writer.readAllStandardOutput().contains("ready\n");
        }
        ASSERT_TRUE(ready) << qPrintable(writer.readAllStandardError());

        const auto content = readAsAnotherProgram(server.display());
        for (const auto& [format, bytes] : c.expected) {
            SCOPED_TRACE(format.toStdString());
            // An assertion, because at() would throw on a missing format.
            ASSERT_EQ(content.count(format), 1u);
            EXPECT_EQ(content.at(format), bytes);
        }
        for (const QString& format : c.absent) {
            EXPECT_EQ(content.count(format), 0u) << qPrintable(format);
        }
        // The picture is compared by size and a pixel, not by bytes, since an encoder may write
        // the same image differently. PNG is lossless, so the colour must match exactly.
        if (QLatin1String(c.name) == QLatin1String("codexWeb")) {
            ASSERT_EQ(content.count(QStringLiteral("image/png")), 1u);
            const QImage pasted = QImage::fromData(content.at(QStringLiteral("image/png")), "PNG");
            EXPECT_EQ(pasted.size(), QSize(4, 3));
            EXPECT_EQ(pasted.pixelColor(1, 1), QColor(10, 20, 200));
        }

        // Closing the pipe lets the writer leave its event loop. Its exit code is 0 only if its
        // own assertions held, so failures in the child show up here.
        writer.closeWriteChannel();
        EXPECT_TRUE(writer.waitForFinished(30000));
        EXPECT_EQ(writer.exitCode(), 0) << qPrintable(writer.readAllStandardError());
    }
}
