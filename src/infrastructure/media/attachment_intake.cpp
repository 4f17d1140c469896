/*
 * Decides what a file drag over the pane means, counts running imports per dialog, and copies
 * stored attachments into a download folder. A drag goes through the caller's resolver to a
 * surface, and hover changes are reported from one place that remembers the last surface. A
 * download reduces the name to a plain base name, then copies on a background job under the first
 * free name. Failures there come back as an empty result rather than an exception, so the caller
 * learns that nothing was saved but not why.
 */
#include "infrastructure/media/attachment_intake.h"

#include "core/utils/background_job.h"
#include "infrastructure/storage/attachment_storage_service.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

#include <exception>

namespace corvane {

// The resolver is called without a check and must be set. The three callbacks are tested before
// use and may be empty.
DesktopAttachmentDropTarget::DesktopAttachmentDropTarget(SurfaceResolver resolver, HoverCallback onHover,
                                                         DropCallback onDrop, RejectCallback onReject)
    : resolver_(std::move(resolver)),
      onHover_(std::move(onHover)),
      onDrop_(std::move(onDrop)),
      onReject_(std::move(onReject))
{
}

// Drag moves arrive in quick succession; comparing with the stored surface limits the callback to
// real changes. The new surface is stored before the callback runs, so a nested report of the same
// surface ends at once.
void DesktopAttachmentDropTarget::report(std::optional<AttachmentDropSurface> surface)
{
    if (surface == hovered_) {
        return;
    }
    hovered_ = surface;
    if (onHover_) {
        onHover_(surface);
    }
}

void DesktopAttachmentDropTarget::dragMoved(QPointF position)
{
    if (enabled_) {
        report(resolver_(position));
    }
}

// Works while disabled too, so a highlight shown before the target was disabled can still be
// cleared.
void DesktopAttachmentDropTarget::dragLeft()
{
    report(std::nullopt);
}

void DesktopAttachmentDropTarget::dropped(QPointF position, const QStringList& paths, const QStringList& refused)
{
    if (!enabled_) {
        return;
    }
    const std::optional<AttachmentDropSurface> surface = resolver_(position);
    // The hover is cleared before the outcome is decided, so the highlight goes away for accepted,
    // rejected and missed drops alike.
    report(std::nullopt);
    if (!surface) {
        return;
    }
    QStringList readable;
    // Starting from the caller's refusals means one refused item blocks the drop even when each
    // path is readable.
    QStringList rejected = refused;
    for (const QString& path : paths) {
        if (path.isEmpty()) {
            continue;
        }
        if (const auto reason = unreadableReason(path)) {
            rejected.append(*reason);
        } else {
            readable.append(path);
        }
    }
    // Half a drop attached would leave the person to sort out which half.
    if (!rejected.isEmpty()) {
        if (onReject_) {
            onReject_(rejected);
        }
        return;
    }
    if (!readable.isEmpty() && onDrop_) {
        onDrop_(readable);
    }
}

// The order of the checks picks the most specific sentence. exists() follows links, so a link to a
// deleted file is reported as no longer existing.
std::optional<QString> DesktopAttachmentDropTarget::unreadableReason(const QString& path)
{
    const QFileInfo info(path);
    const QString name = info.fileName().isEmpty() ? path : info.fileName();
    if (!info.exists()) {
        return name + QStringLiteral(" could not be attached: it no longer exists.");
    }
    if (info.isDir()) {
        return name + QStringLiteral(" could not be attached: folders cannot be attached.");
    }
    // Tested before the open below, since opening something like a named pipe could block.
    if (!info.isFile()) {
        return name + QStringLiteral(" could not be attached: it is not a regular file.");
    }
    // Permission is tested by really opening the file; it is closed again when the function
    // returns.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return name + QStringLiteral(" could not be attached: permission to read it was denied.");
    }
    return std::nullopt;
}

// A count that falls below one removes its entry: 2 pending with a delta of -2 gives 0, and the
// dialog is gone from the hash. track() adds and later subtracts the same number, so overlapping
// imports of one dialog add up.
void AttachmentImportActivity::add(const QString& dialogId, int delta)
{
    const int next = counts_.value(dialogId, 0) + delta;
    if (next < 1) {
        counts_.remove(dialogId);
    } else {
        counts_.insert(dialogId, next);
    }
    emit changed();
}

QString plainDownloadFileName(const QString& fileName)
{
    QString name = fileName;
    // Both separators are cut on any platform: "a/b\c.txt" has them at 1 and 3, so the name
    // becomes "c.txt". With neither present both searches give -1 and the whole name is kept.
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    name = name.mid(cut + 1);
    // Null characters go before the checks below, so a name that turns into ".." by losing one is
    // still replaced.
    name.remove(QChar(0));
    if (name.trimmed().isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        return QStringLiteral("attachment");
    }
    return name;
}

QStringList attachmentDownloadDestinationDirectories(const std::optional<QString>& downloadsDirectory)
{
    // An empty list leaves downloadNow() no folder to try, and the download ends without a file.
    if (!downloadsDirectory || downloadsDirectory->isEmpty()) {
        return {};
    }
    return {*downloadsDirectory};
}

namespace {

// Streams source into a new file of a free name in folder; the written path
// or none.
std::optional<QString> copyUnderFreeName(const QString& source, const QString& folder, const QString& fileName)
{
    if (!QDir().mkpath(folder)) {
        return std::nullopt;
    }
    const QString extension = [&] {
        // The last dot starts the extension: "a.tar.gz" splits into "a.tar" and ".gz", so its
        // second copy is "a.tar (1).gz".
        const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
        return dot < 0 ? QString() : fileName.mid(dot);
    }();
    const QString stem = fileName.left(fileName.size() - extension.size());
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    for (int counter = 0; counter < 100000; ++counter) {
        const QString candidate = counter == 0 ? fileName
                                               : stem + QStringLiteral(" (") + QString::number(counter) +
                                                     QLatin1Char(')') + extension;
        const QString target = QDir(folder).filePath(candidate);
        // exists() follows links and is false for a dangling one, so links are tested separately
        // and such a name counts as taken.
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
            continue;
        }
        QFile output(target);
        // NewOnly: a file that appeared meanwhile is never overwritten.
        if (!output.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // If the target exists now, another writer took the name, and the next one is tried.
            // Otherwise the folder itself refuses new files, and more names would not help.
            // Nothing has been read from the input yet, so the next attempt still starts at its
            // beginning.
            if (QFileInfo::exists(target)) {
                continue;
            }
            return std::nullopt;
        }
        bool ok = true;
        while (ok && !input.atEnd()) {
            // Reading 1 MiB at a time keeps large attachments out of memory.
            const QByteArray chunk = input.read(1 << 20);
            ok = input.error() == QFileDevice::NoError && output.write(chunk) == chunk.size();
        }
        ok = ok && output.flush();
        output.close();
        if (!ok) {
            // A partial copy is deleted so that it is not mistaken for a finished download.
            output.remove();
            return std::nullopt;
        }
        return QFileInfo::exists(target) ? std::optional<QString>(target) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> downloadNow(const QString& fileName, const std::optional<AppStorageLayout>& layout,
                                   const QString& storagePath, const std::optional<QString>& downloadsDirectory)
{
    try {
        if (!layout || storagePath.trimmed().isEmpty()) {
            return std::nullopt;
        }
        const std::optional<QString> source = resolveLocalAttachmentPath(storagePath, *layout);
        // An empty stored file is treated like a missing one.
        if (!source || !QFileInfo(*source).isFile() || QFileInfo(*source).size() == 0) {
            return std::nullopt;
        }
        const QString name = plainDownloadFileName(fileName);
        for (const QString& folder : attachmentDownloadDestinationDirectories(downloadsDirectory)) {
            if (auto saved = copyUnderFreeName(*source, folder, name)) {
                return saved;
            }
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

}  // namespace

QCoro::Task<std::optional<QString>> downloadStoredAttachment(QString fileName, std::optional<AppStorageLayout> layout,
                                                            QString storagePath,
                                                            std::optional<QString> downloadsDirectory)
{
    try {
        // The job owns its strings and layout, so it depends on nothing of the caller while it
        // runs on the other thread.
        auto job = [fileName = std::move(fileName), layout = std::move(layout), storagePath = std::move(storagePath),
                    downloadsDirectory = std::move(downloadsDirectory)] {
            return downloadNow(fileName, layout, storagePath, downloadsDirectory);
        };
        co_return co_await runBackgroundJob(std::move(job));
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

// Not a coroutine itself: it looks up the folder at once and hands back the task of the other
// overload.
QCoro::Task<std::optional<QString>> downloadStoredAttachment(QString fileName, std::optional<AppStorageLayout> layout,
                                                            QString storagePath)
{
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return downloadStoredAttachment(std::move(fileName), std::move(layout), std::move(storagePath),
                                    downloads.isEmpty() ? std::nullopt : std::optional<QString>(downloads));
}

}  // namespace corvane
