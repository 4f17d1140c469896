// The editor's writes as jobs on the database worker. Each operation runs
// inside the caller's job or transaction; the service posts them and keeps
// the store alive through a shared pointer, so a job never touches the
// service itself.
#pragma once

#include "application/services/editor_context.h"
#include "core/utils/clock.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/database/app_database_tables.h"
#include "infrastructure/database/write_context.h"
#include "infrastructure/repositories/conversation_repository.h"
#include "infrastructure/repositories/sync/entity_sync_meta_repository.h"
#include "infrastructure/repositories/sync/local_sync_mutation_recorder.h"
#include "infrastructure/repositories/sync/pending_mutation_repository.h"
#include "infrastructure/repositories/project_repository.h"
#include "infrastructure/repositories/search_repository.h"
#include "infrastructure/repositories/snippet_repository.h"
#include "infrastructure/repositories/tag_repository.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <optional>

namespace corvane {

class IdGenerator;

// The options of the conversation-sync wrapper's post-action sync.
struct ConversationSyncOptions {
    std::optional<qint64> activityTimestamp;
    std::optional<QString> moveConversationToTopOnStatusTransitionFrom;
    bool syncActivityMutation = true;
    bool syncStatusFromDialogs = false;
};

// What an autosave that creates a prompt's row writes.
struct DialogCreateRequest {
    QString dialogId;
    QString conversationId;
    QString text;
    EditorMode mode = EditorMode::newDraft;
    qint64 timestamp = 0;
    bool bumpGiven = false;
    bool syncActivityMutation = true;
    bool markCheckpointPending = false;
    // Records the prompt's create with the row: a prompt made by attaching or
    // tagging may never get the text checkpoint that records it otherwise.
    bool recordCreate = false;
};

// What an autosave that updates a prompt's row writes.
struct DialogUpdateRequest {
    QString dialogId;
    QString conversationId;
    QString text;
    qint64 updatedAt = 0;
    std::optional<qint64> completedAt;
    std::optional<qint64> reopenedAt;
    std::optional<qint64> currentVersionNumber;
    std::optional<qint64> bump;
    bool syncActivityMutation = true;
    bool markCheckpointPending = false;
};

// The fields of a prompt that a sync checkpoint records when they differ
// from what is pending.
struct DialogSyncFields {
    bool draftText = false;
    bool status = false;
};

struct PendingDialogMutationState {
    bool hasPendingDelete = false;
    bool hasPendingCreate = false;
    std::optional<QString> pendingStatus;
    std::optional<QString> pendingDraftText;
};

class ConversationEditorStore {
public:
    ConversationEditorStore(IdGenerator& ids, const Clock& clock);
    ConversationEditorStore(const ConversationEditorStore&) = delete;
    ConversationEditorStore& operator=(const ConversationEditorStore&) = delete;

    IdGenerator& ids() { return *context_.ids; }
    const Clock& clock() const { return *context_.clock; }
    // What the repositories' writers take besides the connection.
    const WriteContext& context() const { return context_; }

    // The wrapper's post-action sync: derived status, summary, move to the
    // top on a status transition, activity touch.
    void postActionConversationSync(SqlConnection& c, const QString& conversationId,
                                    const ConversationSyncOptions& options);
    void moveConversationToTop(SqlConnection& c, const QString& conversationId);

    // Creates the row unless it exists (then returns it as it is). Refuses to
    // bring back a prompt the user deleted in this session.
    std::optional<Dialog> createDialog(SqlConnection& c, const DialogCreateRequest& request);
    // Writes the text; false when the row is gone.
    bool updateDialog(SqlConnection& c, const DialogUpdateRequest& request);
    // Removes a row that lost all content, and its create when the server
    // has never seen it (no other sync mutation).
    void removeEmptyDialog(SqlConnection& c, const QString& dialogId, const QString& conversationId,
                           std::optional<qint64> bump);

    // The prompt's sync checkpoint: records a create or an update of only
    // the fields that differ from what is pending.
    void recordDialogSyncMutationIfNeeded(SqlConnection& c, const Dialog& row, DialogSyncFields fields);
    void flushDialogCheckpoint(SqlConnection& c, const QString& dialogId);
    // Records the checkpoints that a crash left pending (prompts whose text
    // was saved with the checkpoint still to come); returns how many rows
    // were looked at.
    int recoverPendingCheckpoints(SqlConnection& c);

    static PendingDialogMutationState pendingDialogMutationState(SqlConnection& c, const QString& dialogId);
    static MutationDependency pendingConversationCreateDependency(SqlConnection& c, const QString& conversationId);
    static MutationDependency projectCreateDependencyMutationIntent(SqlConnection& c, const QString& projectId);
    static bool canHardDeleteEntityImmediately(SqlConnection& c, SyncEntityType type, const QString& id);

    // Prompts the user deleted: a late save must not recreate them. Touched
    // on the worker only.
    void rememberDeletedDialogs(const QStringList& dialogIds);

private:
    static void markCheckpointPending(SqlConnection& c, const QString& dialogId, qint64 now);
    void withdrawRemovedDialog(SqlConnection& c, const QString& dialogId);

    WriteContext context_;
    QSet<QString> deletedDialogIds_;
};

}  // namespace corvane
