/*
 * Pages the live library out of SQLite as JSON field sets for a restore upload, then rebuilds the
 * sync metadata of each entity from the results. prepareOrder has to run before readSlice on the
 * same connection, since the order lives in a temporary table that other connections cannot see,
 * and dropOrder ends that phase. The pending-delete queries read entity_sync_meta, so they tell
 * something only until clearLocalSyncTablesInCurrentTransaction empties it.
 * recordBaselineResultInCurrentTransaction in turn counts on that table having been emptied,
 * because it takes a row found there for a newer edit.
 */
#include "infrastructure/repositories/sync/restore_baseline_repository.h"

#include "infrastructure/repositories/project_repository.h"
#include "infrastructure/repositories/sync/entity_sync_meta_repository.h"

namespace corvane {

namespace {

// Compared with both the conflict code in the metadata and last_error_code in the outbox, so rows
// already stored under this text would no longer match if it were changed.
const QString kMissingBaseRowVersion = QStringLiteral("missing_base_row_version");

// Keeps SQL NULL apart from an empty text: none becomes JSON null, while "" stays a string.
OrderedJson textOrNull(const std::optional<QString>& text)
{
    return text ? OrderedJson(toJsonString(*text)) : OrderedJson(nullptr);
}

OrderedJson integerOrNull(const std::optional<qint64>& value)
{
    return value ? OrderedJson(*value) : OrderedJson(nullptr);
}

// None means that the row is gone, not that it has no values; readSlice then leaves the entity
// out. The other field readers follow the same rule.
std::optional<OrderedJson> projectFields(SqlConnection& connection, const QString& id)
{
    const std::optional<SqlRow> row =
        connection.selectFirst(QStringLiteral("SELECT name FROM projects WHERE id = ?"), {id});
    if (!row) {
        return std::nullopt;
    }
    return OrderedJson{{"name", toJsonString(row->text(QStringLiteral("name")))}};
}

// Takes the first non-blank title and so never returns an empty one. The two sources differ in
// trimming: a title " A " comes back as "A", but with a blank title a derived title " B " comes
// back with its spaces, since only the test trims it.
QString baselineTitle(const SqlRow& row)
{
    const QString title = row.textOrNull(QStringLiteral("title")).value_or(QString()).trimmed();
    if (!title.isEmpty()) {
        return title;
    }
    const QString derived = row.textOrNull(QStringLiteral("derived_title")).value_or(QString());
    if (!derived.trimmed().isEmpty()) {
        return derived;
    }
    return QStringLiteral("Untitled conversation");
}

std::optional<OrderedJson> conversationFields(SqlConnection& connection, const QString& id)
{
    const std::optional<SqlRow> row = connection.selectFirst(
        QStringLiteral("SELECT project_id, title, derived_title, task_notes, status, pinned, priority, created_at,"
                       " updated_at, last_activity_at, completed_at, conflict_group_id,"
                       " conflict_origin_conversation_id, conflict_source_device_id, conflict_source_device_name,"
                       " conflict_created_at, conflict_reason FROM conversations WHERE id = ?"),
        {id});
    if (!row) {
        return std::nullopt;
    }
    const QString projectId = row->text(QStringLiteral("project_id"));
    OrderedJson fields = OrderedJson::object();
    // prepareOrder lists no project flagged as the default one, so an id sent for it would point
    // at nothing in the baseline; null stands for it instead.
    fields["projectId"] = projectId == ProjectRepository::defaultProjectId() ? OrderedJson(nullptr)
                                                                              : OrderedJson(toJsonString(projectId));
    fields["title"] = toJsonString(baselineTitle(*row));
    fields["taskNotes"] = textOrNull(row->textOrNull(QStringLiteral("task_notes")));
    fields["status"] = toJsonString(row->text(QStringLiteral("status")));
    fields["pinned"] = row->boolean(QStringLiteral("pinned"));
    fields["priority"] = row->integer(QStringLiteral("priority"));
    fields["createdAt"] = row->integer(QStringLiteral("created_at"));
    fields["updatedAt"] = row->integer(QStringLiteral("updated_at"));
    fields["lastActivityAt"] = row->integer(QStringLiteral("last_activity_at"));
    fields["completedAt"] = integerOrNull(row->integerOrNull(QStringLiteral("completed_at")));
    const std::optional<QString> group = row->textOrNull(QStringLiteral("conflict_group_id"));
    const std::optional<QString> origin = row->textOrNull(QStringLiteral("conflict_origin_conversation_id"));
    // The conflict keys go out all together or not at all. With only the origin set,
    // conflictGroupId is still written, as null; with neither set, no conflict key appears, even
    // if one of the other conflict columns holds a value.
    if (group || origin) {
        fields["conflictGroupId"] = textOrNull(group);
        fields["conflictOriginConversationId"] = textOrNull(origin);
        fields["conflictSourceDeviceId"] = textOrNull(row->textOrNull(QStringLiteral("conflict_source_device_id")));
        fields["conflictSourceDeviceName"] =
            textOrNull(row->textOrNull(QStringLiteral("conflict_source_device_name")));
        fields["conflictCreatedAt"] = integerOrNull(row->integerOrNull(QStringLiteral("conflict_created_at")));
        fields["conflictReason"] = textOrNull(row->textOrNull(QStringLiteral("conflict_reason")));
    }
    return fields;
}

std::optional<OrderedJson> dialogFields(SqlConnection& connection, const QString& id)
{
    const std::optional<SqlRow> row = connection.selectFirst(
        QStringLiteral("SELECT conversation_id, status, draft_text, sort_order, created_at, updated_at, completed_at,"
                       " reopened_at FROM dialogs WHERE id = ?"),
        {id});
    if (!row) {
        return std::nullopt;
    }
    // completedAt and reopenedAt are written even when the columns are NULL, so a dialog entry has
    // the same keys whatever its state.
    return OrderedJson{{"conversationId", toJsonString(row->text(QStringLiteral("conversation_id")))},
                       {"status", toJsonString(row->text(QStringLiteral("status")))},
                       {"draftText", toJsonString(row->text(QStringLiteral("draft_text")))},
                       {"sortOrder", row->integer(QStringLiteral("sort_order"))},
                       {"createdAt", row->integer(QStringLiteral("created_at"))},
                       {"updatedAt", row->integer(QStringLiteral("updated_at"))},
                       {"completedAt", integerOrNull(row->integerOrNull(QStringLiteral("completed_at")))},
                       {"reopenedAt", integerOrNull(row->integerOrNull(QStringLiteral("reopened_at")))}};
}

std::optional<OrderedJson> snippetFields(SqlConnection& connection, const QString& id)
{
    const std::optional<SqlRow> row = connection.selectFirst(
        QStringLiteral("SELECT title, content, include_in_new_prompts, include_order FROM snippets WHERE id = ?"), {id});
    if (!row) {
        return std::nullopt;
    }
    // A NULL include_order is sent as 0, so the receiver cannot tell an unset order from a real 0.
    return OrderedJson{{"title", toJsonString(row->text(QStringLiteral("title")))},
                       {"content", toJsonString(row->text(QStringLiteral("content")))},
                       {"includeInNewPrompts", row->boolean(QStringLiteral("include_in_new_prompts"))},
                       {"includeOrder", row->integerOrNull(QStringLiteral("include_order")).value_or(0)}};
}

}  // namespace

// Works from the top down: live_conversations already leaves out what is archived, pending delete
// or in a project pending delete, and dialogs are counted only below it. A pending delete on a
// project with 3 live conversations of 2 dialogs each thus lowers the counts by 1, 3 and 6. The
// conditions on archived_at and the default project must stay in step with prepareOrder, which
// does not look at pending deletes itself; the two agree once those entities are purged.
std::vector<std::pair<QString, qint64>> RestoreBaselineRepository::readCanonicalCounts(SqlConnection& connection)
{
    // What waits for a confirmed delete, and what lies below it, is purged
    // before the baseline is taken: counting it would make the server refuse
    // the completion of every attempt.
    const std::optional<SqlRow> row = connection.selectFirst(QStringLiteral(
        "WITH gone AS (SELECT entity_type, entity_id FROM entity_sync_meta WHERE pending_delete = 1),"
        " gone_projects AS (SELECT entity_id FROM gone WHERE entity_type = 'project'),"
        " live_conversations AS (SELECT id FROM conversations WHERE archived_at IS NULL"
        "  AND id NOT IN (SELECT entity_id FROM gone WHERE entity_type = 'conversation')"
        "  AND project_id NOT IN (SELECT entity_id FROM gone_projects))"
        " SELECT (SELECT COUNT(*) FROM projects WHERE archived_at IS NULL AND is_default_no_project = 0"
        "  AND id NOT IN (SELECT entity_id FROM gone_projects)) AS projects,"
        " (SELECT COUNT(*) FROM live_conversations) AS conversations,"
        " (SELECT COUNT(*) FROM dialogs WHERE conversation_id IN (SELECT id FROM live_conversations)"
        "  AND id NOT IN (SELECT entity_id FROM gone WHERE entity_type = 'dialog')) AS dialogs,"
        " (SELECT COUNT(*) FROM snippets WHERE archived_at IS NULL) AS snippets"));
    std::vector<std::pair<QString, qint64>> counts;
    // Each key serves both as the column alias to read and as the name in the result, so the
    // aliases in the query and this list have to change together.
    for (const QString& key : {QStringLiteral("projects"), QStringLiteral("conversations"), QStringLiteral("dialogs"),
                              QStringLiteral("snippets")}) {
        counts.emplace_back(key, row ? row->integerOrNull(key).value_or(0) : 0);
    }
    return counts;
}

// Parents are inserted before what refers to them: projects, then conversations, then dialogs,
// with snippets last. SQLite numbers an INTEGER PRIMARY KEY left out of the insert as one past the
// largest, so the order of the inserts is the order of seq: 2 projects and 3 conversations take 1
// to 2 and 3 to 5. Dropping the table first makes a second call start again at 1 instead of
// appending.
qint64 RestoreBaselineRepository::prepareOrder(SqlConnection& connection)
{
    // Ties on created_at are broken by id so that a repeated baseline keeps its order.
    connection.executeScript(QStringLiteral(
        "DROP TABLE IF EXISTS temp.restore_baseline_order;"
        "CREATE TEMP TABLE restore_baseline_order (seq INTEGER PRIMARY KEY, entity_type TEXT NOT NULL,"
        " entity_id TEXT NOT NULL);"
        "INSERT INTO temp.restore_baseline_order (entity_type, entity_id)"
        " SELECT 'project', id FROM projects WHERE archived_at IS NULL AND is_default_no_project = 0"
        " ORDER BY created_at, id;"
        "INSERT INTO temp.restore_baseline_order (entity_type, entity_id)"
        " SELECT 'conversation', id FROM conversations WHERE archived_at IS NULL ORDER BY created_at, id;"
        "INSERT INTO temp.restore_baseline_order (entity_type, entity_id)"
        " SELECT 'dialog', d.id FROM dialogs d JOIN conversations c ON c.id = d.conversation_id"
        " WHERE c.archived_at IS NULL ORDER BY c.created_at, c.id, d.sort_order, d.created_at, d.id;"
        "INSERT INTO temp.restore_baseline_order (entity_type, entity_id)"
        " SELECT 'snippet', id FROM snippets WHERE archived_at IS NULL ORDER BY created_at, id;"));
    // The numbering has no gaps at this point, so the count is also the last seq.
    const std::optional<SqlRow> count =
        connection.selectFirst(QStringLiteral("SELECT COUNT(*) AS n FROM temp.restore_baseline_order"));
    return count ? count->integer(QStringLiteral("n")) : 0;
}

// Start with afterSequence 0 and pass each slice's lastSequence to the next call until atEnd. The
// limit must be positive: with 0 no row is read and atEnd stays false, so such a loop would not
// finish.
RestoreBaselineRepository::Slice RestoreBaselineRepository::readSlice(SqlConnection& connection,
                                                                      qint64 afterSequence, int limit)
{
    const std::vector<SqlRow> order = connection.select(
        QStringLiteral("SELECT seq, entity_type, entity_id FROM temp.restore_baseline_order WHERE seq > ?"
                       " ORDER BY seq LIMIT ?"),
        {afterSequence, qint64(limit)});
    // Only a short page proves the end. With 4 positions and a limit of 2, the second slice is
    // full and reports atEnd false; the third is empty, reports true and keeps lastSequence at 4,
    // which is why it is preset to afterSequence.
    Slice slice{.lastSequence = afterSequence, .atEnd = order.size() < size_t(limit)};
    slice.entries.reserve(order.size());
    for (const SqlRow& row : order) {
        // Moves on before the entity is looked up, so positions whose entity has vanished are
        // passed too. A slice may therefore hold fewer entries than the limit, or none, without
        // being the last; callers must go by atEnd and not by the number of entries.
        slice.lastSequence = row.integer(QStringLiteral("seq"));
        const SyncEntityType type = enumFromName<SyncEntityType>(row.text(QStringLiteral("entity_type")));
        const QString id = row.text(QStringLiteral("entity_id"));
        std::optional<OrderedJson> fields;
        switch (type) {
        case SyncEntityType::project:
            fields = projectFields(connection, id);
            break;
        case SyncEntityType::conversation:
            fields = conversationFields(connection, id);
            break;
        case SyncEntityType::dialog:
            fields = dialogFields(connection, id);
            break;
        case SyncEntityType::snippet:
            fields = snippetFields(connection, id);
            break;
        // A type without a reader leaves fields empty and is skipped like a vanished entity, so a
        // type newly added to prepareOrder also needs a case here or it is silently left out of
        // the slices.
        default:
            break;
        }
        if (fields) {
            slice.entries.push_back({.sequence = slice.lastSequence,
                             .entityType = type,
                             .entityId = id,
                             .changedFields = std::move(*fields)});
        }
    }
    return slice;
}

// IF EXISTS lets this run on a cleanup path whether or not prepareOrder got as far as creating the
// table, and more than once.
void RestoreBaselineRepository::dropOrder(SqlConnection& connection)
{
    connection.executeScript(QStringLiteral("DROP TABLE IF EXISTS temp.restore_baseline_order;"));
}

// The rows come back in no defined order, so a dialog may precede the conversation or project it
// belongs to; a caller that needs parents first has to sort. Only entities marked themselves are
// listed, not what lies below them.
std::vector<std::pair<SyncEntityType, QString>> RestoreBaselineRepository::pendingDeleteEntities(
    SqlConnection& connection)
{
    std::vector<std::pair<SyncEntityType, QString>> entities;
    for (const SqlRow& row : connection.select(QStringLiteral(
             "SELECT entity_type, entity_id FROM entity_sync_meta WHERE pending_delete = 1"
             " AND entity_type IN ('project', 'conversation', 'dialog')"))) {
        entities.emplace_back(enumFromName<SyncEntityType>(row.text(QStringLiteral("entity_type"))),
                              row.text(QStringLiteral("entity_id")));
    }
    return entities;
}

// Opens no transaction of its own: the caller must hold one, or a failure halfway would leave some
// of these tables emptied and others not.
void RestoreBaselineRepository::clearLocalSyncTablesInCurrentTransaction(SqlConnection& connection)
{
    for (const char* table : {"pending_mutations", "entity_sync_meta", "attachment_local_cache",
                              "attachment_transfer_jobs", "conflict_staging", "conflict_fork_jobs",
                              "sync_local_counters"}) {
        const QString name = QString::fromLatin1(table);
        // SQL parameters can stand for values but not for table names, so the name is joined into
        // the statement; it comes only from the fixed list above.
        connection.execute(QStringLiteral("DELETE FROM ") + name, {}, {name});
    }
}

// Must run inside the caller's transaction, so that the metadata row and the outbox rows that
// depend on the same row version change together.
void RestoreBaselineRepository::recordBaselineResultInCurrentTransaction(SqlConnection& connection,
                                                                         const WriteContext& context,
                                                                         SyncEntityType entityType,
                                                                         const QString& entityId,
                                                                         const QString& accountId,
                                                                         std::optional<qint64> resolvedRowVersion)
{
    // The reset emptied the metadata: a row here was written by an edit since.
    const std::optional<EntitySyncMeta> changed = EntitySyncMetaRepository::getByEntity(connection, entityType, entityId);
    if (!changed) {
        // Nothing has touched the entity since the reset, so only its identity, account and
        // version are given and the remaining fields keep their defaults.
        EntitySyncMetaRepository::upsertMetadata(connection, context,
                                                 {.entityType = entityType,
                                                  .entityId = entityId,
                                                  .accountId = accountId,
                                                  .lastKnownServerRowVersion = resolvedRowVersion});
        return;
    }
    // Carries over what the newer edit recorded and replaces only the row version. An account
    // already on the row wins over the one passed in. The conflict code is cleared only if it is
    // the missing-version one, which this result settles; another code stays as it was.
    EntitySyncMetaRepository::upsertMetadata(
        connection, context,
        {.entityType = entityType,
         .entityId = entityId,
         .accountId = changed->accountId ? changed->accountId : std::optional<QString>(accountId),
         .lastKnownServerRowVersion = resolvedRowVersion,
         .dirty = changed->dirty,
         .pendingDelete = changed->pendingDelete,
         .lastQueuedMutationId = changed->lastQueuedMutationId,
         .lastConflictCode = changed->lastConflictCode == kMissingBaseRowVersion ? std::nullopt
                                                                                  : changed->lastConflictCode});
    // Requeues only rows that failed for this very reason and do not depend on another mutation.
    // Given version 7 and two such failed rows where the second depends on the first, the first
    // becomes queued with base 7 and the second keeps its status and its base. Clearing the error
    // columns also means that a repeated call no longer matches the row.
    connection.execute(QStringLiteral("UPDATE pending_mutations SET base_row_version = ?, status = 'queued',"
                                      " last_error_code = NULL, last_error_message = NULL, updated_at = ?"
                                      " WHERE entity_type = ? AND entity_id = ? AND status = 'failed'"
                                      " AND last_error_code = ? AND dependency_mutation_id IS NULL"),
                       {sqlInteger(resolvedRowVersion), context.now(), toName(entityType), entityId, kMissingBaseRowVersion},
                       {QStringLiteral("pending_mutations")});
}

}  // namespace corvane
