#include "infrastructure/repositories/dialog_version_repository.h"

namespace corvane {

std::optional<DialogVersion> DialogVersionRepository::latestVersion(SqlConnection& connection, const QString& dialogId)
{
    std::vector<DialogVersion> rows = connection.selectRows<DialogVersion>(
        QStringLiteral("SELECT * FROM dialog_versions WHERE dialog_id = ? ORDER BY version_number DESC LIMIT 1"),
        {dialogId});
    if (rows.empty()) {
        return std::nullopt;
    }
    return std::move(rows.front());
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
    auto job = db_.read([dialogId](SqlConnection& connection) { return latestVersion(connection, dialogId); });
    co_return co_await std::move(job);
}

QCoro::Task<> DialogVersionRepository::insert(DialogVersionsCompanion changeSet)
{
    auto job = db_.read([changeSet](SqlConnection& connection) { insert(connection, changeSet); });
    co_await std::move(job);
}

std::unique_ptr<WatchedQuery<std::vector<DialogVersion>>> DialogVersionRepository::watchVersions(
    const QString& dialogId)
{
    return db_.watch<std::vector<DialogVersion>>(
        {QStringLiteral("dialog_versions")},
        [dialogId](SqlConnection& connection) { return listVersions(connection, dialogId); }, false);
}

}  // namespace corvane
