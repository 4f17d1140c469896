#include "infrastructure/repositories/sync/synced_entity_rows.h"

namespace corvane {

namespace {

// Every column of the row, present: the update writes them all.
#define CORVANE_COPY_COLUMN(field, sqlName, Type, columnRule, extra) set.field = row.field;

ProjectsCompanion changeSetOf(const Project& row)
{
    ProjectsCompanion set;
    CORVANE_PROJECTS_COLUMNS(CORVANE_COPY_COLUMN)
    return set;
}

ConversationsCompanion changeSetOf(const Conversation& row)
{
    ConversationsCompanion set;
    CORVANE_CONVERSATIONS_COLUMNS(CORVANE_COPY_COLUMN)
    return set;
}

DialogsCompanion changeSetOf(const Dialog& row)
{
    DialogsCompanion set;
    CORVANE_DIALOGS_COLUMNS(CORVANE_COPY_COLUMN)
    return set;
}

SnippetsCompanion changeSetOf(const Snippet& row)
{
    SnippetsCompanion set;
    CORVANE_SNIPPETS_COLUMNS(CORVANE_COPY_COLUMN)
    return set;
}

#undef CORVANE_COPY_COLUMN

}  // namespace

void SyncedEntityRows::upsert(SqlConnection& connection, const Project& row)
{
    connection.insertOnConflictUpdate(changeSetOf(row));
}

void SyncedEntityRows::upsert(SqlConnection& connection, const Conversation& row)
{
    connection.insertOnConflictUpdate(changeSetOf(row));
}

void SyncedEntityRows::upsert(SqlConnection& connection, const Dialog& row)
{
    connection.insertOnConflictUpdate(changeSetOf(row));
}

void SyncedEntityRows::upsert(SqlConnection& connection, const Snippet& row)
{
    connection.insertOnConflictUpdate(changeSetOf(row));
}

void SyncedEntityRows::deleteSnippet(SqlConnection& connection, const QString& snippetId)
{
    connection.deleteWhere(Snippet::schema(), QStringLiteral("id = ?"), {snippetId});
}

}  // namespace corvane
