/*
 * Supplies the row reads and writes a conflict copy needs, as static functions on the caller's
 * connection that open no transaction of their own. A row counts as being deleted when either its
 * metadata has pending_delete set or the outbox holds a deleteEntity row for it, and the prompt
 * and pack reads apply that same double test. The insert functions hand the caller's row over
 * whole and themselves add neither metadata nor an outbox row.
 */
#include "infrastructure/repositories/sync/conflict_copy_rows.h"

#include "infrastructure/repositories/sync/whole_row_change_sets.h"

namespace corvane {

// The ids come from the dialogs table, so an outbox delete whose prompt row is already gone adds
// nothing. The two marks are joined by OR, since either one alone is enough.
QSet<QString> ConflictCopyRows::dialogIdsBeingDeleted(SqlConnection& connection, const QString& conversationId)
{
    QSet<QString> ids;
    const auto rows = connection.select(
        QStringLiteral("SELECT d.id FROM dialogs d WHERE d.conversation_id = ?1 AND ("
                       "EXISTS (SELECT 1 FROM entity_sync_meta m WHERE m.entity_type = 'dialog' "
                       "AND m.entity_id = d.id AND m.pending_delete = 1) OR "
                       "EXISTS (SELECT 1 FROM pending_mutations p WHERE p.entity_type = 'dialog' "
                       "AND p.entity_id = d.id AND p.operation = 'deleteEntity'))"),
        {conversationId});
    for (const SqlRow& row : rows) {
        ids.insert(row.text(QStringLiteral("id")));
    }
    return ids;
}

// One bound id serves both uses of ?1: it matches the task whose own id is the group id as well as
// the tasks that name it as their conflict group.
bool ConflictCopyRows::packHasPinnedLiveMember(SqlConnection& connection, const QString& groupId)
{
    return connection
        .selectFirst(
            QStringLiteral("SELECT 1 FROM conversations c WHERE (c.id = ?1 OR c.conflict_group_id = ?1) "
                           "AND c.pinned = 1 AND c.archived_at IS NULL "
                           "AND NOT EXISTS (SELECT 1 FROM entity_sync_meta m WHERE m.entity_type = "
                           "'conversation' AND m.entity_id = c.id AND m.pending_delete = 1) "
                           "AND NOT EXISTS (SELECT 1 FROM pending_mutations p WHERE p.entity_type = "
                           "'conversation' AND p.entity_id = c.id AND p.operation = 'deleteEntity') LIMIT 1"),
            {groupId})
        .has_value();
}

// Outbox rows count whatever their status or operation. The query sets no order, so callers must
// not rely on one.
QStringList ConflictCopyRows::dialogVersionIdsWithSyncRecords(SqlConnection& connection, const QString& dialogId)
{
    QStringList ids;
    const auto rows = connection.select(
        QStringLiteral("SELECT v.id FROM dialog_versions v WHERE v.dialog_id = ?1 AND ("
                       "EXISTS (SELECT 1 FROM pending_mutations p WHERE p.entity_type = 'dialogVersion' "
                       "AND p.entity_id = v.id) OR "
                       "EXISTS (SELECT 1 FROM entity_sync_meta m WHERE m.entity_type = 'dialogVersion' "
                       "AND m.entity_id = v.id))"),
        {dialogId});
    for (const SqlRow& row : rows) {
        ids << row.text(QStringLiteral("id"));
    }
    return ids;
}

void ConflictCopyRows::insertConversation(SqlConnection& connection, const Conversation& row)
{
    connection.insert(whole_row::changeSetOf(row));
}

void ConflictCopyRows::insertDialog(SqlConnection& connection, const Dialog& row)
{
    connection.insert(whole_row::changeSetOf(row));
}

void ConflictCopyRows::insertDialogVersion(SqlConnection& connection, const DialogVersion& row)
{
    connection.insert(whole_row::changeSetOf(row));
}

void ConflictCopyRows::copyDialogTags(SqlConnection& connection, const QString& sourceDialogId,
                                      const QString& targetDialogId)
{
    // The new id is bound first and the source second, the reverse of the parameter order. A
    // source without tags inserts nothing.
    connection.execute(QStringLiteral("INSERT INTO dialog_tags (dialog_id, tag_id, created_at) "
                                      "SELECT ?, tag_id, created_at FROM dialog_tags WHERE dialog_id = ?"),
                       {targetDialogId, sourceDialogId}, {QStringLiteral("dialog_tags")});
}

}  // namespace corvane
