#include "infrastructure/storage/interrupted_backup_import_recovery.h"

namespace corvane {

void recoverInterruptedBackupImport(const QString& appDirectoryPath)
{
    // The backup import owns its staging folders and the recovery from them;
    // until it lands there is nothing to recover.
    Q_UNUSED(appDirectoryPath);
}

}  // namespace corvane
