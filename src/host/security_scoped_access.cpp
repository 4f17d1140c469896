/*
 * Creates folder bookmarks, resolves them again and tracks which folder is currently in use. A
 * bookmark stores a cleaned path with the device and inode found there; activation looks the path
 * up again and compares the two numbers. The manager holds the current path and the start and stop
 * counters, which activateBookmark and stopAccessing change. The channel handler translates calls
 * into these methods and turns FolderAccessError into an error answer.
 */
#include "host/security_scoped_access.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QVariantMap>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace corvane::host {

namespace {

const QString kInvalidData = QStringLiteral("Invalid bookmark data.");

// Makes the path absolute and tidies it as text: "/a/./b/../c/" becomes "/a/c". Symbolic links are
// not resolved. Creation and activation both use it, so equal folders written differently compare
// equal.
QString standardised(const QString& path)
{
    return QDir::cleanPath(QDir(path).absolutePath());
}

// stat follows symbolic links, so device and inode are those of the link's target. A link pointed
// at another folder therefore shows up as a changed identity.
bool statPath(const QString& path, struct stat& info)
{
    const QByteArray native = QFile::encodeName(path);
    return ::stat(native.constData(), &info) == 0;
}

}  // namespace

SecurityScopedBookmarkManager& SecurityScopedBookmarkManager::shared()
{
    static SecurityScopedBookmarkManager manager;
    return manager;
}

// Any existing path is accepted here, even a plain file; the directory check comes with
// activation.
QString SecurityScopedBookmarkManager::createBookmark(const QString& path) const
{
    const QString standard = standardised(path);
    struct stat info {};
    if (!statPath(standard, info)) {
        throw FolderAccessError(
            QStringLiteral("The bookmark of “%1” could not be created: %2.")
                .arg(standard, QString::fromLocal8Bit(std::strerror(errno)))
                .toStdString());
    }
    QVariantMap reference;
    reference.insert(QStringLiteral("path"), standard);
    // Stored through the same qlonglong cast that activation applies to the fresh values, so both
    // sides of the comparison convert alike.
    reference.insert(QStringLiteral("device"), qlonglong(info.st_dev));
    reference.insert(QStringLiteral("inode"), qlonglong(info.st_ino));
    return QString::fromLatin1(method_codec::encodeValue(reference)->toBase64());
}

SecurityScopedBookmarkManager::ActivationResult SecurityScopedBookmarkManager::activateBookmark(
    const QString& base64)
{
    // The abort option rejects input with a stray character, which the default decoding would
    // skip.
    const auto decoded = QByteArray::fromBase64Encoding(
        base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || base64.isEmpty() || decoded.decoded.isEmpty()) {
        throw FolderAccessError(kInvalidData.toStdString());
    }
    const auto value = method_codec::decodeValue(decoded.decoded);
    const QVariantMap reference = value ? value->toMap() : QVariantMap();
    const QVariant storedPath = reference.value(QStringLiteral("path"));
    const QVariant device = reference.value(QStringLiteral("device"));
    const QVariant inode = reference.value(QStringLiteral("inode"));
    // canConvert accepts integers of whatever width the codec returns, and rejects a missing
    // number. It judges types, not content, so a string like "abc" would pass; strings are
    // therefore excluded by name.
    if (!value || value->typeId() != QMetaType::QVariantMap ||
        storedPath.typeId() != QMetaType::QString || storedPath.toString().isEmpty() ||
        !device.canConvert<qlonglong>() || !inode.canConvert<qlonglong>() ||
        device.typeId() == QMetaType::QString || inode.typeId() == QMetaType::QString) {
        throw FolderAccessError(kInvalidData.toStdString());
    }
    const QString path = standardised(storedPath.toString());
    struct stat info {};
    if (!statPath(path, info)) {
        throw FolderAccessError(
            QStringLiteral("The bookmarked folder “%1” no longer exists.").arg(path).toStdString());
    }
    // A stale bookmark still activates. If inode 41 was stored and the path now has inode 77, the
    // caller receives the path with isStale set and decides what to do.
    const bool isStale = qlonglong(info.st_dev) != device.toLongLong() ||
                         qlonglong(info.st_ino) != inode.toLongLong();

    // Moving from "/a" to "/b" ends "/a" before "/b" is checked, so a failed check leaves no
    // current path. Activating "/a" again counts another start and no stop.
    if (currentPath_ && *currentPath_ != path) {
        stopAccessing();
    }
    const QByteArray native = QFile::encodeName(path);
    // On a directory, read permission allows listing and execute permission allows entering; both
    // are required.
    if (!S_ISDIR(info.st_mode) || ::access(native.constData(), R_OK | X_OK) != 0) {
        throw FolderAccessError(
            "The selected directory could not be opened with security scoped access.");
    }
    currentPath_ = path;
    ++startCount_;
    return {path, isStale};
}

// Can be repeated: without a current path the counter stays as it is.
void SecurityScopedBookmarkManager::stopAccessing()
{
    if (currentPath_) {
        ++stopCount_;
    }
    currentPath_.reset();
}

void handleSecurityScopedAccess(SecurityScopedBookmarkManager& manager, const MethodCall& call,
                                MethodResult& result)
{
    // Checked before the method name, so stopAccessing needs an argument map too, although it
    // reads nothing from it.
    if (call.arguments.typeId() != QMetaType::QVariantMap) {
        result.error(QStringLiteral("invalid_arguments"),
                     QStringLiteral("Missing security scoped access arguments."));
        return;
    }
    const QVariantMap arguments = call.arguments.toMap();
    // Missing and wrongly typed values become an empty string, so the isEmpty checks below catch
    // those cases along with a truly empty one.
    auto nonEmptyString = [&arguments](const QString& key) {
        const QVariant value = arguments.value(key);
        return value.typeId() == QMetaType::QString ? value.toString() : QString();
    };
    try {
        if (call.method == QLatin1String("createBookmark")) {
            const QString path = nonEmptyString(QStringLiteral("path"));
            if (path.isEmpty()) {
                throw FolderAccessError("Missing bookmark path.");
            }
            result.success(manager.createBookmark(path));
        } else if (call.method == QLatin1String("activateBookmark")) {
            const QString bookmark = nonEmptyString(QStringLiteral("bookmark"));
            if (bookmark.isEmpty()) {
                throw FolderAccessError("Missing bookmark data.");
            }
            const auto activation = manager.activateBookmark(bookmark);
            QVariantMap answer;
            answer.insert(QStringLiteral("path"), activation.path);
            answer.insert(QStringLiteral("isStale"), activation.isStale);
            result.success(answer);
        } else if (call.method == QLatin1String("stopAccessing")) {
            manager.stopAccessing();
            result.success();
        } else {
            result.notImplemented();
        }
    } catch (const FolderAccessError& error) {
        result.error(QStringLiteral("security_scoped_access_failed"),
                     QString::fromStdString(error.what()));
    }
}

}  // namespace corvane::host
