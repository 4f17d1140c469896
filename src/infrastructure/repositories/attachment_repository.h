// Data access for the attachment records of a prompt: inserted, counted,
// listed, watched, read and deleted. The stored files are never touched here.
#pragma once

#include "infrastructure/database/app_database.h"
#include "infrastructure/database/app_database_tables.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace corvane {

class AttachmentRepository {
public:
    explicit AttachmentRepository(AppDatabase& db) : db_(db) {}

    QCoro::Task<qint64> countForDialog(QString dialogId);
    // By file name, compared byte by byte.
    QCoro::Task<std::vector<Attachment>> listAttachments(QString dialogId);
    std::unique_ptr<WatchedQuery<std::vector<Attachment>>> watchAttachments(const QString& dialogId);
    QCoro::Task<std::optional<Attachment>> getById(QString attachmentId);
    QCoro::Task<qint64> deleteById(QString attachmentId);

    // Inside the caller's job or transaction.
    // Inserts the row, replacing one with the same id.
    static void insert(SqlConnection& connection, const AttachmentsCompanion& changeSet);
    static qint64 countForDialog(SqlConnection& connection, const QString& dialogId);
    static std::vector<Attachment> listAttachments(SqlConnection& connection, const QString& dialogId);
    static std::optional<Attachment> getById(SqlConnection& connection, const QString& attachmentId);
    static qint64 deleteById(SqlConnection& connection, const QString& attachmentId);
    // The prompt's original file names in the order they were attached.
    static QStringList originalFilenames(SqlConnection& connection, const QString& dialogId);
    // (dialog id, stored path) of every attachment of the prompts, in row order.
    static std::vector<std::pair<QString, QString>> storagePathsByDialog(SqlConnection& connection,
                                                                         const QStringList& dialogIds);

private:
    AppDatabase& db_;
};

}  // namespace corvane
