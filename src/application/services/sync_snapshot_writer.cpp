/*
 * Writes snapshots pulled from the server into the local tables, with a separate writer for each
 * supported entity type. A writer reads the existing row first, builds a fresh one from the
 * snapshot, carries over the values that belong to this library and upserts the result. Summaries
 * and search entries are brought up to date after the row is written, since those calls get only
 * an id and need the new state in the tables. No transaction is opened here, so keeping a row and
 * its derived data together is up to the caller.
 */
#include "application/services/sync_snapshot_writer.h"

#include "application/services/conversation_summary_sync_service.h"
#include "core/conversation_priority.h"
#include "core/utils/text_normalizer.h"
#include "infrastructure/database/app_database_tables.h"
#include "infrastructure/repositories/conversation_repository.h"
#include "infrastructure/repositories/dialog_repository.h"
#include "infrastructure/repositories/project_repository.h"
#include "infrastructure/repositories/search_repository.h"
#include "infrastructure/repositories/snippet_repository.h"
#include "infrastructure/repositories/sync/sync_json_fields.h"
#include "infrastructure/repositories/sync/synced_entity_rows.h"

namespace corvane {

namespace {

// Handed to SyncJsonFields as the lead-in for its messages about a field.
constexpr const char* kSnapshotField = "sync pull snapshot field ";

}  // namespace

void SyncSnapshotWriter::writeSnapshot(SqlConnection& connection, SyncEntityType entityType, const QString& entityId,
                                       const OrderedJson& snapshot)
{
    switch (entityType) {
    case SyncEntityType::project:
        writeProject(connection, entityId, snapshot);
        return;
    case SyncEntityType::conversation:
        writeConversation(connection, entityId, snapshot);
        return;
    case SyncEntityType::dialog:
        writeDialog(connection, entityId, snapshot);
        return;
    case SyncEntityType::snippet:
        writeSnippet(connection, entityId, snapshot);
        return;
    // Other types, dialogVersion among them, are skipped without an error, so a caller gets no
    // sign that nothing was written.
    default:
        return;
    }
}

void SyncSnapshotWriter::writeProject(SqlConnection& connection, const QString& projectId,
                                      const OrderedJson& snapshot)
{
    const std::optional<Project> local = ProjectRepository::getById(connection, projectId);
    const SyncJsonFields fields(snapshot, kSnapshotField);
    Project row;
    row.id = projectId;
    row.name = fields.text("name");
    // Worked out from the name here, not read from the snapshot, so it follows this library's own
    // normalisation.
    row.normalizedName = TextNormalizer::normalizeTagName(row.name);
    row.createdAt = fields.timestamp("createdAt");
    row.updatedAt = fields.timestamp("updatedAt");
    // Archive state and the default-project flag are this library's own.
    row.isDefaultNoProject = local ? local->isDefaultNoProject : false;
    row.archivedAt = local ? local->archivedAt : std::nullopt;
    SyncedEntityRows::upsert(connection, row);
}

void SyncSnapshotWriter::writeConversation(SqlConnection& connection, const QString& conversationId,
                                           const OrderedJson& snapshot)
{
    const std::optional<Conversation> local = ConversationRepository::getById(connection, conversationId);
    const SyncJsonFields fields(snapshot, kSnapshotField);
    Conversation row;
    row.id = conversationId;
    row.title = fields.textOrNull("title");
    // Follows the server's title and replaces any earlier local derived title. A title of only
    // spaces stays as it is in title, but gives the placeholder here.
    row.derivedTitle = row.title && !row.title->trimmed().isEmpty() ? *row.title
                                                                      : QStringLiteral("Untitled conversation");
    // Read as a raw value because null has a meaning of its own: the task belongs to the default
    // project.
    const OrderedJson& project = fields.value("projectId");
    if (project.is_null()) {
        row.projectId = ProjectRepository::defaultProjectId();
    } else if (project.is_string()) {
        row.projectId = fromJsonString(project);
    } else {
        // A number, object or other kind is reported as a bad field, not converted to an id.
        SyncJsonFields(snapshot, "sync pull field ").fail("projectId", " must be a string or null.");
    }
    row.taskNotes = fields.textOrNull("taskNotes");
    row.status = fields.text("status");
    row.pinned = fields.boolean("pinned");
    // The table only holds 1 to 5; the lists read anything else as 3 anyway.
    row.priority = ConversationPriority::normalize(fields.integer("priority"));
    row.createdAt = fields.timestamp("createdAt");
    row.updatedAt = fields.timestamp("updatedAt");
    // Needs updatedAt to be set already: with updatedAt 500 and no lastActivityAt, the row gets
    // 500.
    row.lastActivityAt = fields.timestampOrNull("lastActivityAt").value_or(row.updatedAt);
    row.completedAt = fields.timestampOrNull("completedAt");
    row.conflictGroupId = fields.textOrNull("conflictGroupId");
    row.conflictOriginConversationId = fields.textOrNull("conflictOriginConversationId");
    row.conflictSourceDeviceId = fields.textOrNull("conflictSourceDeviceId");
    row.conflictSourceDeviceName = fields.textOrNull("conflictSourceDeviceName");
    row.conflictCreatedAt = fields.timestampOrNull("conflictCreatedAt");
    row.conflictReason = fields.textOrNull("conflictReason");
    // These four are not read from the snapshot. A task new to this library starts with an empty
    // preview and zero counts, which the summary sync after the upsert then brings in line.
    row.previewText = local ? local->previewText : QString();
    row.dialogCount = local ? local->dialogCount : 0;
    row.openDialogCount = local ? local->openDialogCount : 0;
    row.archivedAt = local ? local->archivedAt : std::nullopt;
    SyncedEntityRows::upsert(connection, row);
    // The kept preview and counts may not fit the prompts now present.
    ConversationSummarySyncService::syncForConversation(connection, conversationId);
}

void SyncSnapshotWriter::writeDialog(SqlConnection& connection, const QString& dialogId, const OrderedJson& snapshot)
{
    // Must be read before the upsert, which may move the dialog to another task; afterwards the
    // former conversationId would be gone.
    const std::optional<Dialog> local = DialogRepository::getById(connection, dialogId);
    const SyncJsonFields fields(snapshot, kSnapshotField);
    Dialog row;
    row.id = dialogId;
    row.conversationId = fields.text("conversationId");
    row.draftText = fields.text("draftText");
    row.status = fields.text("status");
    // Versions are never pulled, so the local numbering stays authoritative.
    row.currentVersionNumber =
        local ? local->currentVersionNumber : fields.integerOrNull("currentVersionNumber").value_or(0);
    // Falls back to the draft, so draftText has to be filled in first.
    row.plainTextSearchBody = fields.textOrNull("plainTextSearchBody").value_or(row.draftText);
    row.sortOrder = fields.integer("sortOrder");
    row.createdAt = fields.timestamp("createdAt");
    row.updatedAt = fields.timestamp("updatedAt");
    row.completedAt = fields.timestampOrNull("completedAt");
    row.reopenedAt = fields.timestampOrNull("reopenedAt");
    SyncedEntityRows::upsert(connection, row);
    SearchRepository::syncDialogIndex(connection, dialogId);
    // A dialog moved from t1 to t2 changes the summaries of both tasks, so both are synced. If it
    // stays in t1, only t1 is synced, and once. A dialog without a local row has no former task,
    // and only its new one is synced.
    const QString former = local ? local->conversationId : QString();
    if (!former.isEmpty()) {
        ConversationSummarySyncService::syncForConversation(connection, former);
    }
    if (!row.conversationId.isEmpty() && row.conversationId != former) {
        ConversationSummarySyncService::syncForConversation(connection, row.conversationId);
    }
}

void SyncSnapshotWriter::writeSnippet(SqlConnection& connection, const QString& snippetId,
                                      const OrderedJson& snapshot)
{
    const std::optional<Snippet> local = SnippetRepository::getById(connection, snippetId);
    const SyncJsonFields fields(snapshot, kSnapshotField);
    Snippet row;
    row.id = snippetId;
    row.includeInNewPrompts = fields.boolean("includeInNewPrompts");
    row.title = fields.text("title");
    row.content = fields.text("content");
    // An order only means something for an included snippet: includeInNewPrompts false with
    // includeOrder 4 stores none. The flag must therefore be set before this line.
    row.includeOrder = row.includeInNewPrompts ? fields.integerOrNull("includeOrder") : std::nullopt;
    row.createdAt = fields.timestamp("createdAt");
    row.updatedAt = fields.timestamp("updatedAt");
    // Usage and archive state are kept from the local row; a snippet not seen before starts unused
    // and unarchived.
    row.usageCount = local ? local->usageCount : 0;
    row.lastUsedAt = local ? local->lastUsedAt : std::nullopt;
    row.archivedAt = local ? local->archivedAt : std::nullopt;
    SyncedEntityRows::upsert(connection, row);
    SearchRepository::syncSnippetIndex(connection, snippetId);
}

// The row goes first: the index call is the same one writeSnippet makes and gets only the id, so
// it has to find the snippet already gone. writeSnapshot never leads here, as it only writes rows.
void SyncSnapshotWriter::deleteSnippet(SqlConnection& connection, const QString& snippetId)
{
    SyncedEntityRows::deleteSnippet(connection, snippetId);
    SearchRepository::syncSnippetIndex(connection, snippetId);
}

}  // namespace corvane
