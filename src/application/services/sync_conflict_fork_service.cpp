#include "application/services/sync_conflict_fork_service.h"

namespace corvane {

std::optional<QString> SyncConflictForkService::forkConflictedEntityInCurrentTransaction(
    SqlConnection& /*connection*/, const WriteContext& /*context*/, const SyncConflictForkRequest& /*request*/)
{
    return std::nullopt;
}

}  // namespace corvane
