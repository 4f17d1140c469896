// Keeps a task's derived list columns (preview text, prompt count, OPEN
// count) in step with its visible prompts. Writes only those columns (and the
// activity time on the autosave path) and records nothing for sync.
#pragma once

#include "infrastructure/database/app_database.h"

#include <QtCore/QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace corvane {

class ConversationSummarySyncService {
public:
    static constexpr int previewLength = 160;

    explicit ConversationSummarySyncService(AppDatabase& db) : db_(&db) {}

    QCoro::Task<> syncForConversation(QString conversationId);
    QCoro::Task<> syncPreviewForAutosavedDialog(QString conversationId, std::optional<qint64> activityTimestamp,
                                                QString dialogId, QString text);

    // Inside the caller's job or transaction.
    static void syncForConversation(SqlConnection& connection, const QString& conversationId);
    static void syncPreviewForAutosavedDialog(SqlConnection& connection, const QString& conversationId,
                                              std::optional<qint64> activityTimestamp, const QString& dialogId,
                                              const QString& text);

private:
    AppDatabase* db_;
};

}  // namespace corvane
