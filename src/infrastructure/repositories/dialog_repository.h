// Data access for the prompts (dialogs) of a task: reads, writes and the
// watched list items and quick-search scope of the conversation pane. It
// opens no transaction and records nothing; the editing services do both.
#pragma once

#include "domain/models/search_models.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/database/app_database_tables.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace corvane {

// A dialog as the conversation pane lists it.
struct DialogListItem {
    Dialog dialog;
    QStringList tagNames;  // by name, ignoring case
    QString latestSavedText;  // of the highest-numbered version, or empty
    qint64 attachmentCount = 0;

    bool operator==(const DialogListItem& other) const = default;
};

// The value of the by-id list-item stream. Two values count as a repeat by
// the stream's own rule, which ignores the dialog's completion time.
struct WatchedDialogListItem {
    std::optional<DialogListItem> item;

    bool operator==(const WatchedDialogListItem& other) const;
};

// A visible prompt as the task's summary counts it.
struct DialogSummaryRow {
    QString id;
    QString status;
    QString trimmedText;  // the draft without leading and trailing spaces
};

class DialogRepository {
public:
    explicit DialogRepository(AppDatabase& db) : db_(db) {}

    QCoro::Task<std::optional<Dialog>> getById(QString dialogId);
    std::unique_ptr<WatchedQuery<std::optional<Dialog>>> watchById(const QString& dialogId);
    QCoro::Task<std::vector<Dialog>> listDialogsForConversation(QString conversationId);
    QCoro::Task<std::vector<Dialog>> listVisibleDialogsForConversation(QString conversationId);
    QCoro::Task<std::optional<Dialog>> latestOpenDialog(QString conversationId);
    QCoro::Task<qint64> nextSortOrder(QString conversationId);
    QCoro::Task<> upsert(DialogsCompanion changeSet);
    QCoro::Task<qint64> updateById(QString dialogId, DialogsCompanion changeSet);
    QCoro::Task<qint64> deleteById(QString dialogId);
    std::unique_ptr<WatchedQuery<std::vector<DialogListItem>>> watchDialogsForConversation(
        const QString& conversationId);
    std::unique_ptr<WatchedQuery<WatchedDialogListItem>> watchDialogListItemById(const QString& dialogId);
    std::unique_ptr<WatchedQuery<std::vector<DialogQuickSearchScopeItem>>> watchDialogQuickSearchScope(
        const QString& conversationId);

    // Inside the caller's job or transaction.
    static std::optional<Dialog> getById(SqlConnection& connection, const QString& dialogId);
    static std::vector<Dialog> listDialogsForConversation(SqlConnection& connection, const QString& conversationId);
    static std::vector<Dialog> listVisibleDialogsForConversation(SqlConnection& connection,
                                                                 const QString& conversationId);
    static std::optional<Dialog> latestOpenDialog(SqlConnection& connection, const QString& conversationId);
    static qint64 nextSortOrder(SqlConnection& connection, const QString& conversationId);
    static void upsert(SqlConnection& connection, const DialogsCompanion& changeSet);
    static qint64 updateById(SqlConnection& connection, const QString& dialogId, const DialogsCompanion& changeSet);
    static qint64 deleteById(SqlConnection& connection, const QString& dialogId);
    static void deleteByIds(SqlConnection& connection, const QStringList& dialogIds);
    // Every prompt of the task, pending deletes included.
    static QStringList dialogIdsForConversation(SqlConnection& connection, const QString& conversationId);
    // The prompts of tasks not archived; pending deletes count.
    static qint64 countDialogsOfActiveConversations(SqlConnection& connection);
    // The tasks the prompts belong to, each once.
    static QStringList conversationIdsForDialogs(SqlConnection& connection, const QStringList& dialogIds);
    // Those of the ids that have a row.
    static QSet<QString> existingIds(SqlConnection& connection, const QStringList& dialogIds);
    // The task's prompts not waiting for a delete, the last updated first.
    static std::vector<DialogSummaryRow> visibleDialogSummaryRows(SqlConnection& connection,
                                                                  const QString& conversationId);
    static std::vector<DialogListItem> dialogListItemsForConversation(SqlConnection& connection,
                                                                      const QString& conversationId);
    static std::optional<DialogListItem> dialogListItemById(SqlConnection& connection, const QString& dialogId);
    static std::vector<DialogQuickSearchScopeItem> dialogQuickSearchScope(SqlConnection& connection,
                                                                          const QString& conversationId);

    // The repeat rule of the by-id stream: every field counts but the
    // dialog's completedAt.
    static bool nullableDialogListItemsEqual(const std::optional<DialogListItem>& a,
                                             const std::optional<DialogListItem>& b);

private:
    AppDatabase& db_;
};

}  // namespace corvane
