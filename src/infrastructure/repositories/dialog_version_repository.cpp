/*
 * Reads and writes the dialog_versions rows of a dialog. The overloads taking a connection hold
 * the SQL, and the others wrap them in a job on db_, so both routes give the same result. Rows are
 * ordered by version_number and not by time, so the numbers the caller assigns decide which
 * version is the latest.
 */
#include "infrastructure/repositories/dialog_version_repository.h"

namespace corvane {

std::optional<DialogVersion> DialogVersionRepository::latestVersion(SqlConnection& connection, const QString& dialogId)
{
    return connection.selectFirstRow<DialogVersion>(
        QStringLiteral("SELECT * FROM dialog_versions WHERE dialog_id = ? ORDER BY version_number DESC LIMIT 1"),
        {dialogId});
}

void DialogVersionRepository::insert(SqlConnection& connection, const DialogVersionsCompanion& changeSet)
{
    connection.insert(changeSet);
}

std::vector<DialogVersion> DialogVersionRepository::listVersions(SqlConnection& connection, const QString& dialogId)
{
    return connection.selectRows<DialogVersion>(
        QStringLiteral("SELECT * FROM dialog_versions WHERE dialog_id = ? ORDER BY version_number DESC"), {dialogId});
}

QCoro::Task<std::optional<DialogVersion>> DialogVersionRepository::latestVersion(QString dialogId)
{
    // The id is captured by value, because the job may run after this function has returned.
    return db_.execute([dialogId](SqlConnection& connection) { return latestVersion(connection, dialogId); });
}

QCoro::Task<> DialogVersionRepository::insert(DialogVersionsCompanion changeSet)
{
    return db_.execute([changeSet](SqlConnection& connection) { insert(connection, changeSet); });
}

std::unique_ptr<WatchedQuery<std::vector<DialogVersion>>> DialogVersionRepository::watchVersions(
    const QString& dialogId)
{
    // Naming dialog_versions ties the stream to writes on that table.
    return db_.watch<std::vector<DialogVersion>>(
        {QStringLiteral("dialog_versions")},
        [dialogId](SqlConnection& connection) { return listVersions(connection, dialogId); }, false);
}

}  // namespace corvane
