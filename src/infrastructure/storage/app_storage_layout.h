// The library's folder (the app directory) and the fixed entries inside it;
// turns the root-relative paths that the database stores into absolute paths
// and back, and names new attachment files.
#pragma once

#include <QtCore/QString>

namespace corvane {

class AppStorageLayout {
public:
    explicit AppStorageLayout(QString appRootPath);

    const QString& appRootPath() const { return appRootPath_; }

    QString databaseFilePath() const;          // "data.sqlite"
    QString attachmentsDirectoryPath() const;  // "attachments"
    QString thumbnailsDirectoryPath() const;   // "thumbnails"
    QString metadataFilePath() const;          // "corvane.storage.json"

    // The last component of the normalised root, or the normalised root
    // itself when that has none ("/").
    QString rootFolderName() const;

    // The absolute path of a stored path. A relative one is joined to the
    // root ("" gives the root); an absolute one comes back normalised and
    // unchecked. Throws StoragePathError when a relative path climbs out.
    QString resolveStoragePath(const QString& storagePath) const;

    // For attachment files (read, opened, copied, deleted): the same
    // resolution, and the result must lie inside the attachments folder once
    // symbolic links are resolved. The database may come from an imported
    // backup, so an absolute path, a link leading out, or the folder itself is
    // refused with StoragePathError.
    QString resolveAttachmentFilePath(const QString& storagePath) const;

    // The stored form of absolutePath relative to the root; a path outside
    // comes back starting with "../" (not refused here).
    QString toStoredRelativePath(const QString& absolutePath) const;

    // "/"-separated, cleaned, without a leading "/"; "", "." and "/" give "".
    // Leading ".." segments stay.
    static QString normalizeStoragePath(const QString& path);

    // attachments/<bucket>/<token>_<stem><.ext> for a new managed file.
    // The stored file name is cut to maxNameBytes (the file system's limit on
    // one name), shortening the stem first and keeping the extension.
    static QString buildManagedStoragePath(const QString& token, const QString& fileName, int maxNameBytes = 255);
    static QString sanitizeToken(const QString& token);
    static QString sanitizeStem(const QString& stem);
    static QString sanitizeExtension(const QString& extension);

    friend bool operator==(const AppStorageLayout&, const AppStorageLayout&) = default;

private:
    QString entryPath(const QString& name) const;

    QString appRootPath_;
};

// POSIX normalisation: repeated separators collapse, "." segments go, ".."
// removes the segment before it (leading ".." of a relative path stays; at
// the root it is dropped). "" gives ".".
QString normalizePosixPath(const QString& path);

// The extension of the last component of fileName, from its last "." on;
// empty when there is none or the only dot starts the name.
QString fileNameExtension(const QString& fileName);

}  // namespace corvane
