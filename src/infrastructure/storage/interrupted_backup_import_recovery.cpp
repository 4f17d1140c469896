/*
 * Forwards the app directory's path to the backup code; an exception from there passes straight
 * through.
 */
#include "infrastructure/storage/interrupted_backup_import_recovery.h"

#include "infrastructure/backup/backup_import_journal.h"

namespace corvane {

void recoverInterruptedBackupImport(const QString& appDirectoryPath)
{
    recoverInterruptedBackupImports(appDirectoryPath);
}

}  // namespace corvane
