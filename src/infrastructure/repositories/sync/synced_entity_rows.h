// Whole-row writes of the entities the server describes (project, task,
// prompt, snippet): insert the row, or update every column of the row with
// that id. Never INSERT OR REPLACE, which would delete the row first and
// take its prompts' versions, tags and attachments with it by cascade.
// Records nothing in the outbox.
#pragma once

#include "infrastructure/database/app_database_tables.h"
#include "infrastructure/database/sql_connection.h"

#include <QtCore/QString>

#include <optional>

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

    // Unsent work below an entity that a server deletion would take with it:
    // a prompt (of the task) dirty and not waiting for a delete, or with an
    // outbox row other than a delete; for a project, the same of its tasks
    // and of their prompts.
    static bool hasDirtyDialogs(SqlConnection& connection, const QString& conversationId);
    static bool hasDirtyDescendants(SqlConnection& connection, const QString& projectId);

    // The project other than `exceptId` that holds the comparable name.
    static std::optional<Project> projectWithNormalizedName(SqlConnection& connection, const QString& normalizedName,
                                                            const QString& exceptId);
    // Name and comparable name together, as the name's uniqueness needs.
    static void renameProject(SqlConnection& connection, const QString& projectId, const QString& name,
                              qint64 updatedAt);
};

}  // namespace corvane
