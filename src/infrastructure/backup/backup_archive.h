// The backup ZIP on disk: writing an app directory into one, and reading one
// that may come from anywhere. Reading treats every entry as hostile: names
// that leave the target folder, links, duplicates and entries larger than
// they claim are refused before anything is written outside the target.
#pragma once

#include "infrastructure/backup/backup_progress.h"

#include <QtCore/QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace corvane {

// A reason the archive cannot be imported; message() is the sentence for the user.
class BackupArchiveRejected : public std::runtime_error {
public:
    explicit BackupArchiveRejected(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message)
    {
    }
    const QString& message() const { return message_; }

private:
    QString message_;
};

// The file is not a ZIP archive the reader can decode; what() is the decoder's message.
class BackupArchiveFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file or folder could not be read or written; what() names it and the reason.
class BackupFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes the archive: a folder named rootName holding every folder and
// regular file below appDirectory (links are neither followed nor stored;
// the live database files directly in appDirectory are left out), then
// databaseSnapshotPath as rootName/data.sqlite. Each entry keeps its
// modification time and mode bits; files are deflated. Reports bytes of
// file content written. Throws BackupFileError; a failed write
// leaves no file at archivePath.
void writeBackupArchive(const QString& archivePath, const QString& appDirectory, const QString& rootName,
                        const QString& databaseSnapshotPath, BackupProgressRelay* progress = nullptr);

// Free bytes on the volume of a folder; none when unknown.
using AvailableBytesFunction = std::function<std::optional<qint64>(const QString& folder)>;
std::optional<qint64> availableBytesOnVolume(const QString& folder);

struct BackupArchiveExtraction {
    QString rootName;       // the archive's one top-level folder
    QString appDirectory;   // that folder inside the target
};

// Validates every entry name of the archive and its shape (one top-level
// folder holding data.sqlite and no live WAL files), checks the free space
// against the declared sizes, then unpacks it into targetFolder. Throws
// BackupArchiveRejected with the user's message, or BackupArchiveFormatError.
BackupArchiveExtraction extractBackupArchive(const QString& archivePath, const QString& targetFolder,
                                             const AvailableBytesFunction& availableBytes = availableBytesOnVolume,
                                             BackupProgressRelay* progress = nullptr);

}  // namespace corvane
