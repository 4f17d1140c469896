// Data access for conversations (the tasks of the interface): creation, reads,
// the user's direct edits, and the watched list streams. Every change the
// server must learn of is recorded in the same transaction as its row write.
#pragma once

#include "core/utils/clock.h"
#include "domain/models/conversation_summary.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/database/app_database_tables.h"
#include "infrastructure/database/write_context.h"
#include "infrastructure/repositories/sync/mutation_dependency.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace corvane {

// Activity on a conversation: the time written to updated_at and
// last_activity_at, and whether the server must learn of it.
struct ConversationActivity {
    qint64 at = 0;
    bool recordSyncMutation = false;
};

// What a task stores of its prompts: the preview and the counts.
struct ConversationSummaryColumns {
    QString previewText;
    qint64 dialogCount = 0;
    qint64 openDialogCount = 0;
};

// One delivery of the reduced list-order stream: the list, and what changed
// since the stream's previous delivery, found on the worker so the receiver
// neither compares nor re-sorts thousands of records per commit. Records
// equal to the previous delivery's are that delivery's records (their texts
// shared), so they compare in constant time.
struct ConversationListOrderDelivery {
    using Records = std::vector<ConversationListOrderRecord>;
    std::shared_ptr<const Records> records;
    // What the changes are measured against; none on the first delivery.
    // Not held: the receiver holds the list it has, and lets it go (and
    // frees it where it likes) once it took this one.
    std::weak_ptr<const Records> previous;
    // For each record of `previous`, its index in `records`; -1 when it
    // changed or is gone. Empty when `previous` is none.
    std::vector<int> nextIndexOfPrevious;
    // Indexes in `records` of records that are new or changed.
    std::vector<int> changedInNext;
    // How many tasks the run read from the file: all of them when it read
    // the list whole, else those whose rows the commits changed.
    qsizetype tasksRead = 0;

    // A delivery equal to the last one (same list) is not sent again.
    bool operator==(const ConversationListOrderDelivery& other) const { return records == other.records; }
};

class ConversationRepository {
public:
    ConversationRepository(AppDatabase& db, IdGenerator& ids, const Clock& clock = Clock::system());

    QCoro::Task<QString> createConversation(qint64 priority, QString projectId, MutationDependency projectDependency);
    QCoro::Task<std::optional<Conversation>> getById(QString conversationId);
    std::unique_ptr<WatchedQuery<std::optional<Conversation>>> watchById(const QString& conversationId);
    QCoro::Task<std::optional<Conversation>> latestConversation(std::optional<QString> projectId = std::nullopt);
    QCoro::Task<QStringList> listConversationIdsForProject(QString projectId);
    QCoro::Task<> renameConversation(QString conversationId, QString title);
    QCoro::Task<> setTaskNotes(QString conversationId, QString notes);
    QCoro::Task<> setPriority(QString conversationId, qint64 priority);
    QCoro::Task<> moveToProject(QString conversationId, QString targetProjectId, MutationDependency projectDependency);
    QCoro::Task<> togglePinnedForConversation(QString conversationId);
    QCoro::Task<> touchConversation(QString conversationId, ConversationActivity activity);
    QCoro::Task<QString> recordActivitySyncMutation(QString conversationId, qint64 activityAt);

    // Watched list streams, in conflict-pack order (scope cards: as stored).
    std::unique_ptr<WatchedQuery<std::vector<ConversationSummary>>> watchConversationSummaries();
    // The same list as one shared value that is never changed: the worker
    // keeps it (to share the texts of unchanged tasks with the next) without
    // a copy, and the receiver may keep pointers into it while it holds it.
    // The last list stays with the repository: a watch made again before
    // anything was written gets that very list without reading it again.
    std::unique_ptr<WatchedQuery<std::shared_ptr<const std::vector<ConversationSummary>>>>
    watchSharedConversationSummaries();
    std::unique_ptr<WatchedQuery<std::optional<ConversationSummary>>> watchConversationSummaryById(
        const QString& conversationId);
    std::unique_ptr<WatchedQuery<std::vector<ConversationListOrderRecord>>> watchConversationListOrder();
    // The same list reduced on the worker by `reduce` (a pure function: what a
    // list keeps of each record, record by record, in the order given) and
    // delivered as one shared value, so the UI thread neither reduces nor
    // copies thousands of records per commit. The worker keeps the list and
    // after a commit re-reads only the tasks whose rows changed (reduced
    // alone), merging them into the order. A result equal to the previous
    // one is not delivered.
    using ListOrderReduction = std::vector<ConversationListOrderRecord> (*)(std::vector<ConversationListOrderRecord>);
    std::unique_ptr<WatchedQuery<ConversationListOrderDelivery>> watchConversationListOrder(ListOrderReduction reduce);
    // The summaries of a few tasks (a list's rows in view), in the order
    // asked; a task that is gone has none.
    std::unique_ptr<WatchedQuery<std::vector<ConversationSummary>>> watchConversationSummariesByIds(
        const QStringList& conversationIds);
    std::unique_ptr<WatchedQuery<std::vector<ConversationSidebarScopeCard>>> watchConversationSidebarScopeCards();

    // The same operations inside the caller's job or transaction.
    static QString createConversation(SqlConnection& connection, const WriteContext& context, qint64 priority,
                                      const QString& projectId, const MutationDependency& projectDependency);
    static std::optional<Conversation> getById(SqlConnection& connection, const QString& conversationId);
    static std::optional<Conversation> latestConversation(SqlConnection& connection,
                                                          const std::optional<QString>& projectId);
    static QStringList listConversationIdsForProject(SqlConnection& connection, const QString& projectId);
    // Tasks not archived; pending deletes count.
    static qint64 countActiveConversations(SqlConnection& connection);
    // The stored summary columns; none when the task is gone.
    static std::optional<ConversationSummaryColumns> summaryColumns(SqlConnection& connection,
                                                                    const QString& conversationId);
    // Writes the change set's present columns; returns the rows changed.
    static qint64 updateById(SqlConnection& connection, const QString& conversationId,
                             const ConversationsCompanion& changeSet);
    // The row alone: its prompts, outbox and metadata rows are the caller's.
    static void deleteById(SqlConnection& connection, const QString& conversationId);
    static void renameConversation(SqlConnection& connection, const WriteContext& context,
                                   const QString& conversationId, const QString& title);
    static void setTaskNotes(SqlConnection& connection, const WriteContext& context, const QString& conversationId,
                             const QString& notes);
    static void setPriority(SqlConnection& connection, const WriteContext& context, const QString& conversationId,
                            qint64 priority);
    static void moveToProject(SqlConnection& connection, const WriteContext& context, const QString& conversationId,
                              const QString& targetProjectId, const MutationDependency& projectDependency);
    static void togglePinnedForConversation(SqlConnection& connection, const WriteContext& context,
                                            const QString& conversationId);
    static void touchConversation(SqlConnection& connection, const WriteContext& context,
                                  const QString& conversationId, const ConversationActivity& activity);
    static QString recordActivitySyncMutation(SqlConnection& connection, const WriteContext& context,
                                              const QString& conversationId, qint64 activityAt);

    // The reads behind the streams, in the order the database returns the rows.
    static std::vector<ConversationSummary> conversationSummaries(SqlConnection& connection,
                                                                  const std::optional<QString>& conversationId);
    static std::vector<ConversationListOrderRecord> conversationListOrder(SqlConnection& connection);
    static std::vector<ConversationSidebarScopeCard> conversationSidebarScopeCards(SqlConnection& connection);

    // Conflict-pack order (domain/models/conflict_pack_order.h).
    static std::vector<ConversationSummary> sortConversationSummaries(std::vector<ConversationSummary> rows);
    // Replaces every row equal to the row of the same id in `previous` by
    // that row, whose strings it then shares; returns how many were replaced.
    static int shareUnchangedSummaries(std::vector<ConversationSummary>& rows,
                                       const std::vector<ConversationSummary>& previous);
    static std::vector<ConversationListOrderRecord> sortConversationListRecords(
        std::vector<ConversationListOrderRecord> rows);
    // The delivery of `next` after `previous` (none: the first): records equal
    // to one of `previous` by id become that record; the list itself becomes
    // `previous` when nothing changed.
    static ConversationListOrderDelivery diffConversationListOrder(
        std::shared_ptr<const std::vector<ConversationListOrderRecord>> previous,
        std::vector<ConversationListOrderRecord> next);

    const WriteContext& context() const { return context_; }

private:
    // The whole task list as last read for watchSharedConversationSummaries,
    // with the writer's count of written rows at that read (worker only).
    struct SharedSummaries {
        std::shared_ptr<const std::vector<ConversationSummary>> list;
        const SqlConnection* connection = nullptr;
        qint64 writes = -1;
    };

    AppDatabase& db_;
    WriteContext context_;
    std::shared_ptr<SharedSummaries> sharedSummaries_ = std::make_shared<SharedSummaries>();
};

}  // namespace corvane
