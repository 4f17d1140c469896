// Removes prompts, tasks and projects for good with everything that hangs on
// them (versions, tag links, attachment rows, sync metadata, outbox rows),
// prunes tags left unused, drops their full-text rows and refreshes the
// task's summary, all in one transaction; attachment files go only after it
// committed. Used for deletes the server never saw and for deletes the
// server confirmed (push and pull).
#pragma once

#include "infrastructure/database/app_database.h"

#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <qcoro/qcorotask.h>

#include <functional>

namespace corvane {

// What a purge leaves to do after its transaction commits: the stored paths
// of the purged prompts' attachment files, by prompt id.
class LocalDeletePurgeResult {
public:
    LocalDeletePurgeResult() = default;
    explicit LocalDeletePurgeResult(QMap<QString, QStringList> attachmentPathsByDialogId)
        : attachmentPathsByDialogId_(std::move(attachmentPathsByDialogId))
    {
    }

    const QMap<QString, QStringList>& attachmentPathsByDialogId() const { return attachmentPathsByDialogId_; }
    bool hasAttachmentCleanup() const;
    // Both maps; a prompt in both keeps this one's paths first. Neither
    // input changes.
    LocalDeletePurgeResult merge(const LocalDeletePurgeResult& other) const;

    bool operator==(const LocalDeletePurgeResult&) const = default;

private:
    QMap<QString, QStringList> attachmentPathsByDialogId_;
};

class LocalDeletePurgeService {
public:
    // Deletes stored attachment files by their stored paths (after the commit).
    using FileDeleter = std::function<QCoro::Task<>(QStringList storagePaths)>;

    LocalDeletePurgeService(AppDatabase& db, FileDeleter deleteFiles) : db_(&db), deleteFiles_(std::move(deleteFiles)) {}

    // Each in a transaction of its own, then the files.
    QCoro::Task<> purgeConfirmedConversationSubtree(QString conversationId);
    QCoro::Task<> purgeConfirmedProjectSubtree(QString projectId);

    // Inside the caller's transaction; no file is touched. The caller folds
    // the results with merge and hands them to cleanupAttachmentFiles once
    // its transaction has committed. An id that does not exist purges
    // nothing and gives the empty result.
    static LocalDeletePurgeResult purgeConfirmedDialogInCurrentTransaction(SqlConnection& c, const QString& dialogId);
    static LocalDeletePurgeResult purgeConfirmedConversationSubtreeInCurrentTransaction(SqlConnection& c,
                                                                                       const QString& conversationId);
    static LocalDeletePurgeResult purgeConfirmedProjectSubtreeInCurrentTransaction(SqlConnection& c,
                                                                                  const QString& projectId);
    // Every project, task and prompt still waiting for a delete the server
    // never confirmed. Used before the sync bookkeeping is emptied, which
    // would otherwise forget those deletes and bring the items back.
    static LocalDeletePurgeResult purgePendingDeletesInCurrentTransaction(SqlConnection& c);

    // Tries every listed file, one after another; a file that fails is
    // logged and skipped. Never fails.
    QCoro::Task<> cleanupAttachmentFiles(LocalDeletePurgeResult result);

private:
    static LocalDeletePurgeResult purgeDialogs(SqlConnection& c, const QStringList& dialogIds);

    AppDatabase* db_;
    FileDeleter deleteFiles_;
};

}  // namespace corvane
