// The one row (key "current_library") that binds this library to a cloud
// account, and the accounts the library has ever synchronised with.
#pragma once

#include "infrastructure/database/app_database.h"
#include "infrastructure/database/app_database_tables.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <qcoro/qcorotask.h>

#include <optional>

namespace corvane {

struct LibrarySyncBindingUpsert {
    // Stored as given, spaces included: it is compared with the server's id as is.
    QString accountId{};
    // Trimmed; blank or absent is stored as NULL.
    std::optional<QString> accountName{};
    qint64 boundAt = 0;
    std::optional<QString> userEmail{};
    std::optional<QString> userId{};
};

class LibrarySyncBindingRepository {
public:
    explicit LibrarySyncBindingRepository(AppDatabase& db) : db_(db) {}

    static std::optional<LibrarySyncBinding> readBinding(SqlConnection& connection);
    // Inserts the "current_library" row or overwrites it whole.
    static void upsertBinding(SqlConnection& connection, const LibrarySyncBindingUpsert& binding);
    // Every distinct non-blank account id that shows sync progress, an entity's
    // metadata, an outbox row or a staged conflict, trimmed, ordered ignoring case.
    static QStringList listHistoricalAccountIds(SqlConnection& connection);

    QCoro::Task<std::optional<LibrarySyncBinding>> readBinding();
    QCoro::Task<> upsertBinding(LibrarySyncBindingUpsert binding);
    QCoro::Task<QStringList> listHistoricalAccountIds();

private:
    AppDatabase& db_;
};

}  // namespace corvane
