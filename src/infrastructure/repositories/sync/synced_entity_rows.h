// Whole-row writes of the entities the server describes (project, task,
// prompt, snippet): insert the row, or update every column of the row with
// that id. Never INSERT OR REPLACE, which would delete the row first and
// take its prompts' versions, tags and attachments with it by cascade.
// Records nothing in the outbox.
#pragma once

#include "infrastructure/database/app_database_tables.h"
#include "infrastructure/database/sql_connection.h"

#include <QtCore/QString>

namespace corvane {

class SyncedEntityRows {
public:
    SyncedEntityRows() = delete;

    static void upsert(SqlConnection& connection, const Project& row);
    static void upsert(SqlConnection& connection, const Conversation& row);
    static void upsert(SqlConnection& connection, const Dialog& row);
    static void upsert(SqlConnection& connection, const Snippet& row);
    // Nothing when the row does not exist.
    static void deleteSnippet(SqlConnection& connection, const QString& snippetId);
};

}  // namespace corvane
