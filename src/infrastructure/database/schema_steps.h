// The steps that bring a library file to the current schema: creation of a
// new file, the upgrade of an older one, and what runs at every open.
#pragma once

#include "infrastructure/database/sql_connection.h"

namespace corvane {

// Schema probes.
bool tableExists(SqlConnection& connection, const QString& name);
bool tableHasColumn(SqlConnection& connection, const QString& table, const QString& column);

// A new, empty database: every table, the indexes, the sync indexes and the
// two full-text tables.
void createSchema(SqlConnection& connection);
// The sync indexes whose tables or columns exist (create step and upgrades).
void createSyncIndexes(SqlConnection& connection);
// Upgrades a database of stored version 1..12 step by step to the current
// version. Runs inside the opening's transaction, so a failure leaves the
// file at its old version.
void upgradeSchema(SqlConnection& connection, int fromVersion);
// Pragmas, legacy trigger removal, the default project and the full-text
// index's own lookup indexes and pending table, at every open.
void runBeforeOpen(SqlConnection& connection);

}  // namespace corvane
