/*
 * Runs the pending-delete purge on an imported library copy: the rows go in one transaction, and
 * the files follow once it has committed. If the transaction throws, no file has been touched.
 */
#include "application/services/imported_library_purge.h"

#include "application/services/local_delete_purge_service.h"
#include "core/utils/id_generator.h"
#include "infrastructure/storage/app_storage_layout.h"
#include "infrastructure/storage/attachment_storage_service.h"

#include <memory>

namespace corvane {

namespace {

// The parameters are taken by value, so the coroutine keeps the storage service and the paths
// alive while it is suspended. An exception ends the loop and leaves the remaining paths.
QCoro::Task<> deleteImportedFiles(std::shared_ptr<AttachmentStorageService> files, QStringList paths)
{
    for (const QString& path : paths) {
        co_await files->deleteStoredFile(path);
    }
}

}  // namespace

QCoro::Task<> purgeImportedLibraryPendingDeletes(AppDatabase* imported, QString importedRootPath)
{
    // The copy's stored paths resolve inside its own folder, never the live library's.
    RefusingIdGenerator ids;  // the purge makes no new files
    auto files = std::make_shared<AttachmentStorageService>(ids, AppStorageLayout(importedRootPath));
    LocalDeletePurgeService purge(*imported, [files](QStringList paths) { return deleteImportedFiles(files, std::move(paths)); });
    auto purgeAll = [](SqlConnection& c) { return LocalDeletePurgeService::purgePendingDeletesInCurrentTransaction(c); };
    LocalDeletePurgeResult purged = co_await imported->transaction(purgeAll);
    co_await purge.cleanupAttachmentFiles(std::move(purged));
}

}  // namespace corvane
