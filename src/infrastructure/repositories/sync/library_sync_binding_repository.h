// Reads the one row that binds this library to a cloud account.
#pragma once

#include "infrastructure/database/app_database.h"

#include <QtCore/QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace corvane {

class LibrarySyncBindingRepository {
public:
    explicit LibrarySyncBindingRepository(AppDatabase& db) : db_(db) {}
    // The bound account's id, none while the library is unbound.
    QCoro::Task<std::optional<QString>> boundAccountId();

    static std::optional<QString> boundAccountId(SqlConnection& connection);

private:
    AppDatabase& db_;
};

}  // namespace corvane
