/*
 * Runs the SQL for attachment rows. The static functions work on a connection the caller already
 * holds, so they can take part in a larger job or transaction. The member functions of the same
 * name hand a job to the database and call the static form inside it. Their lambdas capture a copy
 * of the id and not the repository, because the job can run after the call has returned.
 */
#include "infrastructure/repositories/attachment_repository.h"

#include "infrastructure/repositories/query_helpers.h"

namespace corvane {

void AttachmentRepository::insert(SqlConnection& connection, const AttachmentsCompanion& changeSet)
{
    connection.insertOrReplace(changeSet);
}

qint64 AttachmentRepository::countForDialog(SqlConnection& connection, const QString& dialogId)
{
    const std::optional<SqlRow> row = connection.selectFirst(QStringLiteral("SELECT COUNT(*) AS attachment_count\n"
                                                                            "FROM attachments\n"
                                                                            "WHERE dialog_id = ?"),
                                                             {dialogId});
    // A COUNT without GROUP BY yields exactly one row, with 0 for a dialog without attachments, so
    // the row is read without a check.
    return row->integer(QStringLiteral("attachment_count"));
}

std::vector<Attachment> AttachmentRepository::listAttachments(SqlConnection& connection, const QString& dialogId)
{
    // Nothing after the name breaks a tie, so two attachments with the same file name come in no
    // fixed order.
    return connection.selectRows<Attachment>(
        QStringLiteral("SELECT * FROM attachments WHERE dialog_id = ? ORDER BY original_filename ASC"), {dialogId});
}

std::optional<Attachment> AttachmentRepository::getById(SqlConnection& connection, const QString& attachmentId)
{
    return connection.selectFirstRow<Attachment>(
        QStringLiteral("SELECT * FROM attachments WHERE id = ?"),
        {attachmentId});
}

qint64 AttachmentRepository::deleteById(SqlConnection& connection, const QString& attachmentId)
{
    return connection.deleteWhere(Attachment::schema(), QStringLiteral("id = ?"), {attachmentId});
}

QCoro::Task<qint64> AttachmentRepository::countForDialog(QString dialogId)
{
    return db_.execute([dialogId](SqlConnection& connection) { return countForDialog(connection, dialogId); });
}

QCoro::Task<std::vector<Attachment>> AttachmentRepository::listAttachments(QString dialogId)
{
    return db_.execute(
        [dialogId](SqlConnection& connection) { return listAttachments(connection, dialogId); });
}

std::unique_ptr<WatchedQuery<std::vector<Attachment>>> AttachmentRepository::watchAttachments(const QString& dialogId)
{
    return db_.watch<std::vector<Attachment>>(
        {QStringLiteral("attachments")},
        [dialogId](SqlConnection& connection) { return listAttachments(connection, dialogId); }, false);
}

QCoro::Task<std::optional<Attachment>> AttachmentRepository::getById(QString attachmentId)
{
    return db_.execute(
        [attachmentId](SqlConnection& connection) { return getById(connection, attachmentId); });
}

QCoro::Task<qint64> AttachmentRepository::deleteById(QString attachmentId)
{
    return db_.execute(
        [attachmentId](SqlConnection& connection) { return deleteById(connection, attachmentId); });
}

QStringList AttachmentRepository::originalFilenames(SqlConnection& connection, const QString& dialogId)
{
    QStringList names;
    // The row id decides between attachments with the same created_at, for example several added
    // in one step.
    for (const SqlRow& row : connection.select(QStringLiteral("SELECT original_filename FROM attachments "
                                                              "WHERE dialog_id = ? ORDER BY created_at, rowid"),
                                               {dialogId})) {
        names << row.text(QStringLiteral("original_filename"));
    }
    return names;
}

std::vector<std::pair<QString, QString>> AttachmentRepository::storagePathsByDialog(SqlConnection& connection,
                                                                                   const QStringList& dialogIds)
{
    std::vector<std::pair<QString, QString>> paths;
    // Without ids there is nothing to look up, so no query runs.
    if (dialogIds.isEmpty()) {
        return paths;
    }
    // The whole id list is bound as one argument, so the SQL text stays the same however many ids
    // there are.
    for (const SqlRow& row :
         connection.select(QStringLiteral("SELECT dialog_id, storage_path FROM attachments WHERE dialog_id ") +
                               inBoundList() + QStringLiteral(" ORDER BY rowid"),
                           {boundList(dialogIds)})) {
        // A dialog with three attachments gives three pairs and one without attachments gives
        // none. As the order is by row id, the pairs of different dialogs can alternate, so a
        // caller must group them by id and not by neighbourhood.
        paths.emplace_back(row.text(QStringLiteral("dialog_id")), row.text(QStringLiteral("storage_path")));
    }
    return paths;
}

}  // namespace corvane
