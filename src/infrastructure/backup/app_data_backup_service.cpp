/*
 * Packs the library into one ZIP and puts such a ZIP back in the library's place. A backup
 * snapshots the live database into a temporary work folder, builds the archive there and copies
 * the finished file to the destination. An import unpacks and checks the archive in a staging
 * folder beside the app directory, closes the live database and then swaps the two directories by
 * rename; ImportState tells the clean-up what to undo. Both coroutines hold a caught exception
 * until their clean-up has run, then turn it into the type the caller gets. Nothing here reopens
 * the live database after an import has closed it.
 */
#include "infrastructure/backup/app_data_backup_service.h"

#include "core/utils/app_logger.h"
#include "core/utils/background_job.h"
#include "core/utils/id_generator.h"
#include "infrastructure/backup/backup_import_journal.h"
#include "infrastructure/backup/restore_reset_marker_store.h"
#include "infrastructure/database/imported_database.h"
#include "infrastructure/repositories/dialog_index_refresh.h"
#include "infrastructure/storage/storage_file_system.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLockFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QSaveFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include <memory>
#include <mutex>

namespace corvane {

namespace {

const QString kCategory = QStringLiteral("storage");
constexpr qint64 kCopyBufferSize = 1024 * 1024;

// Files that steer this one machine at its next start: brought in from
// another installation they would reset or overwrite the imported library.
const QStringList kMachineControlEntries = {
    QStringLiteral(".corvane_start_as_new_install"),
    QStringLiteral("app_storage_selection.json"),
    QStringLiteral(".corvane_legacy_import"),
    QStringLiteral(".corvane_legacy_import_backup"),
};

// Guards defaultFileChooser(). Both are function-local statics, built on first use, so a call made
// while another file's statics are still being set up finds them constructed.
std::mutex& chooserMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The caller holds chooserMutex() for as long as it uses the returned reference. The chooser
// starts empty, which pickBackupArchiveFile() reports as not available.
FileChooser& defaultFileChooser()
{
    static FileChooser chooser;
    return chooser;
}

// Runs from year down to milliseconds in fixed widths, so names sort by time, and holds no colon,
// which some file systems refuse. Two calls within one millisecond give the same text: a backup
// then stops at its name check, an import clears the older staging folder.
QString timestampText(const QDateTime& localTime)
{
    return localTime.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss_zzz"));
}

// An exception_ptr can only be sorted by throwing it again. The message is filled in just when the
// result is true. The pointer must not be null, as rethrowing a null one is undefined; both
// callers test for a failure first.
bool isFileSystemError(const std::exception_ptr& error, QString* message)
{
    try {
        std::rethrow_exception(error);
    } catch (const FileSystemException& e) {
        *message = e.message();
        return true;
    } catch (const BackupFileError& e) {
        *message = QString::fromUtf8(e.what());
        return true;
    } catch (...) {
        return false;
    }
}

const char kBackupFolderPrefix[] = "corvane_backup_";
const char kBackupFolderLockName[] = ".corvane_backup.lock";
// A folder of an older version has no lock; once this old it is no backup's.
constexpr qint64 kUnlockedFolderAgeSeconds = 24 * 60 * 60;

// Removes the work folders of backups that were killed: their lock names a
// process that is gone (or, without a lock, they are a day old). A running
// backup's lock is held, so its folder stays.
void removeStaleBackupFolders(const QString& temporaryRoot)
{
    // Repeats kBackupFolderPrefix and the six characters QTemporaryDir puts in place of XXXXXX; a
    // change to either has to be made here too, or left-over folders are no longer found. The
    // anchors keep longer names, such as those from archiveFileName(), out of the match.
    static const QRegularExpression name(QStringLiteral("^corvane_backup_[A-Za-z0-9]{6}$"));
    const QDir root(temporaryRoot);
    // Symbolic links are left out, so a link with a fitting name cannot lead the removal into a
    // folder elsewhere.
    for (const QString& entry : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden)) {
        if (!name.match(entry).hasMatch()) {
            continue;
        }
        const QString folder = root.filePath(entry);
        const QString lockPath = folder + QLatin1Char('/') + QLatin1String(kBackupFolderLockName);
        // A backup makes its folder first and the lock a moment later, so a folder without a lock
        // may belong to one that is just starting. Its age decides then: at 86400 seconds it still
        // stays, at 86401 it goes.
        if (QFileInfo::exists(lockPath)) {
            QLockFile lock(lockPath);
            lock.setStaleLockTime(0);  // stale only when its process is gone
            // Does not wait: a running backup makes this fail at once and its folder is kept. On
            // success the lock is held here while the folder is removed, lock file included.
            if (lock.tryLock(0)) {
                QDir(folder).removeRecursively();
            }
        } else if (QFileInfo(folder).lastModified().secsTo(QDateTime::currentDateTime()) > kUnlockedFolderAgeSeconds) {
            QDir(folder).removeRecursively();
        }
    }
}

// Copies the finished archive into the destination: it appears under its
// name only once complete.
void copyIntoPlace(const QString& from, const QString& to, const std::shared_ptr<BackupProgressRelay>& progress)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) {
        throw FileSystemException(fileSystemErrorMessage(QStringLiteral("Cannot read"), from, source.errorString()), from);
    }
    // QSaveFile writes to a temporary file and renames it in commit(). A throw before that
    // destroys the object, which drops the temporary file and leaves nothing under the target
    // name.
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly)) {
        throw FileSystemException(fileSystemErrorMessage(QStringLiteral("Cannot write"), to, target.errorString()), to);
    }
    // The archive holds the whole library: its owner's alone, like the library.
    if (!target.setPermissions(kPrivateFilePermissions)) {
        throw FileSystemException(fileSystemErrorMessage(QStringLiteral("Cannot write"), to, target.errorString()), to);
    }
    // Starts a new pass of the progress: the total is now the size of the finished archive, no
    // longer the sum of the files that writeBackupArchive() counted.
    progress->setTotal(source.size());
    QByteArray buffer(kCopyBufferSize, Qt::Uninitialized);
    qint64 copied = 0;
    for (;;) {
        // A negative count is a read error and 0 is the end. A count smaller than the buffer is
        // neither, so the loop goes on.
        const qint64 count = source.read(buffer.data(), buffer.size());
        if (count < 0) {
            throw FileSystemException(fileSystemErrorMessage(QStringLiteral("Cannot read"), from, source.errorString()),
                                      from);
        }
        if (count == 0) {
            break;
        }
        if (target.write(buffer.constData(), count) != count) {
            throw FileSystemException(fileSystemErrorMessage(QStringLiteral("Cannot write"), to, target.errorString()),
                                      to);
        }
        copied += count;
        progress->report(copied);
    }
    // Buffered data may reach the disk only now, so a full disk can show here although each
    // write() succeeded.
    if (!target.commit()) {
        throw FileSystemException(fileSystemErrorMessage(QStringLiteral("Cannot write"), to, target.errorString()), to);
    }
}

// Hashes the file through the device, piece by piece, so a large archive is not held in memory.
// The result is 64 lowercase hexadecimal digits; a read that fails midway throws and gives no
// partial hash.
QString sha256OfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileSystemException(fileSystemErrorMessage(QStringLiteral("Cannot read"), path, file.errorString()), path);
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) {
        throw FileSystemException(fileSystemErrorMessage(QStringLiteral("Cannot read"), path, file.errorString()), path);
    }
    return QString::fromLatin1(hash.result().toHex());
}

// Where an import stands; read by the clean-up whatever happened.
struct ImportState {
    // Set once the reset marker has been written. If the import does not complete, the clean-up
    // clears the marker again.
    bool markerWritten = false;
    // Decides the type of the exception: from here on a failure reaches the caller as
    // AppDataImportException, which tells it to reload local data.
    bool databaseClosed = false;
    // The previous library now lies in the staging folder. While completed is still false, this is
    // what makes the clean-up move it back.
    bool liveMoved = false;
    // Set once the imported library stands at the app root. A later failure is still thrown, but
    // the swap is no longer undone.
    bool completed = false;
    QString keptStagingFolder;  // set when the previous library could not be put back
};

// Unpacks and checks the archive (off the UI thread); the imported app directory.
QString extractAndCheck(const QString& archivePath, const QString& extracted, const AvailableBytesFunction& available,
                        const std::shared_ptr<BackupProgressRelay>& progress)
{
    const BackupArchiveExtraction extraction = extractBackupArchive(archivePath, extracted, available, progress.get());
    const QString imported = extraction.appDirectory;
    if (!QFileInfo(imported).isDir()) {
        throw AppStorageException(QStringLiteral("The selected backup ZIP is missing its app directory."));
    }
    const QString database = imported + QStringLiteral("/data.sqlite");
    // The archive check goes by the name alone, so a folder entry such as app/data.sqlite/ passes
    // it; isFile() turns it away here.
    if (!QFileInfo(database).isFile()) {
        throw AppStorageException(QStringLiteral("The selected backup ZIP is missing data.sqlite."));
    }
    // The full integrity check reads every page: its own step of the progress.
    const qint64 databaseSize = QFileInfo(database).size();
    progress->setTotal(databaseSize);
    checkImportedDatabaseFile(database);
    progress->report(databaseSize);
    removeLegacyTriggers(database);
    for (const QString& entry : kMachineControlEntries) {
        // Done while the copy is still in staging, so the swap cannot bring one of these files to
        // the app root.
        removePathEntry(imported + QLatin1Char('/') + entry);
    }
    // An archive need not have entries for these two folders; the imported library gets them
    // before it takes over.
    makePrivateDirectory(imported + QStringLiteral("/attachments"));
    makePrivateDirectory(imported + QStringLiteral("/thumbnails"));
    return imported;
}

// Takes its arguments by value, since a coroutine that is suspended keeps references but not the
// objects behind them. On success the database is closed again when this returns:
// importBackupArchive() next works on the file by its path and later renames the folder it lies
// in.
QCoro::Task<> openImportedDatabase(QString path, QString root, ImportedLibraryPreparer prepare)
{
    // A file the raw checks let through can still fail the upgrade: that is
    // a refusal of the archive, not an error of the import.
    std::optional<QString> refusal;
    AppDatabase imported(path, DialogIndexRefresh::upkeep());
    try {
        co_await imported.ready();
        // Sends one statement through the opened database, so an SqlError that shows only on first
        // use still counts as a refusal of the archive.
        auto probe = [](SqlConnection& connection) { connection.select(QStringLiteral("SELECT 1;")); };
        co_await imported.execute(probe);
    } catch (const SqlError& error) {
        refusal = QStringLiteral("The selected backup ZIP contains a data.sqlite file that cannot be validated: ")
                  + QString::fromUtf8(error.what());
    }
    if (refusal) {
        throw AppStorageException(*refusal);
    }
    // An empty preparer, the default in AppDataBackupOptions, skips this step.
    if (prepare) {
        // Its errors are database and file texts: the person gets a plain
        // sentence, the log keeps the detail. Nothing live has changed yet.
        std::optional<QString> failure;
        try {
            co_await prepare(&imported, root);
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        if (failure) {
            AppLogger::instance().error(QStringLiteral("could not prepare the imported backup's library"),
                                        QStringLiteral("storage"), AppLogValue(*failure));
            throw AppStorageException(QStringLiteral(
                "The selected backup could not be prepared for import. Your current library was not changed."));
        }
    }
    // Brings what the upgrade and the preparer wrote into data.sqlite itself before the close, so
    // the later steps that open or move this file find the changes in it.
    co_await imported.checkpoint();
    imported.close();
}

}  // namespace

// The database and the clock are held by reference: both have to outlive the service and each
// coroutine started on it.
AppDataBackupService::AppDataBackupService(AppDatabase& database, AppStorageLayout layout,
                                           AppStorageManager storageManager, const Clock& clock,
                                           AppDataBackupOptions options)
    : database_(database), layout_(std::move(layout)), storageManager_(std::move(storageManager)), clock_(clock),
      options_(std::move(options))
{
    // The chooser is copied once, here. A service built before setDefaultFileChooser() was called
    // keeps the earlier chooser, which may be empty.
    const std::lock_guard lock(chooserMutex());
    fileChooser_ = defaultFileChooser();
}

void AppDataBackupService::setDefaultFileChooser(FileChooser chooser)
{
    const std::lock_guard lock(chooserMutex());
    defaultFileChooser() = std::move(chooser);
}

QString AppDataBackupService::archiveFileName(const QDateTime& localTime)
{
    return QStringLiteral("corvane_backup_") + timestampText(localTime) + QStringLiteral(".zip");
}

QString AppDataBackupService::preferredInitialDirectory()
{
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!downloads.isEmpty() && QFileInfo(downloads).isDir()) {
        return downloads;
    }
    // Returned without a check, so it may be empty or name a folder that does not exist.
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QCoro::Task<std::optional<QString>> AppDataBackupService::pickBackupDestinationDirectory() const
{
    const std::optional<QString> path =
        co_await storageManager_.pickRootDirectory(QStringLiteral("Save backup here"), preferredInitialDirectory());
    // A blank path counts as cancelled, the same as no path.
    if (!path || path->trimmed().isEmpty()) {
        co_return std::nullopt;
    }
    co_return path;
}

QCoro::Task<std::optional<QString>> AppDataBackupService::pickBackupArchiveFile() const
{
    // Used for two cases the person need not tell apart: no chooser was set, or the chooser says
    // that it cannot be shown.
    const QString unavailable = QStringLiteral("Choosing a backup file is not available on this platform.");
    if (!fileChooser_) {
        throw AppStorageException(unavailable);
    }
    // Names the same type in several ways, because pickers differ in what they filter by: MIME
    // types, Apple's uniform type identifiers or file extensions.
    const FileTypeGroup zipArchives{QStringLiteral("ZIP archives"),
                                    {QStringLiteral("application/zip"), QStringLiteral("application/x-zip-compressed")},
                                    {QStringLiteral("public.zip-archive")},
                                    {QStringLiteral("zip")}};
    std::optional<QString> path;
    // The handlers just note what went wrong and the throw follows after the try, so callers deal
    // with AppStorageException for both kinds of error.
    bool notAvailable = false;
    std::optional<QString> fileSystemMessage;
    try {
        path = co_await fileChooser_(zipArchives, preferredInitialDirectory(), QStringLiteral("Choose backup"));
    } catch (const UnsupportedOperationError&) {
        notAvailable = true;
    } catch (const FileSystemException& error) {
        fileSystemMessage = error.message();
    }
    if (notAvailable) {
        throw AppStorageException(unavailable);
    }
    if (fileSystemMessage) {
        throw AppStorageException(*fileSystemMessage);
    }
    if (!path || path->trimmed().isEmpty()) {
        co_return std::nullopt;
    }
    co_return path->trimmed();
}

QCoro::Task<AppDataBackupResult> AppDataBackupService::createBackupInDirectory(QString destinationDirectoryPath)
{
    const QString trimmed = destinationDirectoryPath.trimmed();
    if (trimmed.isEmpty()) {
        throw AppStorageException(QStringLiteral("Choose a destination folder for the backup archive."));
    }
    const QString destination = QDir::cleanPath(trimmed);
    const QString appRoot = QDir::cleanPath(layout_.appRootPath());
    if (!QFileInfo(destination).isDir()) {
        throw AppStorageException(QStringLiteral("The selected backup destination is no longer available."));
    }
    if (!QFileInfo(appRoot).isDir()) {
        throw AppStorageException(QStringLiteral("The app directory is no longer available."));
    }
    // One name serves both the archive in the work folder and the final file, so the time is read
    // once.
    const QString fileName = archiveFileName(clock_.nowLocal());
    const QString archivePath = QDir(destination).filePath(fileName);
    // Has to be asked before the work starts: the commit() in copyIntoPlace() replaces an existing
    // file without a question.
    if (QFileInfo::exists(archivePath)) {
        throw AppStorageException(QStringLiteral("A backup archive named ") + fileName
                                  + QStringLiteral(" already exists in the selected folder."));
    }

    // Shared, because the background jobs hold their own copies beside this coroutine.
    auto progress = std::make_shared<BackupProgressRelay>(options_.progress);
    // Keeps the error until the work folder is gone and progress->finish() has run; both then
    // happen on success and on failure alike.
    std::exception_ptr failure;
    try {
        auto sweep = [] { removeStaleBackupFolders(QDir::tempPath()); };
        co_await runBackgroundJob(sweep);
        // Removed with everything in it when this scope ends. The lock tells
        // a later backup that this one is alive; a killed one's goes stale.
        QTemporaryDir temporary(QDir::tempPath() + QStringLiteral("/") + QLatin1String(kBackupFolderPrefix)
                                + QStringLiteral("XXXXXX"));
        if (!temporary.isValid()) {
            throw FileSystemException(fileSystemErrorMessage(QStringLiteral("Cannot create"), temporary.path(),
                                                             temporary.errorString()),
                                      temporary.path());
        }
        // Declared after the folder and so destroyed before it: the lock is released first, then
        // the folder is removed.
        QLockFile inUse(temporary.filePath(QLatin1String(kBackupFolderLockName)));
        inUse.setStaleLockTime(0);
        if (!inUse.tryLock(0)) {
            throw FileSystemException(fileSystemErrorMessage(QStringLiteral("Cannot create"), inUse.fileName(),
                                                             QStringLiteral("lock failed")),
                                      inUse.fileName());
        }
        const QString snapshot = temporary.filePath(QStringLiteral("data.sqlite"));
        // VACUUM INTO refuses a target file that already has content.
        QFile::remove(snapshot);
        co_await database_.checkpoint();
        QString quoted = snapshot;
        // Inside an SQL string a single quote is written twice: /tmp/it's/data.sqlite becomes
        // '/tmp/it''s/data.sqlite'. Unchanged, the quote in the path would end the string early.
        quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
        // VACUUM INTO writes one consistent state of the database into a single new file, so the
        // archive does not depend on live files that may change while they are read.
        auto vacuum = [quoted](SqlConnection& connection) {
            connection.execute(QStringLiteral("VACUUM INTO '") + quoted + QStringLiteral("';"));
        };
        co_await database_.execute(vacuum);

        // Built in the work folder and copied afterwards: the destination may be on another
        // volume, where a rename could not take it.
        const QString temporaryArchive = temporary.filePath(fileName);
        const QString rootName = layout_.rootFolderName();
        auto write = [temporaryArchive, appRoot, rootName, snapshot, progress] {
            writeBackupArchive(temporaryArchive, appRoot, rootName, snapshot, progress.get());
        };
        co_await runBackgroundJob(write);
        auto copy = [temporaryArchive, destination, archivePath, progress] {
            // The user's folder keeps its mode; only a vanished one is made again.
            if (!QFileInfo(destination).isDir() && !QDir().mkpath(destination)) {
                throw FileSystemException(fileSystemErrorMessage(QStringLiteral("Cannot create folder"), destination,
                                                                 QStringLiteral("mkdir failed")),
                                          destination);
            }
            copyIntoPlace(temporaryArchive, archivePath, progress);
        };
        co_await runBackgroundJob(copy);
    } catch (...) {
        failure = std::current_exception();
    }
    progress->finish();
    if (failure) {
        QString message;
        // File errors carry a full text of their own and go on as AppStorageException without a
        // log entry. Of the rest, an AppStorageException passes as it is; other standard
        // exceptions are logged and keep their type.
        if (isFileSystemError(failure, &message)) {
            throw AppStorageException(message);
        }
        try {
            std::rethrow_exception(failure);
        } catch (const AppStorageException&) {
            throw;
        } catch (const std::exception& error) {
            AppLogger::instance().error(QStringLiteral("failed to create local app backup archive"), kCategory,
                                        QString::fromUtf8(error.what()),
                                        {{QStringLiteral("destinationDirectoryPath"), destination},
                                         {QStringLiteral("appRootPath"), appRoot}});
            throw;
        }
    }
    AppLogger::instance().info(QStringLiteral("created local app backup archive"), kCategory,
                               {{QStringLiteral("archivePath"), archivePath}, {QStringLiteral("appRootPath"), appRoot}});
    co_return AppDataBackupResult{archivePath, fileName};
}

// Works in stages that fail differently. Up to the close of the live database, a failure leaves
// the library where it was. Between the two renames no library stands at the app root, and a
// failure moves the previous one back. After the second rename the imported library stays, even if
// a later step throws. Once the database was closed, failures arrive as AppDataImportException.
QCoro::Task<AppDataImportResult> AppDataBackupService::importBackupArchive(QString archivePathArgument)
{
    const QString trimmed = archivePathArgument.trimmed();
    if (trimmed.isEmpty()) {
        throw AppStorageException(QStringLiteral("Choose a backup ZIP file to import."));
    }
    const QString archivePath = QDir::cleanPath(trimmed);
    if (!QFileInfo(archivePath).isFile()) {
        throw AppStorageException(QStringLiteral("The selected backup ZIP file is no longer available."));
    }
    const QString appRoot = QDir::cleanPath(layout_.appRootPath());
    if (!QFileInfo(appRoot).isDir()) {
        throw AppStorageException(QStringLiteral("The current app directory is no longer available."));
    }
    // Lies beside the app directory and not in the system's temporary folder: the swap is made of
    // renames, which do not work across file systems.
    const QString staging = QFileInfo(appRoot).dir().filePath(QString::fromLatin1(kBackupImportStagingPrefix)
                                                              + timestampText(clock_.nowLocal()));
    const QString extracted = staging + QStringLiteral("/extracted");
    const QString current = staging + QStringLiteral("/current");
    const LocalRestoreResetMarkerStore markerStore(appRoot);
    // Called inside the try below, so an exception from the observer is handled like a failure of
    // the import at that point.
    const auto observe = [this](BackupImportStep step) {
        if (options_.importStepObserver) {
            options_.importStepObserver(step);
        }
    };
    auto progress = std::make_shared<BackupProgressRelay>(options_.progress);
    ImportState state;
    std::exception_ptr failure;
    QString fileName;
    try {
        auto prepare = [staging, extracted] {
            // Clears what an earlier import with the same timestamp may have left, so unpacking
            // starts in an empty folder; extractFile() refuses to write over an existing file.
            removePathEntry(staging);
            makePrivateDirectory(extracted);
        };
        co_await runBackgroundJob(prepare);

        const AvailableBytesFunction available = options_.availableBytes;
        auto unpack = [archivePath, extracted, available, progress] {
            return extractAndCheck(archivePath, extracted, available, progress);
        };
        const QString imported = co_await runBackgroundJob(unpack);
        observe(BackupImportStep::extracted);
        const QString importedDatabase = imported + QStringLiteral("/data.sqlite");
        co_await openImportedDatabase(importedDatabase, imported, options_.prepareImportedLibrary);
        observe(BackupImportStep::checked);

        // Runs after the preparer, and empties the sync tables before it counts: the expected
        // counts describe the database that takes over, not the one as it lay in the archive.
        auto prepareMarker = [importedDatabase, archivePath] {
            clearImportedSyncTables(importedDatabase);
            RestoreResetMarker marker;
            marker.restoreResetRequired = true;
            marker.clientRestoreId = IdGenerator().newId();
            marker.phase = QStringLiteral("IMPORT_STARTED");
            marker.expectedCounts = readImportedDatabaseCounts(importedDatabase);
            // Comes from the bytes of the ZIP, so the same archive gives the same fingerprint
            // under another name, while each import gets a restore id of its own.
            marker.backupFingerprint = QStringLiteral("sha256:") + sha256OfFile(archivePath);
            // The ZIP file's modification time, turned into UTC: 10:05:02.041 on a machine one
            // hour ahead is written as 09:05:02.041Z.
            marker.backupCreatedAt = QFileInfo(archivePath).lastModified().toUTC().toString(
                QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
            return marker;
        };
        const RestoreResetMarker marker = co_await runBackgroundJob(prepareMarker);

        BackupImportJournal journal{BackupImportJournal::State::prepared, marker.clientRestoreId, appRoot,
                                    QFileInfo(imported).fileName()};
        // Written before the marker, so a process that stops between the two leaves a record of
        // the import in staging. The restore id is the same in both and ties them together.
        journal.write(staging);
        markerStore.write(marker);
        state.markerWritten = true;
        observe(BackupImportStep::markerWritten);

        // Recorded before the database is closed and before either rename: a process stopped
        // during the swap leaves a journal saying that it may have begun.
        journal.state = BackupImportJournal::State::swapping;
        journal.write(staging);
        // The order matters: checkpoint while the database is open, then close it, then move its
        // directory, so no connection of this service's database is open on files that change
        // place.
        co_await database_.checkpoint();
        database_.close();
        state.databaseClosed = true;
        observe(BackupImportStep::liveDatabaseClosed);

        // Frees the app root's name for the imported directory. Until the second rename succeeds,
        // the previous library exists just under staging.
        renamePathEntry(appRoot, current);
        state.liveMoved = true;
        observe(BackupImportStep::liveDirectoryMoved);
        renamePathEntry(imported, appRoot);
        // Set directly after the rename and before the journal is written: if that write throws,
        // the clean-up must not take the imported library away again.
        state.completed = true;
        journal.state = BackupImportJournal::State::completed;
        journal.write(staging);
        observe(BackupImportStep::importedDirectoryMoved);

        // The marker moves on from IMPORT_STARTED only now, with the imported library in place;
        // the new phase says that the local side is replaced and the backend's reset is still due.
        const std::optional<RestoreResetMarker> written = markerStore.read();
        if (!written) {
            throw std::logic_error("The restore-reset marker written by the import is missing.");
        }
        markerStore.write(written->copyWith(QStringLiteral("LOCAL_REPLACED_BACKEND_RESET_REQUIRED")));
        observe(BackupImportStep::markerUpdated);

        AppLogger::instance().info(QStringLiteral("imported local app backup archive"), kCategory,
                                   {{QStringLiteral("archivePath"), archivePath},
                                    {QStringLiteral("appRootPath"), appRoot}});
        fileName = QFileInfo(archivePath).fileName();
    } catch (...) {
        // A handler cannot contain co_await, and the removal of the staging folder below needs it.
        // So the error is kept here and thrown at the end.
        failure = std::current_exception();
    }

    // Clean-up, whatever happened.
    if (state.liveMoved && !state.completed) {
        // Undoes the first rename. Whatever stands at the app root goes first, since a directory
        // cannot be renamed onto one that has content.
        try {
            removePathEntry(appRoot);
            if (pathEntryExists(current)) {
                renamePathEntry(current, appRoot);
            }
        } catch (const std::exception& error) {
            // The previous library is only in the staging folder now: keep it.
            state.keptStagingFolder = staging;
            AppLogger::instance().error(QStringLiteral("failed to restore local app data after backup import failure"),
                                        kCategory, QString::fromUtf8(error.what()),
                                        {{QStringLiteral("appRootPath"), appRoot},
                                         {QStringLiteral("stagingPath"), staging}});
        }
    }
    // A completed import keeps its marker, even when a later step failed.
    if (state.markerWritten && !state.completed) {
        markerStore.clear();
    }
    progress->finish();
    // After a completed import this also deletes the previous library in staging/current, so there
    // is no way back from here. It is skipped when that folder holds the sole copy of a library
    // that could not be put back.
    if (state.keptStagingFolder.isEmpty()) {
        auto removeStaging = [staging] { QDir(staging).removeRecursively(); };
        co_await runBackgroundJob(removeStaging);
    }
    if (!failure) {
        co_return AppDataImportResult{fileName};
    }

    // Can be non-empty only after the live directory was moved, and so after the database was
    // closed; that is why just the AppDataImportException texts below append it.
    const QString kept = state.keptStagingFolder.isEmpty()
                             ? QString()
                             : QStringLiteral(" The previous library was kept in ") + state.keptStagingFolder
                                   + QStringLiteral(".");
    QString fileSystemMessage;
    if (isFileSystemError(failure, &fileSystemMessage)) {
        if (state.databaseClosed) {
            throw AppDataImportException(fileSystemMessage + kept);
        }
        throw AppStorageException(fileSystemMessage);
    }
    // The handler for AppDataImportException has to come first: it derives from
    // AppStorageException, whose handler would otherwise catch it and wrap it again.
    try {
        std::rethrow_exception(failure);
    } catch (const AppDataImportException&) {
        throw;
    } catch (const AppStorageException& error) {
        if (state.databaseClosed) {
            throw AppDataImportException(error.message() + kept);
        }
        throw;
    } catch (const BackupArchiveRejected& error) {
        // The archive checks run before the live database is closed, so this needs no
        // databaseClosed case.
        throw AppStorageException(error.message());
    } catch (const ImportedDatabaseRejected& error) {
        throw AppStorageException(error.message());
    } catch (const BackupArchiveFormatError& error) {
        throw AppStorageException(QStringLiteral("The selected file is not a valid Corvane backup ZIP: ")
                                  + QString::fromUtf8(error.what()));
    } catch (const std::exception& error) {
        AppLogger::instance().error(QStringLiteral("failed to import local app backup archive"), kCategory,
                                    QString::fromUtf8(error.what()),
                                    {{QStringLiteral("archivePath"), archivePath},
                                     {QStringLiteral("appRootPath"), appRoot},
                                     {QStringLiteral("currentDatabaseWasClosed"), state.databaseClosed}});
        // An unexpected error keeps its type while the live database is open. Once it is closed,
        // the caller has to learn that first, so the error becomes an AppDataImportException with
        // the same text.
        if (state.databaseClosed) {
            throw AppDataImportException(QString::fromUtf8(error.what()) + kept);
        }
        throw;
    }
}

// Uses the default options, so a safety backup reports no progress. The clock and the database are
// held by reference here as well.
AppDataSafetyBackupService::AppDataSafetyBackupService(AppDatabase& database, AppStorageLayout layout,
                                                       QString applicationSupportPath, const Clock& clock)
    : applicationSupportPath_(std::move(applicationSupportPath)),
      backupService_(database, std::move(layout), AppStorageManager(), clock)
{
}

QCoro::Task<LocalSafetyBackupResult> AppDataSafetyBackupService::createSafetyBackup()
{
    const QString folder = QDir(applicationSupportPath_).filePath(QString::fromLatin1(kFolderName));
    // createBackupInDirectory() refuses a destination that does not exist, so the folder is made
    // first. Its exceptions pass through to the caller unchanged.
    makePrivateDirectory(folder);
    const AppDataBackupResult result = co_await backupService_.createBackupInDirectory(folder);
    co_return LocalSafetyBackupResult{result.archivePath};
}

}  // namespace corvane
