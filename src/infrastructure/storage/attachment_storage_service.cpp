#include "infrastructure/storage/attachment_storage_service.h"

#include "core/utils/background_job.h"
#include "core/utils/id_generator.h"
#include "infrastructure/storage/storage_errors.h"
#include "infrastructure/storage/storage_file_system.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>

#include <stdexcept>

#include <unistd.h>

namespace corvane {

std::optional<QString> AttachmentDescriptor::normalizedExtension() const
{
    const QString extension = fileNameExtension(fileName).trimmed().toLower();
    // fileNameExtension keeps the dot, so "photo.JPG" gives "jpg". A name ending in a bare dot
    // leaves nothing here and counts as having no extension.
    const QString bare = extension.startsWith(QLatin1Char('.')) ? extension.mid(1) : extension;
    if (bare.isEmpty()) {
        return std::nullopt;
    }
    return bare;
}

std::optional<QString> AttachmentDescriptor::normalizedMimeType() const
{
    if (!mimeType) {
        return std::nullopt;
    }
    const QString normalized = mimeType->trimmed().toLower();
    if (normalized.isEmpty()) {
        return std::nullopt;
    }
    return normalized;
}

namespace {

// The longest file name the attachments' file system takes (255 on the usual ones).
int maxFileNameBytes(const AppStorageLayout& layout)
{
    // pathconf gives -1 on failure, for instance when the folder doesn't exist, and 255 is then
    // used. The upper bound also keeps the cast to int in range.
    const long limit = ::pathconf(QFile::encodeName(layout.attachmentsDirectoryPath()).constData(), _PC_NAME_MAX);
    return limit > 0 && limit < 4096 ? static_cast<int>(limit) : 255;
}

}  // namespace

AttachmentStorageService::AttachmentStorageService(IdGenerator& ids, AppStorageLayout layout)
    : ids_(&ids), layout_(std::move(layout))
{
}

QCoro::Task<StoredAttachmentFile> AttachmentStorageService::importSource(AttachmentImportSource source)
{
    // Everything the copy needs is taken now: the service may be torn down
    // with its scope while the copy runs.
    const AppStorageLayout layout = layout_;
    const QString storedPath =
        AppStorageLayout::buildManagedStoragePath(ids_->newId(), source.fileName, maxFileNameBytes(layout));
    // Resolved before the job is made, so a refused destination fails the import with nothing
    // written.
    const QString destination = layout.resolveAttachmentFilePath(storedPath);
    auto job = [layout, destination, source = std::move(source)]() -> StoredAttachmentFile {
        // The two-character bucket folder may not exist yet for a new token.
        makePrivateDirectory(QFileInfo(destination).absolutePath());
        QCryptographicHash hash(QCryptographicHash::Sha256);
        qint64 size = 0;
        // A path takes precedence when the source carries bytes as well. The copy is given the
        // hash, so the file needn't be read a second time for its digest.
        if (source.sourcePath) {
            size = copyFilePrivately(*source.sourcePath, destination, &hash);
        } else if (source.bytes) {
            writeFilePrivately(destination, *source.bytes);
            hash.addData(*source.bytes);
            size = source.bytes->size();
        } else {
            throw std::invalid_argument("Attachment source did not include data.");
        }
        // The path to record is derived from the destination actually written, which keeps it
        // relative to the root even though the job works with absolute paths.
        return StoredAttachmentFile{source.fileName, layout.toStoredRelativePath(destination), size,
                                    QString::fromLatin1(hash.result().toHex())};
    };
    co_return co_await runBackgroundJob(std::move(job));
}

QString AttachmentStorageService::resolvePath(const QString& storagePath) const
{
    return layout_.resolveAttachmentFilePath(storagePath);
}

QCoro::Task<> AttachmentStorageService::deleteStoredFile(QString storagePath)
{
    const QString path = layout_.resolveAttachmentFilePath(storagePath);
    const QFileInfo info(path);
    // isDir follows links, so a link to a folder needs the extra test: it is removed like a file,
    // while a real folder is left alone.
    if (!pathEntryExists(path) || (info.isDir() && !info.isSymLink())) {
        co_return;
    }
    removePathEntry(path);

    // Both paths are normalised because the loop compares them as text.
    const QString attachments = normalizePosixPath(layout_.attachmentsDirectoryPath());
    QString folder = normalizePosixPath(info.absolutePath());
    // The added "/" keeps a sibling such as "attachments2" out of the climb. For
    // "attachments/ab/ab12_x.jpg" the loop handles "ab", then reaches the attachments folder and
    // stops.
    while (folder != attachments && folder.startsWith(attachments + QLatin1Char('/'))) {
        const QFileInfo folderInfo(folder);
        if (folderInfo.isDir() && !folderInfo.isSymLink()) {
            // Hidden and system entries count as content too, so a folder holding only a dot file
            // stays. Once one folder stays, its parents can't be empty either, which is why the
            // loop ends.
            if (!QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
                break;
            }
            if (!QDir().rmdir(folder)) {
                break;  // someone else's entry appeared, or the folder is not ours to remove
            }
        }
        folder = normalizePosixPath(QFileInfo(folder).absolutePath());
    }
    co_return;
}

std::optional<QString> resolveLocalAttachmentPath(const QString& storagePath, const AppStorageLayout& layout)
{
    const QString trimmed = storagePath.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1String("indexeddb://"))) {
        return std::nullopt;
    }
    QString path = trimmed;
    if (trimmed.startsWith(QLatin1String("file://"))) {
        const QUrl url(trimmed, QUrl::StrictMode);
        if (!url.isValid() || !url.isLocalFile() || url.toLocalFile().isEmpty()) {
            return std::nullopt;
        }
        path = url.toLocalFile();
    }
    return layout.resolveAttachmentFilePath(path);
}

}  // namespace corvane
