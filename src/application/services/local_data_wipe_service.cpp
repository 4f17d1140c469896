/*
 * Empties the library's tables, either the sync bookkeeping alone or together with the content.
 * Both services run the same two row-deleting functions inside database transactions and call the
 * account hooks around them. Signing out comes before the sync rows are deleted, and the binding
 * is re-read only after that deletion has committed.
 */
#include "application/services/local_data_wipe_service.h"

#include "core/utils/time_utils.h"
#include "infrastructure/repositories/library_wipe_repository.h"
#include "infrastructure/repositories/project_repository.h"
#include "infrastructure/repositories/search_repository.h"

namespace corvane {

namespace {

qint64 deleteAll(SqlConnection& connection, const QString& table)
{
    return LibraryWipeRepository::deleteAllRows(connection, table);
}

}  // namespace

LocalSyncAccountDataWipeResult deleteSyncRowsInCurrentTransaction(SqlConnection& connection)
{
    LocalSyncAccountDataWipeResult result;
    result.pendingMutations = deleteAll(connection, QStringLiteral("pending_mutations"));
    result.syncStates = deleteAll(connection, QStringLiteral("sync_state"));
    result.entitySyncMetas = deleteAll(connection, QStringLiteral("entity_sync_meta"));
    result.librarySyncBindings = deleteAll(connection, QStringLiteral("library_sync_binding"));
    result.attachmentLocalCaches = deleteAll(connection, QStringLiteral("attachment_local_cache"));
    result.attachmentTransferJobs = deleteAll(connection, QStringLiteral("attachment_transfer_jobs"));
    result.conflictStagingEntries = deleteAll(connection, QStringLiteral("conflict_staging"));
    result.conflictForkJobs = deleteAll(connection, QStringLiteral("conflict_fork_jobs"));
    result.syncLocalCounters = deleteAll(connection, QStringLiteral("sync_local_counters"));
    return result;
}

// Prompts go before their tasks, and tasks before their projects. The default project is inserted
// last, since deleting all projects would take it too, and in the same transaction, so the emptied
// library is not committed without it.
void deleteContentRowsInCurrentTransaction(SqlConnection& connection, qint64 nowMs)
{
    SearchRepository::clearIndexes(connection);
    for (const char* table : {"dialogs", "conversations", "tags", "snippets", "projects"}) {
        deleteAll(connection, QString::fromLatin1(table));
    }
    ProjectRepository::insertDefaultProject(connection, nowMs);
}

LocalSyncAccountDataWipeService::LocalSyncAccountDataWipeService(AppDatabase& database, LocalWipeAccountHooks hooks)
    : database_(database), hooks_(std::move(hooks))
{
}

// The steps are not undone together. An exception from a hook before the transaction leaves the
// tables as they were, while one from the transaction leaves the session and device id already
// cleared and skips the recheck.
QCoro::Task<LocalSyncAccountDataWipeResult> LocalSyncAccountDataWipeService::wipe()
{
    if (hooks_.clearLocalSession) {
        co_await hooks_.clearLocalSession();
    }
    if (hooks_.clearStoredDeviceId) {
        co_await hooks_.clearStoredDeviceId();
    }
    auto job = [](SqlConnection& connection) { return deleteSyncRowsInCurrentTransaction(connection); };
    const LocalSyncAccountDataWipeResult result = co_await database_.transaction(job);
    if (hooks_.recheckLibraryBinding) {
        co_await hooks_.recheckLibraryBinding();
    }
    co_return result;
}

LocalWholeDatabaseWipeService::LocalWholeDatabaseWipeService(AppDatabase& database, LocalWipeAccountHooks hooks,
                                                             const Clock& clock)
    : database_(database), hooks_(std::move(hooks)), clock_(clock)
{
}

QCoro::Task<> LocalWholeDatabaseWipeService::wipe(bool preserveAuthenticatedSession)
{
    const qint64 now = clock_.nowMs();
    if (preserveAuthenticatedSession) {
        // One transaction covers both deletions, so a failure keeps sync rows and content alike.
        // The session and device-id hooks are not called on this path.
        auto job = [now](SqlConnection& connection) {
            deleteSyncRowsInCurrentTransaction(connection);
            deleteContentRowsInCurrentTransaction(connection, now);
        };
        co_await database_.transaction(job);
        // The binding rows were deleted with the other sync tables, so the account side has to
        // read them again.
        if (hooks_.recheckLibraryBinding) {
            co_await hooks_.recheckLibraryBinding();
        }
        co_return;
    }
    // The account wipe commits its own transaction and rechecks the binding before any content
    // goes. If the content transaction then fails, the sign-out and the deleted sync rows stay
    // that way.
    LocalSyncAccountDataWipeService accountWipe(database_, hooks_);
    co_await accountWipe.wipe();
    auto job = [now](SqlConnection& connection) { deleteContentRowsInCurrentTransaction(connection, now); };
    co_await database_.transaction(job);
}

}  // namespace corvane
