// Whole-table deletes for the local wipes: the sync bookkeeping of an account,
// or the library's content. Inside the caller's transaction.
#pragma once

#include "infrastructure/database/sql_connection.h"

#include <QtCore/QString>

namespace corvane {

class LibraryWipeRepository {
public:
    LibraryWipeRepository() = delete;

    // Deletes every row of the table, waking what watches it and what
    // cascades from it; returns how many rows went.
    static qint64 deleteAllRows(SqlConnection& connection, const QString& table);
};

}  // namespace corvane
