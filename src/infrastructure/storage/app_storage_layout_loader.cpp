/*
 * Chooses the library's root folder and prepares it on disk before giving out a layout for it. A
 * non-blank configured root wins; otherwise the application-support folder is used, and only that
 * branch applies a pending legacy import. Either way the folder work runs as one background job,
 * in which recovery of an interrupted backup import comes before anything is created. An exception
 * in the job reaches the caller through co_await, so a returned layout means that each step has
 * finished.
 */
#include "infrastructure/storage/app_storage_layout_loader.h"

#include "core/utils/background_job.h"
#include "infrastructure/storage/interrupted_backup_import_recovery.h"
#include "infrastructure/storage/legacy_app_directory_import_service.h"
#include "infrastructure/storage/storage_errors.h"
#include "infrastructure/storage/storage_file_system.h"

#include <corvane/build_settings.h>

#include <QtCore/QDir>
#include <QtCore/QStandardPaths>

namespace corvane {

namespace {

// Both callers create the root before calling this.
void createLayoutFolders(const AppStorageLayout& layout)
{
    makePrivateDirectory(layout.attachmentsDirectoryPath());
    makePrivateDirectory(layout.thumbnailsDirectoryPath());
}

// The order matters. Recovery sees the root as the last run left it, before this run can create
// it. The legacy import then has an existing root to work on, and the layout's folders come last,
// so that this run has not yet made them when the import starts.
AppStorageLayout prepareInternalLayout(const QString& applicationSupportPath)
{
    // A relative path is tied to the current directory once, here, so a later change of that
    // directory can't move the library. In "/home/u", "x/../lib/" becomes "/home/u/lib".
    const QString root = QDir::cleanPath(QDir::current().absoluteFilePath(applicationSupportPath));
    recoverInterruptedBackupImport(root);
    makePrivateDirectory(root);
    LegacyAppDirectoryImportService(root).applyPendingImportIfPresent();
    AppStorageLayout layout(root);
    createLayoutFolders(layout);
    return layout;
}

// Follows the same order as prepareInternalLayout but leaves out the legacy import, which belongs
// to the application-support folder alone.
AppStorageLayout prepareConfiguredLayout(const QString& configuredRoot)
{
    AppStorageLayout layout(QDir::cleanPath(QDir::current().absoluteFilePath(configuredRoot)));
    recoverInterruptedBackupImport(layout.appRootPath());
    makePrivateDirectory(layout.appRootPath());
    createLayoutFolders(layout);
    return layout;
}

}  // namespace

QString applicationSupportDirectoryPath()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Qt reports an undeterminable location as an empty string. Passed on, it would be resolved
    // against the current directory and put the library there.
    if (path.isEmpty()) {
        throw AppStorageException(QStringLiteral("No application support folder is available on this system."));
    }
    return path;
}

QString configuredStorageRootPath()
{
    return QString::fromUtf8(build::kStorageRoot).trimmed();
}

QCoro::Task<AppStorageLayout> loadConfiguredAppStorageLayout()
{
    const QString configured = configuredStorageRootPath();
    if (!configured.isEmpty()) {
        // The empty support path goes unused here, because configured is already known to be
        // non-blank.
        co_return co_await loadConfiguredAppStorageLayout(configured, {});
    }
    co_return co_await loadInternalAppStorageLayout();
}

QCoro::Task<AppStorageLayout> loadConfiguredAppStorageLayout(QString configuredRoot, QString applicationSupportPath)
{
    // Trimmed again because this overload can be called directly with a blank root, which must
    // lead to the support folder.
    const QString root = configuredRoot.trimmed();
    if (root.isEmpty()) {
        co_return co_await loadInternalAppStorageLayout(std::move(applicationSupportPath));
    }
    // The job captures its own copy of the root, so it depends on no reference to the caller's
    // data while it runs elsewhere.
    auto job = [root] { return prepareConfiguredLayout(root); };
    co_return co_await runBackgroundJob(std::move(job));
}

QCoro::Task<AppStorageLayout> loadInternalAppStorageLayout(QString applicationSupportPath)
{
    // QStandardPaths is asked on the calling thread; the folder work runs off it.
    const QString path = applicationSupportPath.isEmpty() ? applicationSupportDirectoryPath() : applicationSupportPath;
    auto job = [path] { return prepareInternalLayout(path); };
    co_return co_await runBackgroundJob(std::move(job));
}

}  // namespace corvane
