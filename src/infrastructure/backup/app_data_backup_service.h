// Backing the whole library up into one ZIP file and importing such a file
// back in place of the library, with the two pickers the drawer shows first
// and the safety backup the sync engine takes before it replaces local data.
#pragma once

#include "core/utils/clock.h"
#include "infrastructure/backup/backup_archive.h"
#include "infrastructure/backup/backup_progress.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/storage/app_storage_layout.h"
#include "infrastructure/storage/app_storage_manager.h"
#include "infrastructure/storage/storage_errors.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace corvane {

struct AppDataBackupResult {
    QString archivePath;
    QString fileName;
};

struct AppDataImportResult {
    QString fileName;
};

// The import failed after the live database was closed: the caller must
// reload local data before anything touches the database again.
class AppDataImportException : public AppStorageException {
public:
    using AppStorageException::AppStorageException;
    bool currentDatabaseWasClosed() const { return true; }
};

// One group of accepted file types in an open-file picker.
struct FileTypeGroup {
    QString label;
    QStringList mimeTypes;
    QStringList uniformTypeIdentifiers;
    QStringList extensions;
};

// Shows the window system's open-file picker; gives the chosen path, or none
// when cancelled. Throws UnsupportedOperationError when it cannot be shown.
using FileChooser = std::function<QCoro::Task<std::optional<QString>>(
    FileTypeGroup acceptedTypes, std::optional<QString> initialDirectory, QString confirmButtonText)>;

// The points an import passes, in order; crash tests stop the process at each.
enum class BackupImportStep {
    extracted,
    checked,
    markerWritten,
    liveDatabaseClosed,
    liveDirectoryMoved,
    importedDirectoryMoved,
    markerUpdated,
};

// Work on the imported copy once it passed its checks and before its sync
// bookkeeping is emptied: the copy's database (open) and its folder.
using ImportedLibraryPreparer = std::function<QCoro::Task<>(AppDatabase* imported, QString importedRootPath)>;

struct AppDataBackupOptions {
    // Bytes done of bytes in total while archiving, copying or unpacking.
    BackupProgressCallback progress;
    AvailableBytesFunction availableBytes = availableBytesOnVolume;
    std::function<void(BackupImportStep)> importStepObserver;
    ImportedLibraryPreparer prepareImportedLibrary;
};

class AppDataBackupService {
public:
    AppDataBackupService(AppDatabase& database, AppStorageLayout layout, AppStorageManager storageManager = {},
                         const Clock& clock = Clock::system(), AppDataBackupOptions options = {});

    // Writes one archive into the folder; throws AppStorageException.
    QCoro::Task<AppDataBackupResult> createBackupInDirectory(QString destinationDirectoryPath);

    // Replaces the library with the archive's; throws AppStorageException,
    // or AppDataImportException once the live database was closed.
    QCoro::Task<AppDataImportResult> importBackupArchive(QString archivePath);

    QCoro::Task<std::optional<QString>> pickBackupDestinationDirectory() const;
    QCoro::Task<std::optional<QString>> pickBackupArchiveFile() const;

    // The process-wide open-file picker (set once by the shell).
    static void setDefaultFileChooser(FileChooser chooser);
    // Downloads when the platform names it and it exists, else Documents.
    static QString preferredInitialDirectory();
    // "corvane_backup_2026-03-07_09-05-02_041.zip" for that local time.
    static QString archiveFileName(const QDateTime& localTime);

private:
    AppDatabase& database_;
    AppStorageLayout layout_;
    AppStorageManager storageManager_;
    const Clock& clock_;
    AppDataBackupOptions options_;
    FileChooser fileChooser_;
};

struct LocalSafetyBackupResult {
    QString archivePath;
};

class LocalSafetyBackupService {
public:
    virtual ~LocalSafetyBackupService() = default;
    virtual QCoro::Task<LocalSafetyBackupResult> createSafetyBackup() = 0;
};

// The sync engine's safety backup: an archive in "Corvane Safety Backups"
// directly inside the per-user application-support folder.
class AppDataSafetyBackupService final : public LocalSafetyBackupService {
public:
    AppDataSafetyBackupService(AppDatabase& database, AppStorageLayout layout, QString applicationSupportPath,
                               const Clock& clock = Clock::system());
    QCoro::Task<LocalSafetyBackupResult> createSafetyBackup() override;

    static constexpr const char* kFolderName = "Corvane Safety Backups";

private:
    QString applicationSupportPath_;
    AppDataBackupService backupService_;
};

}  // namespace corvane
