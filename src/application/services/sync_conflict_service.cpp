/*
 * Backs the conflict alerts, running its database work as jobs on AppDatabase and awaiting the
 * results. Opening an item first checks that it still exists, then hands its id to the editor.
 * isAutoForkFallbackRepair links listing and acknowledging: the task and prompt entries it lets
 * into the list are the same ones that acknowledging leaves untouched.
 */
#include "application/services/sync_conflict_service.h"

#include "application/services/conversation_editor_service.h"
#include "core/utils/json.h"
#include "infrastructure/repositories/conversation_repository.h"
#include "infrastructure/repositories/dialog_repository.h"
#include "infrastructure/repositories/sync/conflict_staging_repository.h"
#include "infrastructure/repositories/sync/entity_sync_meta_repository.h"

namespace corvane {

namespace {

std::vector<ConflictStagingEntry> visibleEntries(SqlConnection& c)
{
    std::vector<ConflictStagingEntry> entries = ConflictStagingRepository::listUnresolvedConflicts(c);
    // Erasing in place keeps the remaining entries in the order the repository gave them.
    std::erase_if(entries, [](const ConflictStagingEntry& entry) {
        const bool taskOrPrompt =
            entry.entityType == SyncEntityType::conversation || entry.entityType == SyncEntityType::dialog;
        return taskOrPrompt && !SyncConflictService::isAutoForkFallbackRepair(entry);
    });
    return entries;
}

bool conversationExists(SqlConnection& c, const QString& id)
{
    return ConversationRepository::getById(c, id).has_value();
}

bool dialogExists(SqlConnection& c, const QString& id)
{
    return DialogRepository::getById(c, id).has_value();
}

}  // namespace

SyncConflictService::SyncConflictService(ConversationEditorService& editor, AppDatabase& db, const Clock& clock)
    : editor_(&editor), db_(&db), clock_(&clock)
{
}

// Only a JSON true under the key counts; 1 or "true" does not. A missing, blank, unparsable or
// non-object snapshot gives false, so one bad entry cannot make the whole listing fail.
bool SyncConflictService::isAutoForkFallbackRepair(const ConflictStagingEntry& entry)
{
    if (!entry.localSnapshotJson || entry.localSnapshotJson->trimmed().isEmpty()) {
        return false;
    }
    try {
        const OrderedJson local = parseJson(entry.localSnapshotJson->toUtf8());
        if (!local.is_object()) {
            return false;
        }
        const auto flag = local.find("autoForkFallbackRepair");
        return flag != local.end() && flag->is_boolean() && flag->get<bool>();
    } catch (const JsonFormatError&) {
        return false;
    }
}

QCoro::Task<std::vector<ConflictStagingEntry>> SyncConflictService::listUnresolvedConflicts()
{
    return db_->execute(&visibleEntries);
}

QCoro::Task<> SyncConflictService::acknowledgeConflict(ConflictStagingEntry entry)
{
    // Returns without an error or any write, so the caller cannot tell this from a resolved entry.
    if (isAutoForkFallbackRepair(entry)) {
        co_return;
    }
    const WriteContext context{nullptr, clock_};
    // The job holds its own copies of the context and the entry. Both writes share one
    // transaction, so an entry is not marked resolved while its entity keeps the conflict code.
    auto job = [context, entry](SqlConnection& c) {
        ConflictStagingRepository::markResolved(c, entry.id, context.now());
        EntitySyncMetaRepository::clearConflictCode(c, context, entry.entityType, entry.entityId);
    };
    co_await db_->transaction(std::move(job));
}

QCoro::Task<SyncConflictOpenOutcome> SyncConflictService::openAffectedItem(ConflictStagingEntry entry)
{
    // Copied before the first suspension, so the code after each co_await uses this local and the
    // entry, not the service's members.
    ConversationEditorService* editor = editor_;
    switch (entry.entityType) {
    case SyncEntityType::conversation: {
        auto exists = [id = entry.entityId](SqlConnection& c) { return conversationExists(c, id); };
        if (!co_await db_->execute(std::move(exists))) {
            co_return SyncConflictOpenOutcome::taskUnavailable();
        }
        co_await editor->selectConversation(entry.entityId);
        co_return SyncConflictOpenOutcome::openedItem();
    }
    case SyncEntityType::dialog: {
        auto exists = [id = entry.entityId](SqlConnection& c) { return dialogExists(c, id); };
        if (!co_await db_->execute(std::move(exists))) {
            co_return SyncConflictOpenOutcome::promptUnavailable();
        }
        co_await editor->openDialogForEditing(entry.entityId);
        co_return SyncConflictOpenOutcome::openedItem();
    }
    // Listed entries can have other types, such as projects; they get a message without any
    // lookup.
    default:
        co_return SyncConflictOpenOutcome::typeUnsupported();
    }
}

}  // namespace corvane
