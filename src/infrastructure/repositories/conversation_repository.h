// Data access for conversations (the tasks of the interface): creation, reads,
// the user's direct edits, and the watched list streams. Every change the
// server must learn of is recorded in the same transaction as its row write.
#pragma once

#include "core/utils/clock.h"
#include "domain/models/conversation_summary.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/database/app_database_tables.h"
#include "infrastructure/database/value.h"
#include "infrastructure/repositories/entity_sync_meta_repository.h"
#include "infrastructure/repositories/local_sync_mutation_recorder.h"
#include "infrastructure/repositories/pending_mutation_repository.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace corvane {

class IdGenerator;

// What an outbox entry must wait for: absent, none, or a client mutation id.
using MutationDependency = Value<std::optional<QString>>;

class ConversationRepository {
public:
    ConversationRepository(AppDatabase& db, IdGenerator& ids, const Clock& clock = Clock::system());
    // The recorder refers to the member repositories.
    ConversationRepository(const ConversationRepository&) = delete;
    ConversationRepository& operator=(const ConversationRepository&) = delete;

    QCoro::Task<QString> createConversation(qint64 priority, const QString& projectId,
                                            const MutationDependency& projectDependency);
    QCoro::Task<std::optional<Conversation>> getById(const QString& conversationId);
    std::unique_ptr<WatchedQuery<std::optional<Conversation>>> watchById(const QString& conversationId);
    QCoro::Task<std::optional<Conversation>> latestConversation(const std::optional<QString>& projectId = std::nullopt);
    QCoro::Task<QStringList> listConversationIdsForProject(const QString& projectId);
    QCoro::Task<> renameConversation(const QString& conversationId, const QString& title);
    QCoro::Task<> setTaskNotes(const QString& conversationId, const QString& notes);
    QCoro::Task<> setPriority(const QString& conversationId, qint64 priority);
    QCoro::Task<> moveToProject(const QString& conversationId, const QString& targetProjectId,
                                const MutationDependency& projectDependency);
    QCoro::Task<> togglePinnedForConversation(const QString& conversationId);
    QCoro::Task<> touchConversation(const QString& conversationId, bool recordSyncMutation, qint64 activityAt);
    QCoro::Task<QString> recordActivitySyncMutation(const QString& conversationId, qint64 activityAt);

    // Watched list streams, in conflict-pack order (scope cards: as stored).
    std::unique_ptr<WatchedQuery<std::vector<ConversationSummary>>> watchConversationSummaries();
    std::unique_ptr<WatchedQuery<std::optional<ConversationSummary>>> watchConversationSummaryById(
        const QString& conversationId);
    std::unique_ptr<WatchedQuery<std::vector<ConversationListOrderRecord>>> watchConversationListOrder();
    std::unique_ptr<WatchedQuery<std::vector<ConversationSidebarScopeCard>>> watchConversationSidebarScopeCards();

    // The same operations inside the caller's job or transaction.
    QString createConversation(SqlConnection& connection, qint64 priority, const QString& projectId,
                               const MutationDependency& projectDependency);
    static std::optional<Conversation> getById(SqlConnection& connection, const QString& conversationId);
    static std::optional<Conversation> latestConversation(SqlConnection& connection,
                                                          const std::optional<QString>& projectId);
    static QStringList listConversationIdsForProject(SqlConnection& connection, const QString& projectId);
    void renameConversation(SqlConnection& connection, const QString& conversationId, const QString& title);
    void setTaskNotes(SqlConnection& connection, const QString& conversationId, const QString& notes);
    void setPriority(SqlConnection& connection, const QString& conversationId, qint64 priority);
    void moveToProject(SqlConnection& connection, const QString& conversationId, const QString& targetProjectId,
                       const MutationDependency& projectDependency);
    void togglePinnedForConversation(SqlConnection& connection, const QString& conversationId);
    void touchConversation(SqlConnection& connection, const QString& conversationId, bool recordSyncMutation,
                           qint64 activityAt);
    QString recordActivitySyncMutation(SqlConnection& connection, const QString& conversationId, qint64 activityAt);

    // The reads behind the streams, in the order the database returns the rows.
    static std::vector<ConversationSummary> conversationSummaries(SqlConnection& connection,
                                                                  const std::optional<QString>& conversationId);
    static std::vector<ConversationListOrderRecord> conversationListOrder(SqlConnection& connection);
    static std::vector<ConversationSidebarScopeCard> conversationSidebarScopeCards(SqlConnection& connection);

    // Conflict-pack order: packs by pin, priority, activity, update time and
    // key; inside a pack the original first, then copies by age.
    static std::vector<ConversationSummary> sortConversationSummaries(std::vector<ConversationSummary> rows);
    static std::vector<ConversationListOrderRecord> sortConversationListRecords(
        std::vector<ConversationListOrderRecord> rows);

private:
    enum class TextColumn { title, taskNotes };
    void setTextColumn(SqlConnection& connection, const QString& conversationId, const QString& text,
                       TextColumn column);
    QString recordUpdate(SqlConnection& connection, const QString& conversationId, const OrderedJson& changedFields,
                         const MutationDependency& dependency = {});

    AppDatabase& db_;
    IdGenerator& ids_;
    const Clock& clock_;
    PendingMutationRepository outbox_;
    EntitySyncMetaRepository meta_;
    LocalSyncMutationRecorder recorder_;
};

}  // namespace corvane
