/*
 * Wraps Qt and POSIX calls so that failures surface as FileSystemException with the path and a
 * reason. Existence checks look at the entry itself and not at a link's target, and removal and
 * renaming build on them. New files are created exclusively and with private permissions; a copy
 * or write that fails later removes its partial file before throwing. The containment check
 * resolves links on both paths first and then compares them as text.
 */
#include "infrastructure/storage/storage_file_system.h"

#include "infrastructure/storage/storage_errors.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace

QString fileSystemErrorMessage(const QString& what, const QString& path, const QString& reason)
{
    // The three-argument arg() fills all places in one pass, so a path that itself contains "%3"
    // stays as it is.
    return QStringLiteral("%1 %2: %3").arg(what, path, reason);
}

void makePrivateDirectory(const QString& path)
{
    // Cleaning drops a trailing slash; without that, absolutePath() of "/a/b/" would be "/a/b" and
    // not the parent "/a".
    const QString folder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QFileInfo info(folder);
    if (!info.exists()) {
        const QString parent = info.absolutePath();
        // Missing parents get the default permissions; only the last folder is made private.
        if (parent != folder && !QFileInfo(parent).isDir() && !QDir().mkpath(parent)) {
            throw FileSystemException(
                fileSystemErrorMessage(QStringLiteral("Cannot create folder"), parent, systemReason(errno)), parent);
        }
        // Made private from the start rather than tightened afterwards.
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) {
            throw FileSystemException(
                fileSystemErrorMessage(QStringLiteral("Cannot create folder"), folder, systemReason(errno)), folder);
        }
        // QFileInfo caches what it saw, here that nothing existed. After the refresh the check
        // below also catches EEXIST caused by a file or a dangling link, which mkdir alone lets
        // through.
        info.refresh();
    }
    if (!info.isDir()) {
        throw FileSystemException(
            fileSystemErrorMessage(QStringLiteral("Cannot create folder"), folder, QStringLiteral("Not a directory")),
            folder);
    }
    QFile::setPermissions(folder, kPrivateFolderPermissions);
}

bool pathEntryExists(const QString& path)
{
    // lstat does not follow a link, so a dangling one counts as present; stat would report it as
    // missing.
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

void removePathEntry(const QString& path)
{
    const QFileInfo info(path);
    if (!pathEntryExists(path)) {
        return;
    }
    bool removed = false;
    // isDir() follows links, so a link to a folder needs the second test: it must go to the file
    // branch, which unlinks the link and leaves the folder's contents alone.
    if (info.isDir() && !info.isSymLink()) {
        removed = QDir(path).removeRecursively();
    } else {
        QFile file(path);
        removed = file.remove();
    }
    // A removal that failed because the entry had vanished meanwhile still counts as done.
    if (!removed && pathEntryExists(path)) {
        throw FileSystemException(
            fileSystemErrorMessage(QStringLiteral("Cannot delete"), path, systemReason(errno)), path);
    }
}

void renamePathEntry(const QString& from, const QString& to)
{
    // rename() silently replaces an existing file, so an occupied target is refused first.
    if (pathEntryExists(to)) {
        throw FileSystemException(
            fileSystemErrorMessage(QStringLiteral("Cannot move to"), to, QStringLiteral("File exists")), to);
    }
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        throw FileSystemException(
            fileSystemErrorMessage(QStringLiteral("Cannot move"), from, systemReason(errno)), from);
    }
}

// Climbs from the path to its nearest existing ancestor, collecting the missing names. With
// "/a/link" leading to "/b" and nothing below it, "/a/link/x/y" climbs to "/a/link" with the tail
// "x/y" and gives "/b/x/y".
std::optional<QString> resolveLinksAllowingMissing(const QString& path)
{
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString missingTail;
    while (true) {
        const QFileInfo info(existing);
        if (info.exists()) {
            break;
        }
        // exists() follows links, so a dangling link arrives here as missing; it must be caught
        // before it is taken for an ordinary missing name.
        if (info.isSymLink()) {
            return std::nullopt;  // a dangling link: where it leads is unknown
        }
        const QString parent = info.absolutePath();
        if (parent == existing) {
            break;
        }
        missingTail = missingTail.isEmpty() ? info.fileName() : info.fileName() + QLatin1Char('/') + missingTail;
        existing = parent;
    }
    QString resolved = QFileInfo(existing).canonicalFilePath();
    if (resolved.isEmpty()) {
        return std::nullopt;
    }
    if (!missingTail.isEmpty()) {
        resolved = QDir::cleanPath(resolved + QLatin1Char('/') + missingTail);
    }
    return resolved;
}

bool isInsideFolderResolvingLinks(const QString& path, const QString& folder)
{
    const auto resolvedFolder = resolveLinksAllowingMissing(folder);
    const auto resolvedPath = resolveLinksAllowingMissing(path);
    // A path that cannot be resolved counts as outside.
    if (!resolvedFolder || !resolvedPath) {
        return false;
    }
    // The closing slash keeps siblings out: for "/lib" the prefix is "/lib/", which "/library/x"
    // does not start with. The size test matters for the folder "/", where the path "/" equals the
    // prefix but is not below it.
    const QString prefix = resolvedFolder->endsWith(QLatin1Char('/')) ? *resolvedFolder
                                                                      : *resolvedFolder + QLatin1Char('/');
    return resolvedPath->startsWith(prefix) && resolvedPath->size() > prefix.size();
}

namespace {

// NewOnly fails when an entry is already there, and the permissions apply from creation on. The
// failure is thrown directly and not through failWrite, which would delete an entry this code did
// not create.
void openNewPrivateFile(QFile& file)
{
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kPrivateFilePermissions)) {
        throw FileSystemException(
            fileSystemErrorMessage(QStringLiteral("Cannot create file"), file.fileName(), file.errorString()),
            file.fileName());
    }
}

// Removes the partial file, then reports the failure.
[[noreturn]] void failWrite(QFile& file, const QString& what, const QString& path, const QString& reason)
{
    file.close();
    file.remove();
    throw FileSystemException(fileSystemErrorMessage(what, path, reason), path);
}

}  // namespace

void openRegularFileForReading(QFile& file, const QString& path)
{
    // O_NONBLOCK makes the open of a FIFO or device return at once; the type
    // is then read from the descriptor itself, so nothing can be swapped in
    // between the check and the read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        throw FileSystemException(fileSystemErrorMessage(QStringLiteral("Cannot open"), path, systemReason(errno)),
                                  path);
    }
    // Zeroed so that the folder test below has a defined value when fstat fails; the reason then
    // reads "Not a regular file".
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        const bool isFolder = S_ISDIR(status.st_mode);
        ::close(fd);
        throw FileSystemException(
            fileSystemErrorMessage(QStringLiteral("Cannot read"), path,
                                   isFolder ? QStringLiteral("Is a directory") : QStringLiteral("Not a regular file")),
            path);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // From here the QFile owns the descriptor and closes it; only when this open fails must it be
    // closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw FileSystemException(fileSystemErrorMessage(QStringLiteral("Cannot open"), path, file.errorString()),
                                  path);
    }
}

qint64 copyFilePrivately(const QString& from, const QString& to, QCryptographicHash* hash)
{
    QFile source;
    // Opened before the target is created, so an unreadable source leaves nothing behind.
    openRegularFileForReading(source, from);
    QFile target(to);
    openNewPrivateFile(target);
    // Chunks are 1048576 bytes. A file of 2621440 bytes goes through as two full chunks and one of
    // 524288; the next read returns 0 and ends the loop.
    constexpr qint64 kChunkSize = 1 << 20;
    QByteArray chunk(kChunkSize, Qt::Uninitialized);
    qint64 total = 0;
    while (true) {
        const qint64 read = source.read(chunk.data(), kChunkSize);
        if (read < 0) {
            failWrite(target, QStringLiteral("Cannot read"), from, source.errorString());
        }
        if (read == 0) {
            break;
        }
        if (target.write(chunk.constData(), read) != read) {
            failWrite(target, QStringLiteral("Cannot write"), to, target.errorString());
        }
        // Only the bytes just read are added, since a short last chunk leaves older data behind it
        // in the buffer. After an exception the hash covers part of the file at most and must not
        // be used.
        if (hash != nullptr) {
            hash->addData(QByteArrayView(chunk.constData(), read));
        }
        total += read;
    }
    // QFile buffers writes, so a full disk may show only at this flush or at the close below; both
    // are checked before the copy counts as complete.
    if (!target.flush()) {
        failWrite(target, QStringLiteral("Cannot write"), to, target.errorString());
    }
    target.close();
    if (target.error() != QFileDevice::NoError) {
        failWrite(target, QStringLiteral("Cannot write"), to, target.errorString());
    }
    return total;
}

void writeFilePrivately(const QString& to, const QByteArray& bytes)
{
    QFile target(to);
    openNewPrivateFile(target);
    // Empty input is valid: zero bytes written equals its size, and an empty file results.
    if (target.write(bytes) != bytes.size() || !target.flush()) {
        failWrite(target, QStringLiteral("Cannot write"), to, target.errorString());
    }
    target.close();
}

}  // namespace corvane
