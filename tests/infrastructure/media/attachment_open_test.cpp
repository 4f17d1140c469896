// Opening attachments: the resolver's table, the outcome messages, and the
// desktop opener's checks over real files (the desktop call itself replaced).
#include "infrastructure/media/attachment_open_service.h"
#include "infrastructure/storage/storage_errors.h"

#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

using namespace corvane;
using corvane::testing::await;

namespace {

// Without a MIME type the resolver has only the file name to go by, which is why it is optional
// here.
AttachmentDescriptor descriptor(const QString& name, const QString& path, std::optional<QString> mime = {})
{
    return {name, path, std::move(mime)};
}

// Stands in for the preview window: it records each request and answers at once with whatever
// result holds at that moment, so a test can change the answer between two calls.
class ScriptedLauncher final : public AttachmentPreviewLauncher {
public:
    QCoro::Task<AttachmentPreviewLaunchResult> openPreview(AttachmentDescriptor descriptor,
                                                           AttachmentPreviewType type) override
    {
        previews.append({descriptor.fileName, type});
        co_return result;
    }
    // Starts as "shown". Setting the first value to false makes the service fall back to the
    // external opener.
    AttachmentPreviewLaunchResult result{true, std::nullopt};
    QList<std::pair<QString, AttachmentPreviewType>> previews;
};

// Joins the real service and the real external opener over files in a temporary folder. Only the
// two ends that would show something on screen are replaced, the preview launcher and the desktop
// call, and both record what reaches them.
class AttachmentOpenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp() keeps the test body from running, so no test works on a
        // folder that does not exist.
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(layout.attachmentsDirectoryPath() + QStringLiteral("/ab")));
    }

    // Writes the bytes into the store and returns the descriptor that points to them. The open is
    // checked with EXPECT_TRUE because the ASSERT macros cannot be used in a function that returns
    // a value.
    AttachmentDescriptor stored(const QString& name, const QByteArray& bytes, std::optional<QString> mime = {})
    {
        const QString storagePath = QStringLiteral("attachments/ab/") + name;
        QFile file(layout.resolveStoragePath(storagePath));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return descriptor(name, storagePath, std::move(mime));
    }

    // The order of these members matters: layout needs the folder's path, external needs layout,
    // and service needs launcher and external. Destruction runs the other way, so the folder is
    // removed last.
    QTemporaryDir dir;
    AppStorageLayout layout{dir.path()};
    QStringList desktopOpened;
    DesktopOpenAnswer desktopAnswer{DesktopOpenStatus::done, {}};
    std::shared_ptr<ScriptedLauncher> launcher = std::make_shared<ScriptedLauncher>();
    // The replacement captures the fixture and reads desktopAnswer on each call, so a test sets
    // the answer just before opening. An entry in desktopOpened means that the opener's own checks
    // let the file through.
    std::shared_ptr<PlatformAttachmentExternalOpener> external = std::make_shared<PlatformAttachmentExternalOpener>(
        layout, [this](const QString& path, const QString&) {
            desktopOpened.append(path);
            return desktopAnswer;
        });
    // The pointers are shared with the fixture, so tests can inspect the launcher and call the
    // external opener directly.
    AttachmentOpenService service{launcher, external};
};

}  // namespace

TEST(AttachmentOpenResolver, MimeTypeFirstThenExtension)
{
    using T = AttachmentFileType;
    using M = AttachmentOpenMode;
    struct Case {
        const char* name;
        const char* path;
        std::optional<QString> mime;
        AttachmentOpenStrategy expected;
    };
    // A telling MIME type wins over the extension: "report.pdf" sent as image/png is an image. The
    // two octet-stream types say nothing, so the name decides, as for "SCAN.PDF". Case and outer
    // spaces are ignored in the MIME type, and case in the extension. A name without an extension
    // is unknown but still goes to an external application, while a blank path is unsupported
    // whatever the type says.
    const std::vector<Case> cases{
        {"report.pdf", "a/report.pdf", QStringLiteral("image/png"), {T::image, M::inAppPreview, AttachmentPreviewType::image}},
        {"SCAN.PDF", "a/x", QStringLiteral("application/octet-stream"), {T::pdf, M::inAppPreview, AttachmentPreviewType::pdf}},
        {"doc", "a/doc", QStringLiteral(" Application/PDF "), {T::pdf, M::inAppPreview, AttachmentPreviewType::pdf}},
        {"clip.mov", "a/x", std::nullopt, {T::video, M::externalApplication, std::nullopt}},
        {"clip", "a/x", QStringLiteral("video/mp4"), {T::video, M::externalApplication, std::nullopt}},
        {"photo.HEIC", "a/x", QStringLiteral("binary/octet-stream"), {T::image, M::inAppPreview, AttachmentPreviewType::image}},
        {"notes.txt", "a/x", std::nullopt, {T::external, M::externalApplication, std::nullopt}},
        {"data", "a/x", QStringLiteral("application/zip"), {T::external, M::externalApplication, std::nullopt}},
        {"Makefile", "a/x", std::nullopt, {T::unknown, M::externalApplication, std::nullopt}},
        {"a.png", "  ", QStringLiteral("image/png"), {T::unknown, M::unsupported, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AttachmentOpenResolver::resolve(descriptor(QString::fromLatin1(c.name), QString::fromLatin1(c.path), c.mime)),
                  c.expected);
    }
}

TEST_F(AttachmentOpenTest, OutcomesOfEachRoute)
{
    // No MIME type is given, so the ".png" ending alone sends this file to the preview.
    const auto photo = stored(QStringLiteral("photo.png"), "png");
    EXPECT_FALSE(await(service.openAttachment(photo)).message.has_value());
    ASSERT_EQ(launcher->previews.size(), 1);
    EXPECT_EQ(launcher->previews[0].second, AttachmentPreviewType::image);
    EXPECT_TRUE(desktopOpened.isEmpty());

    // Preview not shown: the default application, with a message saying so.
    launcher->result = {false, std::nullopt};
    EXPECT_EQ(await(service.openAttachment(photo)).message,
              QStringLiteral("Could not preview photo.png. Opened it in your default app instead."));
    // The desktop receives the resolved path on disk, not the relative storage path. The single
    // entry also shows that the first, previewed opening never came here.
    EXPECT_EQ(desktopOpened, QStringList{layout.resolveStoragePath(photo.storagePath)});

    // A missing image: the external opener's failure is the message.
    const auto missing = descriptor(QStringLiteral("gone.png"), QStringLiteral("attachments/ab/gone.png"));
    // The launcher still answers "not shown", so the request falls through to the external opener.
    // Its reason replaces the sentence about the default application.
    EXPECT_EQ(await(service.openAttachment(missing)).message, QStringLiteral("gone.png could not be found."));

    // A video goes straight to the default application, silently on success.
    launcher->previews.clear();
    const auto video = stored(QStringLiteral("clip.mp4"), "mp4", QStringLiteral("video/mp4"));
    EXPECT_FALSE(await(service.openAttachment(video)).message.has_value());
    EXPECT_TRUE(launcher->previews.isEmpty());

    // An empty path makes the attachment unsupported, so neither route is tried, although the name
    // ends in ".png".
    EXPECT_EQ(await(service.openAttachment(descriptor(QStringLiteral("x.png"), QString()))).message,
              QStringLiteral("No preview or external opener is available for x.png."));

    // The desktop's answers become sentences.
    const auto zip = stored(QStringLiteral("a.zip"), "PK", QStringLiteral("application/zip"));
    // The detail of an error is added after a colon, except for the bare word "done", which would
    // tell the user nothing and is left out.
    const std::vector<std::pair<DesktopOpenAnswer, QString>> answers{
        {{DesktopOpenStatus::noApplication, {}}, QStringLiteral("No application is available to open a.zip.")},
        {{DesktopOpenStatus::permissionDenied, {}}, QStringLiteral("Permission was denied while opening a.zip.")},
        {{DesktopOpenStatus::fileNotFound, {}}, QStringLiteral("a.zip could not be found.")},
        {{DesktopOpenStatus::error, QStringLiteral("broken")}, QStringLiteral("Could not open a.zip: broken")},
        {{DesktopOpenStatus::error, QStringLiteral("done")}, QStringLiteral("Could not open a.zip.")},
    };
    for (const auto& [answer, message] : answers) {
        // Must be set before the call, since the replaced desktop call returns the value it finds
        // at that moment.
        desktopAnswer = answer;
        EXPECT_EQ(await(service.openAttachment(zip)).message, message);
    }
}

TEST_F(AttachmentOpenTest, ProgramsScriptsAndEscapingPathsAreNeverOpened)
{
    const QString refused =
        QStringLiteral(" was not opened: Corvane does not open programs, scripts or launchers from attachments.");
    QByteArray elf(64, '\0');
    // The literal is split after \x7f because the E that follows is a hex digit and would
    // otherwise be read as part of the escape. The length is passed explicitly so that it matches
    // the seven bytes being replaced.
    elf.replace(0, 7, QByteArray("\x7f" "ELF\x02\x01\x01", 7));
    elf[16] = 2;  // an executable
    // Name and content are each enough to refuse a file: "tool" has no extension but an ELF
    // header, and "notes.txt" looks harmless but starts with an interpreter line.
    const std::vector<std::pair<QString, QByteArray>> runnable{
        {QStringLiteral("tool"), elf},
        {QStringLiteral("run.sh"), "#!/bin/sh\necho hi\n"},
        {QStringLiteral("notes.txt"), "#!/bin/sh\nrm -rf ~\n"},
        {QStringLiteral("app.desktop"), "[Desktop Entry]\nType=Application\nExec=xterm\n"},
    };
    for (const auto& [name, bytes] : runnable) {
        SCOPED_TRACE(name.toStdString());
        const auto attachment = stored(name, bytes, QStringLiteral("application/octet-stream"));
        EXPECT_EQ(await(service.openAttachment(attachment)).message, name + refused);
    }
    // The refusal comes before the desktop call, so nothing may have been recorded for the four
    // files.
    EXPECT_TRUE(desktopOpened.isEmpty());

    // The counterpart to "notes.txt": the same extension with plain content is opened, so the
    // refusal above came from the first line. It also sets the count to 1 for the last check.
    const auto text = stored(QStringLiteral("readme.txt"), "plain words\n");
    EXPECT_FALSE(await(service.openAttachment(text)).message.has_value());
    EXPECT_EQ(desktopOpened.size(), 1);

    // A path outside the store is a message of the opener, not an error.
    for (const QString& escaping : {QStringLiteral("../p.zip"), QStringLiteral("/etc/passwd")}) {
        // Asked both through the service and directly, because the opener itself must turn the
        // storage error into a message. If it threw instead, await() would pass the exception on
        // and the test would fail.
        EXPECT_EQ(await(service.openAttachment(descriptor(QStringLiteral("p.zip"), escaping))).message,
                  QString::fromLatin1(StoragePathError::kMessage));
        EXPECT_EQ(await(external->open(descriptor(QStringLiteral("p.zip"), escaping))).message,
                  QString::fromLatin1(StoragePathError::kMessage));
    }
    EXPECT_EQ(desktopOpened.size(), 1);
}

// Installers and scripts are known by their names too, whatever they hold.
TEST_F(AttachmentOpenTest, InstallersAndScriptsAreRefusedByExtension)
{
    const QString refused =
        QStringLiteral(" was not opened: Corvane does not open programs, scripts or launchers from attachments.");
    // The list holds "ps1" in both cases because the comparison must ignore case.
    for (const char* extension : {"deb", "rpm", "flatpak", "flatpakref", "snap", "jnlp", "php", "tcl", "vbs", "bash",
                                  "zsh", "ksh", "fish", "pyw", "bat", "cmd", "ps1", "PS1"}) {
        const QString name = QStringLiteral("setup.") + QLatin1String(extension);
        SCOPED_TRACE(name.toStdString());
        // Asked with the bare name before the file is written, so the extension alone has to
        // decide.
        EXPECT_TRUE(PlatformAttachmentExternalOpener::isRunnable(name));
        // The content is plain words, so a refusal cannot come from what the file holds.
        const auto attachment = stored(name, "plain words\n");
        EXPECT_EQ(await(service.openAttachment(attachment)).message, name + refused);
        // Stored under another name, the row's name still tells.
        const auto renamed = stored(QStringLiteral("x_") + QLatin1String(extension) + QStringLiteral(".txt"), "words\n");
        // For "deb" the stored file is "x_deb.txt", harmless by both name and content, while the
        // descriptor still says "setup.deb". The opener therefore has to check the descriptor's
        // file name and not only the path on disk.
        EXPECT_EQ(await(external->open({name, renamed.storagePath, std::nullopt})).message, name + refused);
    }
    EXPECT_TRUE(desktopOpened.isEmpty());
}

TEST_F(AttachmentOpenTest, PayloadLoaderReadsWholeFilesOrNothing)
{
    AttachmentPreviewPayloadLoader loader(layout);
    // 70000 bytes is more than 64 KiB (65536), so a loader that stopped after one block of that
    // size would return too little.
    const auto photo = stored(QStringLiteral("photo.png"), QByteArray(70000, 'p'));
    EXPECT_EQ(await(loader.loadBytes(photo)), QByteArray(70000, 'p'));
    // An empty file counts as nothing to preview and gives no value, rather than an empty byte
    // array. A missing file and a blank path end the same way, so callers have a single failure
    // case to handle.
    EXPECT_EQ(await(loader.loadBytes(stored(QStringLiteral("empty.png"), {}))), std::nullopt);
    EXPECT_EQ(await(loader.loadBytes(descriptor(QStringLiteral("g.png"), QStringLiteral("attachments/ab/g.png")))),
              std::nullopt);
    EXPECT_EQ(await(loader.loadBytes(descriptor(QStringLiteral("g.png"), QStringLiteral(" ")))), std::nullopt);
}
