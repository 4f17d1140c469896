#include "application/sync_orchestration/sync_repair_service.h"

namespace corvane {

QCoro::Task<SyncRepairActionResult> NotConfiguredSyncRepairService::useLocalLibraryAsCloud()
{
    throw SyncRepairNotConfiguredError("Sync repair is not configured for local-to-cloud reset.");
    co_return {};
}

QCoro::Task<SyncRepairActionResult> NotConfiguredSyncRepairService::replaceLocalLibraryFromCloud()
{
    throw SyncRepairNotConfiguredError("Sync repair is not configured for cloud reload.");
    co_return {};
}

}  // namespace corvane
