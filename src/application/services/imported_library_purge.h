// Prepares an imported backup's library before the import empties its sync
// bookkeeping: items deleted there but never confirmed by the server go for
// good, or they would come back with the import and re-seed the cloud.
#pragma once

#include "infrastructure/database/app_database.h"

#include <QtCore/QString>
#include <qcoro/qcorotask.h>

namespace corvane {

// Purges the copy's pending deletes in one transaction, then the purged
// prompts' attachment files inside the copy's own attachments folder.
// Fits AppDataBackupOptions::prepareImportedLibrary.
QCoro::Task<> purgeImportedLibraryPendingDeletes(AppDatabase* imported, QString importedRootPath);

}  // namespace corvane
