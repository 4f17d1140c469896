/*
 * Chooses how an attachment is opened and carries that out, either as a preview inside the
 * application or through the desktop's default program. AttachmentOpenService asks the resolver
 * for a strategy, tries the preview launcher where one applies, and falls back to the external
 * opener when the preview does not open. The external opener checks the file before handing it to
 * the desktop and refuses types that could be run. Problems it detects travel back as a result
 * with a sentence for the user, which the service copies into its outcome.
 */
#include "infrastructure/media/attachment_open_service.h"

#include "core/utils/background_job.h"
#include "infrastructure/storage/storage_errors.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>

#include <exception>

namespace corvane {

namespace {

// Entries are lower case and carry no dot; they are compared exactly with the descriptor's
// normalized extension.
const QStringList kImageExtensions{QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),
                                   QStringLiteral("webp"), QStringLiteral("gif"),  QStringLiteral("bmp"),
                                   QStringLiteral("heic"), QStringLiteral("heif")};
const QStringList kVideoExtensions{QStringLiteral("mp4"),  QStringLiteral("mov"), QStringLiteral("m4v"),
                                   QStringLiteral("webm"), QStringLiteral("mkv"), QStringLiteral("avi")};

// Types the desktop may run rather than show. Attachments can arrive in an
// imported backup, so none of them is handed to the default application.
const QStringList kRunnableMimeTypes{
    QStringLiteral("application/x-executable"),     QStringLiteral("application/x-pie-executable"),
    QStringLiteral("application/x-sharedlib"),      QStringLiteral("application/x-desktop"),
    QStringLiteral("application/x-shellscript"),    QStringLiteral("application/x-csh"),
    QStringLiteral("application/x-perl"),           QStringLiteral("text/x-python"),
    QStringLiteral("text/x-python3"),               QStringLiteral("application/x-ruby"),
    QStringLiteral("application/x-ms-dos-executable"), QStringLiteral("application/x-msdownload"),
    QStringLiteral("application/x-msi"),            QStringLiteral("application/x-ms-shortcut"),
    QStringLiteral("application/x-bat"),            QStringLiteral("application/x-java-archive"),
    QStringLiteral("application/x-appimage"),       QStringLiteral("application/vnd.appimage"),
    QStringLiteral("application/x-executable-script"), QStringLiteral("application/vnd.debian.binary-package"),
    QStringLiteral("application/x-rpm"),            QStringLiteral("application/vnd.flatpak"),
    QStringLiteral("application/vnd.flatpak.ref"),  QStringLiteral("application/vnd.flatpak.repo"),
    QStringLiteral("application/vnd.snap"),         QStringLiteral("application/x-java-jnlp-file"),
    QStringLiteral("application/x-php"),            QStringLiteral("text/x-tcl"),
    QStringLiteral("text/vbscript"),                QStringLiteral("application/x-powershell")};

// The same by name: the desktop picks the handler by extension first, and
// the MIME database does not know every installer or script a handler takes.
const QStringList kRunnableExtensions{
    QStringLiteral("deb"),     QStringLiteral("rpm"),     QStringLiteral("flatpak"), QStringLiteral("flatpakref"),
    QStringLiteral("flatpakrepo"), QStringLiteral("snap"), QStringLiteral("jnlp"),   QStringLiteral("php"),
    QStringLiteral("tcl"),     QStringLiteral("vbs"),     QStringLiteral("sh"),      QStringLiteral("bash"),
    QStringLiteral("zsh"),     QStringLiteral("ksh"),     QStringLiteral("csh"),     QStringLiteral("fish"),
    QStringLiteral("py"),      QStringLiteral("pyw"),     QStringLiteral("pl"),      QStringLiteral("rb"),
    QStringLiteral("bat"),     QStringLiteral("cmd"),     QStringLiteral("ps1"),     QStringLiteral("exe"),
    QStringLiteral("msi"),     QStringLiteral("lnk"),     QStringLiteral("desktop"), QStringLiteral("appimage"),
    QStringLiteral("jar")};

// Trims and lowers the extension before the lookup, so ".SH " is found as "sh". The size test
// skips an empty extension and a lone dot, and mid(1) drops the dot that the list entries do not
// have.
bool hasRunnableExtension(const QString& fileName)
{
    const QString extension = fileNameExtension(fileName).trimmed().toLower();
    return extension.size() > 1 && kRunnableExtensions.contains(extension.mid(1));
}

// Keeps the pairing that openAttachment() relies on: a strategy with inAppPreview has a preview
// type, and one for an external application has none. A file of unknown type still goes to the
// desktop, which may have a handler for it.
AttachmentOpenStrategy strategyFor(AttachmentFileType type)
{
    switch (type) {
    case AttachmentFileType::image:
        return {type, AttachmentOpenMode::inAppPreview, AttachmentPreviewType::image};
    case AttachmentFileType::pdf:
        return {type, AttachmentOpenMode::inAppPreview, AttachmentPreviewType::pdf};
    case AttachmentFileType::video:
    case AttachmentFileType::external:
    case AttachmentFileType::unknown:
        return {type, AttachmentOpenMode::externalApplication, std::nullopt};
    }
    return {};
}

// The default opener when none is injected. openUrl() reports just success or failure, so each
// failure is mapped to noApplication; the finer statuses can come from an injected opener. The
// MIME type is ignored because the desktop determines it from the file.
DesktopOpenAnswer openWithDesktop(const QString& path, const QString&)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path))
               ? DesktopOpenAnswer{DesktopOpenStatus::done, {}}
               : DesktopOpenAnswer{DesktopOpenStatus::noApplication, {}};
}

// Opens the file and writes the user's message into outcome. The opener is held by value so that
// it lives through the wait. outcome is a plain pointer, so the caller has to keep it alive until
// this task finishes; openAttachment() does so by awaiting it with the outcome in its own frame.
QCoro::Task<AttachmentExternalOpenResult> openExternally(std::shared_ptr<AttachmentExternalOpener> opener,
                                                         AttachmentDescriptor descriptor,
                                                         std::optional<QString> successMessage,
                                                         AttachmentOpenOutcome* outcome)
{
    const AttachmentExternalOpenResult result = co_await opener->open(descriptor);
    // On success the message is whatever the caller passed, which may be none. On failure the
    // opener's own sentence wins, and the general one fills in when it gave none.
    outcome->message = result.opened
                           ? successMessage
                           : std::optional<QString>(result.message.value_or(
                                 QStringLiteral("Could not open ") + descriptor.fileName + QLatin1Char('.')));
    co_return result;
}

}  // namespace

// The MIME type outranks the extension: "scan.pdf" declared as image/png is previewed as an image,
// and text/plain goes to an external application whatever the name says. The extension decides
// when the type is missing or is one of the two generic binary types.
AttachmentOpenStrategy AttachmentOpenResolver::resolve(const AttachmentDescriptor& descriptor)
{
    // Without a stored file there is nothing to preview or hand over, hence the single unsupported
    // case.
    if (!descriptor.hasStoragePath()) {
        return {AttachmentFileType::unknown, AttachmentOpenMode::unsupported, std::nullopt};
    }
    const std::optional<QString> mime = descriptor.normalizedMimeType();
    if (mime && *mime != QLatin1String("application/octet-stream") &&
        *mime != QLatin1String("binary/octet-stream")) {
        if (mime->startsWith(QLatin1String("image/"))) {
            return strategyFor(AttachmentFileType::image);
        }
        if (*mime == QLatin1String("application/pdf")) {
            return strategyFor(AttachmentFileType::pdf);
        }
        if (mime->startsWith(QLatin1String("video/"))) {
            return strategyFor(AttachmentFileType::video);
        }
        return strategyFor(AttachmentFileType::external);
    }
    if (const std::optional<QString> extension = descriptor.normalizedExtension()) {
        if (kImageExtensions.contains(*extension)) {
            return strategyFor(AttachmentFileType::image);
        }
        if (*extension == QLatin1String("pdf")) {
            return strategyFor(AttachmentFileType::pdf);
        }
        if (kVideoExtensions.contains(*extension)) {
            return strategyFor(AttachmentFileType::video);
        }
        return strategyFor(AttachmentFileType::external);
    }
    return strategyFor(AttachmentFileType::unknown);
}

// Gives the whole file for a preview, or none when it is missing, unreadable or empty. The path is
// resolved before the job starts, and exceptions from that step are left to whoever awaits the
// task.
QCoro::Task<std::optional<QByteArray>> AttachmentPreviewPayloadLoader::loadBytes(AttachmentDescriptor descriptor) const
{
    const std::optional<QString> path = resolveLocalAttachmentPath(descriptor.storagePath, layout_);
    if (!path) {
        co_return std::nullopt;
    }
    // Captures the path alone, not this, so the background read does not touch the loader.
    auto job = [path = *path]() -> std::optional<QByteArray> {
        QFile file(path);
        // The file type is tested first, so directories and devices are not opened.
        if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        QByteArray bytes = file.readAll();
        // readAll() returns what it got before an error, so the error state has to be checked to
        // keep a truncated file from being shown.
        if (file.error() != QFileDevice::NoError || bytes.isEmpty()) {
            return std::nullopt;
        }
        return bytes;
    };
    co_return co_await runBackgroundJob(std::move(job));
}

PlatformAttachmentExternalOpener::PlatformAttachmentExternalOpener(AppStorageLayout layout, DesktopOpener opener)
    : layout_(std::move(layout)), opener_(opener ? std::move(opener) : DesktopOpener(&openWithDesktop))
{
}

// The extension list is tried first because it needs no file access. After that the MIME database
// is asked, and one match among the three lookups is enough to refuse the file.
bool PlatformAttachmentExternalOpener::isRunnable(const QString& path)
{
    if (hasRunnableExtension(path)) {
        return true;
    }
    // Static, so the database object is created once and shared by later calls.
    static const QMimeDatabase database;
    // By name and by content: a renamed program is still a program.
    for (const QMimeType& type : {database.mimeTypeForFile(path, QMimeDatabase::MatchDefault),
                                  database.mimeTypeForFile(path, QMimeDatabase::MatchExtension),
                                  database.mimeTypeForFile(path, QMimeDatabase::MatchContent)}) {
        for (const QString& runnable : kRunnableMimeTypes) {
            // inherits() also matches types derived from a listed one, so the list need not name
            // each variant.
            if (type.inherits(runnable)) {
                return true;
            }
        }
    }
    return false;
}

// Checks in a fixed order, so that the first problem found gives the message: path refused, path
// unknown, file missing, file unreadable, file runnable. Readability comes before the runnable
// test because that test looks into the content. The function does not suspend, so the desktop
// call follows directly on the checks.
QCoro::Task<AttachmentExternalOpenResult> PlatformAttachmentExternalOpener::open(AttachmentDescriptor descriptor)
{
    const QString name = descriptor.fileName;
    std::optional<QString> path;
    std::optional<QString> refusal;
    try {
        path = resolveLocalAttachmentPath(descriptor.storagePath, layout_);
    } catch (const StoragePathError& error) {
        // The storage layer's own reason is shown to the user instead of a general sentence.
        refusal = QString::fromUtf8(error.what());
    }
    if (refusal) {
        co_return AttachmentExternalOpenResult{false, *refusal};
    }
    if (!path) {
        co_return AttachmentExternalOpenResult{false, QStringLiteral("Could not locate ") + name +
                                                          QStringLiteral(" to open it.")};
    }
    const QFileInfo info(*path);
    if (!info.exists()) {
        co_return AttachmentExternalOpenResult{false, name + QStringLiteral(" could not be found.")};
    }
    if (!info.isReadable()) {
        co_return AttachmentExternalOpenResult{false, QStringLiteral("Permission was denied while opening ") +
                                                          name + QLatin1Char('.')};
    }
    // The name shown to the user is tested besides the stored path, since the two can differ: a
    // file shown as "setup.sh" is refused even if its stored name has no extension. Directories
    // and other non-regular files get the same refusal.
    if (!info.isFile() || isRunnable(*path) || hasRunnableExtension(name)) {
        co_return AttachmentExternalOpenResult{
            false, name + QStringLiteral(" was not opened: Corvane does not open programs, scripts or "
                                         "launchers from attachments.")};
    }
    DesktopOpenAnswer answer;
    try {
        // The opener may be injected, so its exceptions are turned into an ordinary failed result.
        answer = opener_(*path, descriptor.normalizedMimeType().value_or(QString()));
    } catch (const std::exception&) {
        co_return AttachmentExternalOpenResult{false, QStringLiteral("Could not open ") + name + QLatin1Char('.')};
    }
    switch (answer.status) {
    case DesktopOpenStatus::done:
        co_return AttachmentExternalOpenResult{true, std::nullopt};
    case DesktopOpenStatus::fileNotFound:
        co_return AttachmentExternalOpenResult{false, name + QStringLiteral(" could not be found.")};
    case DesktopOpenStatus::noApplication:
        co_return AttachmentExternalOpenResult{
            false, QStringLiteral("No application is available to open ") + name + QLatin1Char('.')};
    case DesktopOpenStatus::permissionDenied:
        co_return AttachmentExternalOpenResult{
            false, QStringLiteral("Permission was denied while opening ") + name + QLatin1Char('.')};
    // Leaves the switch so that the opener's own message can be used below.
    case DesktopOpenStatus::error:
        break;
    }
    // An empty message or the bare word "done" explains nothing, so those cases get the general
    // sentence after this block.
    if (!answer.message.isEmpty() && answer.message != QLatin1String("done")) {
        co_return AttachmentExternalOpenResult{
            false, QStringLiteral("Could not open ") + name + QStringLiteral(": ") + answer.message};
    }
    co_return AttachmentExternalOpenResult{false, QStringLiteral("Could not open ") + name + QLatin1Char('.')};
}

// Runs the chosen strategy and returns the outcome for the user. A preview that opens leaves the
// outcome as it was created, without a message set here. A preview that does not open leads to the
// external opener, so a failed preview alone is not reported as a failure.
QCoro::Task<AttachmentOpenOutcome> AttachmentOpenService::openAttachment(AttachmentDescriptor descriptor)
{
    // Members by value: the wait for the preview can outlive this service.
    const auto launcher = launcher_;
    const auto externalOpener = externalOpener_;
    const AttachmentOpenStrategy strategy = AttachmentOpenResolver::resolve(descriptor);
    AttachmentOpenOutcome outcome;
    switch (strategy.openMode) {
    case AttachmentOpenMode::unsupported:
        outcome.message = QStringLiteral("No preview or external opener is available for ") + descriptor.fileName +
                          QLatin1Char('.');
        co_return outcome;
    case AttachmentOpenMode::externalApplication:
        // A direct external open passes no success message, because the user got what was asked
        // for.
        co_await openExternally(externalOpener, descriptor, std::nullopt, &outcome);
        co_return outcome;
    case AttachmentOpenMode::inAppPreview:
        break;
    }
    // The dereference relies on strategyFor() setting a preview type for each in-app strategy; a
    // new strategy with this mode needs one too.
    const AttachmentPreviewLaunchResult shown = co_await launcher->openPreview(descriptor, *strategy.previewType);
    if (shown.opened) {
        co_return outcome;
    }
    // Says that the default application was used, so it is passed as the success message. If the
    // external open fails as well, openExternally() puts the failure sentence in its place.
    const QString fallback = shown.message.value_or(QStringLiteral("Could not preview ") + descriptor.fileName +
                                                    QStringLiteral(". Opened it in your default app instead."));
    co_await openExternally(externalOpener, descriptor, fallback, &outcome);
    co_return outcome;
}

}  // namespace corvane
