/*
 * Empties a named table; the name joins the SQL text, since identifiers cannot be bound.
 */
#include "infrastructure/repositories/library_wipe_repository.h"

namespace corvane {

qint64 LibraryWipeRepository::deleteAllRows(SqlConnection& connection, const QString& table)
{
    return connection.execute(QStringLiteral("DELETE FROM ") + table + QLatin1Char(';'), {}, {table}, true);
}

}  // namespace corvane
