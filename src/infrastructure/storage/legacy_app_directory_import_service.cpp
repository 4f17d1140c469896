#include "infrastructure/storage/legacy_app_directory_import_service.h"

#include "infrastructure/storage/storage_file_system.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>

namespace corvane {

namespace {

QStringList managedItems()
{
    return LegacyAppDirectoryImportService::managedFileNames() + LegacyAppDirectoryImportService::managedFolderNames();
}

QString child(const QString& folder, const QString& name)
{
    return folder + QLatin1Char('/') + name;
}

// Moves every managed item present in from into to. On the first failure the
// items already moved are left where they are and the error passes on.
void moveManagedItems(const QString& from, const QString& to)
{
    for (const QString& name : managedItems()) {
        const QString source = child(from, name);
        if (!pathEntryExists(source)) {
            continue;
        }
        const QString target = child(to, name);
        makePrivateDirectory(QFileInfo(target).absolutePath());
        removePathEntry(target);
        renamePathEntry(source, target);
    }
}

bool holdsManagedItems(const QString& folder)
{
    for (const QString& name : managedItems()) {
        if (pathEntryExists(child(folder, name))) {
            return true;
        }
    }
    return false;
}

// Copies a folder recursively without following links; links are skipped.
void copyFolder(const QString& from, const QString& to)
{
    makePrivateDirectory(to);
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir source(from);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink()) {
            continue;
        }
        const QString target = child(to, source.relativeFilePath(info.absoluteFilePath()));
        if (info.isDir()) {
            makePrivateDirectory(target);
        } else if (info.isFile()) {
            makePrivateDirectory(QFileInfo(target).absolutePath());
            copyFilePrivately(info.absoluteFilePath(), target);
        }
    }
}

void copyManagedItemsIn(const QString& library, const QString& appDirectory)
{
    for (const QString& name : LegacyAppDirectoryImportService::managedFileNames()) {
        const QString source = child(library, name);
        if (QFileInfo(source).isFile()) {
            const QString target = child(appDirectory, name);
            makePrivateDirectory(QFileInfo(target).absolutePath());
            copyFilePrivately(source, target);
        }
    }
    for (const QString& name : LegacyAppDirectoryImportService::managedFolderNames()) {
        const QFileInfo source(child(library, name));
        if (source.isDir() && !source.isSymLink()) {
            copyFolder(source.absoluteFilePath(), child(appDirectory, name));
        }
    }
}

void removeManagedItems(const QString& folder)
{
    for (const QString& name : managedItems()) {
        removePathEntry(child(folder, name));
    }
}

// Puts the set-aside items back in place of whatever partial copies stand
// there, and removes the backup folder only once nothing of them is left.
void restoreFromBackup(const QString& backup, const QString& appDirectory)
{
    for (const QString& name : managedItems()) {
        const QString saved = child(backup, name);
        if (pathEntryExists(saved)) {
            removePathEntry(child(appDirectory, name));
        }
    }
    moveManagedItems(backup, appDirectory);
    if (!holdsManagedItems(backup)) {
        removePathEntry(backup);
    }
}

}  // namespace

const QStringList& LegacyAppDirectoryImportService::managedFileNames()
{
    static const QStringList names{QStringLiteral("corvane.storage.json"), QStringLiteral("data.sqlite"),
                                   QStringLiteral("data.sqlite-wal"), QStringLiteral("data.sqlite-shm")};
    return names;
}

const QStringList& LegacyAppDirectoryImportService::managedFolderNames()
{
    static const QStringList names{QStringLiteral("attachments"), QStringLiteral("thumbnails")};
    return names;
}

LegacyAppDirectoryImportService::LegacyAppDirectoryImportService(QString appDirectoryPath)
    : appDirectoryPath_(std::move(appDirectoryPath))
{
}

bool LegacyAppDirectoryImportService::applyPendingImportIfPresent() const
{
    makePrivateDirectory(appDirectoryPath_);
    const QString handOff = child(appDirectoryPath_, QLatin1String(kHandOffFolderName));
    if (!pathEntryExists(handOff)) {
        return false;
    }
    const QString library = child(handOff, QLatin1String(kHandOffLibraryFolderName));
    if (!QFileInfo(child(library, QStringLiteral("data.sqlite"))).isFile()) {
        removePathEntry(handOff);
        return false;
    }

    const QString backup = child(appDirectoryPath_, QLatin1String(kBackupFolderName));
    // A backup folder left by an interrupted run holds the previous library
    // (perhaps its only copy): it goes back into place before anything else.
    if (pathEntryExists(backup)) {
        restoreFromBackup(backup, appDirectoryPath_);
    }
    makePrivateDirectory(backup);

    try {
        moveManagedItems(appDirectoryPath_, backup);
    } catch (...) {
        // Whatever was moved goes back; if that fails too the backup folder
        // stays, and the next start restores it. The first error is reported.
        try {
            restoreFromBackup(backup, appDirectoryPath_);
        } catch (...) {
        }
        throw;
    }

    try {
        copyManagedItemsIn(library, appDirectoryPath_);
    } catch (...) {
        try {
            removeManagedItems(appDirectoryPath_);
            restoreFromBackup(backup, appDirectoryPath_);
        } catch (...) {
        }
        throw;
    }

    removePathEntry(handOff);
    removePathEntry(backup);
    return true;
}

}  // namespace corvane
