/*
 * At start-up, settles what an interrupted backup import left beside the app directory. Recovery
 * repairs the restore-reset marker, then looks through the sibling folders whose names fit the
 * staging pattern, reads the journal in each and compares its state with what is on disk. From
 * that it puts the old library back, deletes the folder, or keeps it and logs an error. The marker
 * is shared by all these steps, so inactive ones are removed only after every journal has been
 * handled. Journals are plain text whose line order the writing and reading code must agree on.
 */
#include "infrastructure/backup/backup_import_journal.h"

#include "core/utils/app_logger.h"
#include "infrastructure/backup/restore_reset_marker_store.h"
#include "infrastructure/storage/storage_errors.h"
#include "infrastructure/storage/storage_file_system.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QSaveFile>

namespace corvane {

namespace {

const char kJournalFileName[] = "import-journal";

// These words are the file format: read() compares against the same literals, so a new state has
// to be added in both places.
QString stateName(BackupImportJournal::State state)
{
    switch (state) {
    case BackupImportJournal::State::prepared:
        return QStringLiteral("prepared");
    case BackupImportJournal::State::swapping:
        return QStringLiteral("swapping");
    case BackupImportJournal::State::completed:
        return QStringLiteral("completed");
    }
    return {};
}

// QFileInfo::exists() follows links and is false for a dangling one; the second test makes such a
// link count as occupying the path.
bool exists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Clears the marker only when its id equals the journal's, so a marker belonging to another
// restore survives. Failures are logged and not rethrown, letting recovery go on.
void clearMarkerOf(const QString& appRootPath, const QString& clientRestoreId)
{
    const LocalRestoreResetMarkerStore store(appRootPath);
    try {
        const std::optional<RestoreResetMarker> marker = store.read();
        if (marker && marker->clientRestoreId == clientRestoreId) {
            store.clear();
        }
    } catch (const std::exception& error) {
        // A marker of another shape is the sync engine's to judge.
        AppLogger::instance().warning(QStringLiteral("could not read restore-reset marker during import recovery"),
                                      QStringLiteral("storage"), {}, QString::fromUtf8(error.what()));
    }
}

void keepAndLog(const QString& stagingFolder, const QString& appRootPath, const QString& reason)
{
    AppLogger::instance().error(QStringLiteral("kept backup import staging folder that may hold library data"),
                                QStringLiteral("storage"), reason,
                                {{QStringLiteral("stagingPath"), stagingFolder},
                                 {QStringLiteral("appRootPath"), appRootPath}});
}

void removeFolder(const QString& path)
{
    QDir(path).removeRecursively();
}

void recoverOne(const QString& stagingFolder, const QString& appRootPath)
{
    const std::optional<BackupImportJournal> journal = BackupImportJournal::read(stagingFolder);
    if (!journal) {
        // Stopped while unpacking: only extracted files are here.
        removeFolder(stagingFolder);
        return;
    }
    // Cleaning both sides makes spellings such as "/data/app/" and "/data/app" compare equal.
    if (QDir::cleanPath(journal->appRootPath) != QDir::cleanPath(appRootPath)) {
        return;  // another library's import
    }
    const QString current = stagingFolder + QStringLiteral("/current");
    const bool liveExists = exists(appRootPath);
    const bool currentExists = exists(current);
    const bool importedStillStaged =
        exists(stagingFolder + QStringLiteral("/extracted/") + journal->importedRootName);
    // Two states are settled without looking at the disk. An import must therefore record swapping
    // before it moves the app directory to "current"; under prepared, that library would be
    // deleted with the folder.
    switch (journal->state) {
    case BackupImportJournal::State::completed:
        removeFolder(stagingFolder);
        return;
    case BackupImportJournal::State::prepared:
        clearMarkerOf(appRootPath, journal->clientRestoreId);
        removeFolder(stagingFolder);
        return;
    case BackupImportJournal::State::swapping:
        break;
    }
    if (currentExists && !liveExists) {
        // The rename has to come before removeFolder(), because "current" lies inside the staging
        // folder. If it fails, the throw leaves folder, journal and marker untouched, so a later
        // start can try again.
        if (!QFile::rename(current, appRootPath)) {
            throw FileSystemException(fileSystemErrorMessage(QStringLiteral("Cannot put the library back from"), current,
                                                             QStringLiteral("rename failed")),
                                      current);
        }
        AppLogger::instance().warning(QStringLiteral("restored local app data after an interrupted backup import"),
                                      QStringLiteral("storage"), {{QStringLiteral("appRootPath"), appRootPath}});
        clearMarkerOf(appRootPath, journal->clientRestoreId);
        removeFolder(stagingFolder);
    } else if (currentExists && liveExists && !importedStillStaged) {
        // The previous library in "current" goes with the folder; the marker stays, since the
        // import did take effect.
        removeFolder(stagingFolder);  // the imported library took the live place
    } else if (!currentExists && liveExists) {
        clearMarkerOf(appRootPath, journal->clientRestoreId);  // never moved aside
        removeFolder(stagingFolder);
    } else {
        // Reached when neither library exists, or when "current", the live directory and the
        // staged import are all present.
        keepAndLog(stagingFolder, appRootPath, QStringLiteral("unexpected import state"));
    }
}

}  // namespace

QString BackupImportJournal::filePath(const QString& stagingFolder)
{
    return stagingFolder + QLatin1Char('/') + QString::fromLatin1(kJournalFileName);
}

void BackupImportJournal::write(const QString& stagingFolder) const
{
    QSaveFile file(filePath(stagingFolder));
    // Four lines in the order read() indexes them. No value may contain a line break, or the ones
    // after it would shift.
    const QByteArray content = (stateName(state) + QLatin1Char('\n') + clientRestoreId + QLatin1Char('\n')
                                + importedRootName + QLatin1Char('\n') + appRootPath + QLatin1Char('\n'))
                                   .toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
        throw FileSystemException(
            fileSystemErrorMessage(QStringLiteral("Cannot write"), file.fileName(), file.errorString()), file.fileName());
    }
}

std::optional<BackupImportJournal> BackupImportJournal::read(const QString& stagingFolder)
{
    QFile file(filePath(stagingFolder));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // A complete file splits into five pieces, the last one empty after the final newline; fewer
    // than four means a field is missing.
    if (lines.size() < 4) {
        return std::nullopt;
    }
    BackupImportJournal journal;
    if (lines[0] == QLatin1String("prepared")) {
        journal.state = State::prepared;
    } else if (lines[0] == QLatin1String("swapping")) {
        journal.state = State::swapping;
    } else if (lines[0] == QLatin1String("completed")) {
        journal.state = State::completed;
    } else {
        return std::nullopt;
    }
    journal.clientRestoreId = lines[1];
    journal.importedRootName = lines[2];
    journal.appRootPath = lines[3];
    return journal;
}

void recoverInterruptedBackupImports(const QString& appRootPath)
{
    // The trailing slash must go before dir() is called: "/data/app/" would yield "/data/app" as
    // the parent, not "/data".
    const QString root = QDir::cleanPath(appRootPath);
    // First the marker a cut-short write left as ".tmp": the journals below
    // decide whether it stays.
    try {
        LocalRestoreResetMarkerStore(root).repairInterruptedWrite();
    } catch (const std::exception& error) {
        AppLogger::instance().warning(QStringLiteral("could not repair the restore-reset marker"),
                                      QStringLiteral("storage"), {}, QString::fromUtf8(error.what()));
    }
    const QDir parent = QFileInfo(root).dir();
    static const QRegularExpression stagingName(QStringLiteral(
        "^\\.corvane_restore_\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}_\\d{3}$"));
    // The staging names start with a dot, so Hidden is needed to list them on Unix. Skipping links
    // keeps recovery from acting through one on a folder elsewhere.
    const QStringList names = parent.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                                               QDir::Name);
    for (const QString& name : names) {
        if (stagingName.match(name).hasMatch()) {
            // Not caught here: a failed put-back ends the whole recovery, and the caller gets the
            // exception before the remaining folders and the final marker step.
            recoverOne(parent.filePath(name), root);
        }
    }
    // Last, once the journals have decided about their markers: a finished
    // reset's marker left by a kill is litter nothing else would remove.
    try {
        LocalRestoreResetMarkerStore(root).removeInactiveMarker();
    } catch (const std::exception& error) {
        AppLogger::instance().warning(QStringLiteral("could not read the restore-reset marker at start"),
                                      QStringLiteral("storage"), {}, QString::fromUtf8(error.what()));
    }
}

}  // namespace corvane
