/*
 * Writes rows taken over from the server and answers what must be known before doing so. The
 * upserts turn a row into a full change set and insert or update by it. The two dirty checks
 * combine a metadata query and an outbox query over the children of a conversation or project, and
 * projectWithNormalizedName with renameProject serves name clashes. The functions hold no state
 * and open no transaction, so a caller who acts on an answer should ask and write within one.
 */
#include "infrastructure/repositories/sync/synced_entity_rows.h"

#include "core/utils/text_normalizer.h"
#include "infrastructure/repositories/sync/whole_row_change_sets.h"

namespace corvane {

using whole_row::changeSetOf;

// The change set has every column present, nulls included, so an existing row is overwritten
// completely. Local values that should survive must already be in the row passed in; the same
// holds for the overloads below.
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

namespace {

bool anyRow(SqlConnection& connection, const QString& sql, const SqlArgs& args)
{
    return connection.selectFirst(sql, args).has_value();
}

// Children (of `childType`, listed by `childIds`, a query with one argument)
// dirty in their metadata or holding outbox rows other than deletes.
bool dirtyMetadata(SqlConnection& connection, const QString& childType, const QString& childIds, const QString& parentId)
{
    // childIds is pasted into the statement as SQL text, so it must be a fixed query and never a
    // value. The arguments follow the placeholders: childType fills the first, parentId the one
    // inside childIds.
    return anyRow(connection,
                  QStringLiteral("SELECT 1 FROM entity_sync_meta WHERE entity_type = ? AND dirty = 1 "
                                 "AND pending_delete = 0 AND entity_id IN (") + childIds + QStringLiteral(") LIMIT 1"),
                  {childType, parentId});
}

bool outboxWork(SqlConnection& connection, const QString& childType, const QString& childIds, const QString& parentId)
{
    // A queued delete wants the child gone anyway, so it does not count as work that could be
    // lost.
    return anyRow(connection,
                  QStringLiteral("SELECT 1 FROM pending_mutations WHERE entity_type = ? AND operation <> 'deleteEntity' "
                                 "AND entity_id IN (") + childIds + QStringLiteral(") LIMIT 1"),
                  {childType, parentId});
}

const QString kDialogsOfConversation = QStringLiteral("SELECT id FROM dialogs WHERE conversation_id = ?");
const QString kConversationsOfProject = QStringLiteral("SELECT id FROM conversations WHERE project_id = ?");
const QString kDialogsOfProject = QStringLiteral(
    "SELECT d.id FROM dialogs d JOIN conversations c ON c.id = d.conversation_id WHERE c.project_id = ?");

}  // namespace

// Either source is enough. A dialog with dirty = 1, pending_delete = 0 and no outbox row gives
// true; one with dirty = 1, pending_delete = 1 and just a deleteEntity row gives false.
bool SyncedEntityRows::hasDirtyDialogs(SqlConnection& connection, const QString& conversationId)
{
    const QString dialog = QStringLiteral("dialog");
    return dirtyMetadata(connection, dialog, kDialogsOfConversation, conversationId)
           || outboxWork(connection, dialog, kDialogsOfConversation, conversationId);
}

// The four queries run in turn and stop at the first hit. Conversations and dialogs are asked for
// separately, because a dialog can hold unsent work while its conversation is clean.
bool SyncedEntityRows::hasDirtyDescendants(SqlConnection& connection, const QString& projectId)
{
    const QString conversation = QStringLiteral("conversation");
    const QString dialog = QStringLiteral("dialog");
    return dirtyMetadata(connection, conversation, kConversationsOfProject, projectId)
           || dirtyMetadata(connection, dialog, kDialogsOfProject, projectId)
           || outboxWork(connection, conversation, kConversationsOfProject, projectId)
           || outboxWork(connection, dialog, kDialogsOfProject, projectId);
}

// The name is compared as passed, so it must be normalised the way renameProject does it. Leaving
// out exceptId keeps a project from clashing with its own row.
std::optional<Project> SyncedEntityRows::projectWithNormalizedName(SqlConnection& connection,
                                                                   const QString& normalizedName,
                                                                   const QString& exceptId)
{
    return connection.selectFirstRow<Project>(
        QStringLiteral("SELECT * FROM projects WHERE normalized_name = ? AND id <> ?"), {normalizedName, exceptId});
}

// Unlike the upserts, this sets three columns and leaves the rest of the row alone. It does not
// look for a clash itself; projectWithNormalizedName can be asked beforehand.
void SyncedEntityRows::renameProject(SqlConnection& connection, const QString& projectId, const QString& name,
                                     qint64 updatedAt)
{
    ProjectsCompanion change;
    change.name = name;
    change.normalizedName = TextNormalizer::normalizeTagName(name);
    change.updatedAt = updatedAt;
    connection.update(change, QStringLiteral("id = ?"), {projectId});
}

}  // namespace corvane
