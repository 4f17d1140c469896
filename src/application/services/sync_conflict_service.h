// What the sync alerts page reads and does: the staged conflicts worth the
// user's attention, acknowledging one, and opening the task or prompt it
// concerns in the editor.
#pragma once

#include "core/utils/clock.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/database/app_database_tables.h"

#include <QtCore/QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace corvane {

class ConversationEditorService;

struct SyncConflictOpenOutcome {
    bool opened = false;
    std::optional<QString> message{};

    static SyncConflictOpenOutcome openedItem() { return {true, std::nullopt}; }
    static SyncConflictOpenOutcome taskUnavailable()
    {
        return {false, QStringLiteral("This task is no longer available locally.")};
    }
    static SyncConflictOpenOutcome promptUnavailable()
    {
        return {false, QStringLiteral("This prompt is no longer available locally.")};
    }
    static SyncConflictOpenOutcome typeUnsupported()
    {
        return {false, QStringLiteral("Open unavailable for this item type yet.")};
    }

    bool operator==(const SyncConflictOpenOutcome&) const = default;
};

class SyncConflictService {
public:
    // The editor and the database must outlive the service.
    SyncConflictService(ConversationEditorService& editor, AppDatabase& db, const Clock& clock = Clock::system());

    // Unresolved entries, newest first: those of projects, snippets and
    // other types, and of tasks and prompts only where an automatic copy
    // should have been made and was not (a repair alert).
    QCoro::Task<std::vector<ConflictStagingEntry>> listUnresolvedConflicts();
    static bool isAutoForkFallbackRepair(const ConflictStagingEntry& entry);
    // Resolves the entry and clears the entity's conflict code; a repair
    // alert stays until a repair action clears it.
    QCoro::Task<> acknowledgeConflict(ConflictStagingEntry entry);
    QCoro::Task<SyncConflictOpenOutcome> openAffectedItem(ConflictStagingEntry entry);

private:
    ConversationEditorService* editor_;
    AppDatabase* db_;
    const Clock* clock_;
};

}  // namespace corvane
