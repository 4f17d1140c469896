// File-system steps shared by the storage services: private folders and
// files, deletion that never follows a symbolic link out of the library, and
// the check that a path lies inside a folder once links are resolved.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>
#include <QtCore/QFileDevice>
#include <QtCore/QString>

#include <optional>

namespace corvane {

// The library's folders and files are readable by their owner only.
inline constexpr QFileDevice::Permissions kPrivateFolderPermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
inline constexpr QFileDevice::Permissions kPrivateFilePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Creates the folder with its missing parents and makes the folder itself
// private (an existing one is tightened). Throws FileSystemException.
void makePrivateDirectory(const QString& path);

// Whether anything (a file, a folder, or a link, even a dangling one) is at path.
bool pathEntryExists(const QString& path);

// Removes whatever is at path: a folder with its contents, a file, or a link
// as a link (never what it points to). Nothing there is not an error.
// Throws FileSystemException when something stays.
void removePathEntry(const QString& path);

// Renames from to to, replacing nothing. Throws FileSystemException.
void renamePathEntry(const QString& from, const QString& to);

// The absolute, cleaned path with every symbolic link of its existing part
// resolved; the part that does not exist yet is appended as written. None
// when a dangling link lies on the way.
std::optional<QString> resolveLinksAllowingMissing(const QString& path);

// True when path lies strictly below folder after resolving symbolic links
// of both (so a link inside folder that points elsewhere is outside).
bool isInsideFolderResolvingLinks(const QString& path, const QString& folder);

// Opens path for reading only when it is a regular file, without waiting on
// what is not (a FIFO would block the open until a writer came). Throws
// FileSystemException: "Cannot read <path>: Not a regular file" and the like.
void openRegularFileForReading(QFile& file, const QString& path);

// Copies a regular file by streaming it (memory stays flat for any size) to
// a new file at to, created private and without executable bits; an entry
// already at to is an error. When hash is given every byte passes through it.
// Returns the number of bytes copied. On failure the partial copy is removed
// and FileSystemException is thrown.
qint64 copyFilePrivately(const QString& from, const QString& to, QCryptographicHash* hash = nullptr);

// Writes bytes to a new private file at to, as copyFilePrivately does.
void writeFilePrivately(const QString& to, const QByteArray& bytes);

// "<what> <path>: <reason>" for a FileSystemException.
QString fileSystemErrorMessage(const QString& what, const QString& path, const QString& reason);

}  // namespace corvane
