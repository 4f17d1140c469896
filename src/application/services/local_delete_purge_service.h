// Removes prompts, tasks and projects at once with everything that hangs on
// them (versions, tag links, attachment rows, sync metadata, outbox rows),
// prunes tags left unused, drops their full-text rows and refreshes the
// task's summary, all in one transaction; attachment files go only after it
// committed. The sync engine's purge of confirmed deletes builds on it.
#pragma once

#include "infrastructure/database/app_database.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <qcoro/qcorotask.h>

#include <functional>

namespace corvane {

class LocalDeletePurgeService {
public:
    // Deletes stored attachment files by their stored paths (after the commit).
    using FileDeleter = std::function<QCoro::Task<>(QStringList storagePaths)>;

    LocalDeletePurgeService(AppDatabase& db, FileDeleter deleteFiles) : db_(&db), deleteFiles_(std::move(deleteFiles)) {}

    QCoro::Task<> purgeConfirmedDialog(QString dialogId);
    QCoro::Task<> purgeConfirmedConversationSubtree(QString conversationId);
    QCoro::Task<> purgeConfirmedProjectSubtree(QString projectId);

    // Inside the caller's transaction; each returns the stored paths of the
    // attachment files to delete once it has committed.
    static QStringList purgeDialogs(SqlConnection& c, const QStringList& dialogIds);
    static QStringList purgeConversation(SqlConnection& c, const QString& conversationId);
    static QStringList purgeProject(SqlConnection& c, const QString& projectId);

    // Hands the files of rows already purged (and committed) to the deleter.
    QCoro::Task<> deleteStoredFiles(QStringList storagePaths);

private:

    AppDatabase* db_;
    FileDeleter deleteFiles_;
};

}  // namespace corvane
