// Data access for the saved versions of a prompt: the latest version, adding
// one, and the watched history. The caller numbers and fills every version.
#pragma once

#include "infrastructure/database/app_database.h"
#include "infrastructure/database/app_database_tables.h"

#include <QtCore/QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace corvane {

class DialogVersionRepository {
public:
    explicit DialogVersionRepository(AppDatabase& db) : db_(db) {}

    QCoro::Task<std::optional<DialogVersion>> latestVersion(QString dialogId);
    QCoro::Task<> insert(DialogVersionsCompanion changeSet);
    // Newest first.
    std::unique_ptr<WatchedQuery<std::vector<DialogVersion>>> watchVersions(const QString& dialogId);

    // Inside the caller's job or transaction.
    static std::optional<DialogVersion> latestVersion(SqlConnection& connection, const QString& dialogId);
    static void insert(SqlConnection& connection, const DialogVersionsCompanion& changeSet);
    static std::vector<DialogVersion> listVersions(SqlConnection& connection, const QString& dialogId);

private:
    AppDatabase& db_;
};

}  // namespace corvane
