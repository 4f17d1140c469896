/*
 * Reads and writes conversation rows and feeds the watched task lists. An edit updates the row and
 * records the changed fields for sync on the same connection, so that both belong to one
 * transaction. List rows are decoded by position from one shared column table, with a slower read
 * by name as the fallback, and are then sorted by conflict packs. The watches keep their last
 * result on the worker, so that unchanged tasks keep their strings. The reduced list-order watch
 * goes further: it asks the row change log what changed, re-reads just those rows and delivers the
 * difference to the list before.
 */
#include "infrastructure/repositories/conversation_repository.h"

#include "core/conversation_priority.h"
#include "core/utils/text_normalizer.h"
#include "core/utils/json.h"
#include "core/utils/utf8.h"
#include "domain/models/conflict_pack_order.h"
#include "infrastructure/database/row_change_log.h"
#include "infrastructure/database/sql_statement.h"
#include "infrastructure/database/sql_text.h"
#include "infrastructure/repositories/project_repository.h"
#include "infrastructure/repositories/sync/local_sync_mutation_recorder.h"

#include <QtCore/QHash>

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

namespace corvane {

namespace {

// The table names serve twice: they tell a watch which commits concern it, and they are the keys
// under which the change log is asked for changed rows. Both uses must name a table in the same
// way.
const QString kConversations = QStringLiteral("conversations");
const QString kProjects = QStringLiteral("projects");
const QString kEntitySyncMeta = QStringLiteral("entity_sync_meta");
// Stored as the derived title of a new row and sent as its title. The list selects don't read that
// column: they put 'Untitled task' in for a NULL or empty title.
const QString kUntitledConversation = QStringLiteral("Untitled conversation");

// Hides conversations marked for deletion, then those whose project is.
const QStringList& visibilityFilters()
{
    // These lines refer to the alias c and continue an existing condition, so a select that takes
    // them must read from "conversations c" and already have its WHERE. They bind no arguments, so
    // adding them doesn't shift the caller's placeholders.
    static const QStringList lines =
        pendingDeleteExclusion(QStringLiteral("cm"), QStringLiteral("conversation"), QStringLiteral("c.id"))
        + pendingDeleteExclusion(QStringLiteral("pm"), QStringLiteral("project"), QStringLiteral("c.project_id"));
    return lines;
}

// Trimmed, and NULL when nothing is left.
std::optional<QString> trimmedOrNull(const QString& text)
{
    QString trimmed = TextNormalizer::trimmed(text);
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    return trimmed;
}

OrderedJson jsonText(const std::optional<QString>& text)
{
    // A missing text becomes an explicit JSON null instead of a key left out, so a cleared field
    // is still part of the recorded change.
    return text ? OrderedJson(toJsonString(*text)) : OrderedJson(nullptr);
}

// Records an update on the connection that wrote the row, so the change and its record commit or
// roll back together. The keys in changedFields are the sync names, such as "taskNotes", and not
// the column names, such as task_notes.
QString recordUpdate(SqlConnection& connection, const WriteContext& context, const QString& conversationId,
                     OrderedJson changedFields, const MutationDependency& dependency = {})
{
    return LocalSyncMutationRecorder::recordMutation(connection, context,
                                                     {.entityType = SyncEntityType::conversation,
                                                      .entityId = conversationId,
                                                      .operation = PendingMutationOperation::update,
                                                      .changedFields = std::move(changedFields),
                                                      .dependency = dependency});
}

// Selects the column setTextColumn writes, and with it the field name in the recorded change.
enum class TextColumn { title, taskNotes };

// A conversation's own (non-derived) text column, trimmed and NULL when empty.
void setTextColumn(SqlConnection& connection, const WriteContext& context, const QString& conversationId,
                   const QString& text, TextColumn column);

// Where a select repeats a column name, the later one (an alias) is read.
SqlRow lastOfEachName(const SqlRow& row)
{
    // Names and values grow together, so a name's index is also its value's place. With the
    // columns id, title, title and the values 7, '', 'Plan', the second title overwrites the first
    // and the result is id = 7, title = 'Plan'.
    auto names = std::make_shared<QStringList>();
    std::vector<SqlValue> values;
    for (int index = 0; index < row.size(); ++index) {
        const qsizetype earlier = names->indexOf(row.columnName(index));
        if (earlier >= 0) {
            values[static_cast<size_t>(earlier)] = row.at(index);
        } else {
            names->append(row.columnName(index));
            values.push_back(row.at(index));
        }
    }
    return SqlRow(std::move(names), std::move(values));
}

// The columns the lists read of a task (ConversationListFields), each
// described once, in select order: X(field, "result_name", "select
// expression", kind), kind being how the field is read (text, textOrNull,
// integer, integerOrNull, boolean). The select list, the read by position
// that every list row takes and the read by name that a row holding a value
// of another type falls back to (for the error naming its column) all
// expand it, so a new column is added here alone.
#define CORVANE_TASK_LIST_COLUMNS(X)                                                         \
    X(id, "id", "c.id", text)                                                                  \
    X(projectId, "project_id", "c.project_id", text)                                           \
    X(derivedTitle, "derived_title", "COALESCE(NULLIF(c.title, ''), 'Untitled task')", text)   \
    X(status, "conversation_status", "COALESCE(c.status, 'OPEN')", text)                       \
    X(taskNotes, "task_notes", "COALESCE(c.task_notes, '')", text)                             \
    X(previewText, "preview_text", "COALESCE(c.preview_text, '')", text)                       \
    X(createdAt, "created_at", "c.created_at", integer)                                        \
    X(updatedAt, "updated_at", "c.updated_at", integer)                                        \
    X(lastActivityAt, "last_activity_at", "c.last_activity_at", integer)                       \
    X(completedAt, "completed_at", "c.completed_at", integerOrNull)                            \
    X(pinned, "pinned", "c.pinned", boolean)                                                   \
    X(priority, "priority", "c.priority", integer)                                             \
    X(openDialogCount, "open_dialog_count", "COALESCE(c.open_dialog_count, 0)", integer)       \
    X(dialogCount, "dialog_count", "COALESCE(c.dialog_count, 0)", integer)                     \
    X(conflictGroupId, "conflict_group_id", "c.conflict_group_id", textOrNull)                 \
    X(conflictOriginConversationId, "conflict_origin_conversation_id",                         \
      "c.conflict_origin_conversation_id", textOrNull)                                         \
    X(conflictSourceDeviceId, "conflict_source_device_id", "c.conflict_source_device_id",      \
      textOrNull)                                                                              \
    X(conflictSourceDeviceName, "conflict_source_device_name", "c.conflict_source_device_name", \
      textOrNull)                                                                              \
    X(conflictCreatedAt, "conflict_created_at", "c.conflict_created_at", integerOrNull)        \
    X(conflictReason, "conflict_reason", "c.conflict_reason", textOrNull)

// The fields shared by both list read models, by column name.
void readListFields(ConversationListFields& model, const SqlRow& row)
{
// The kind becomes the name of the SqlRow method to call: the entry for id expands to model.id =
// row.text("id"), the one for pinned to model.pinned = row.boolean("pinned").
#define CORVANE_READ_BY_NAME(field, name, expression, kind) model.field = row.kind(QStringLiteral(name));
    CORVANE_TASK_LIST_COLUMNS(CORVANE_READ_BY_NAME)
#undef CORVANE_READ_BY_NAME
}

// The fallback of readListRows for a summary that could not be read by position. explicitTitle
// takes the title as stored, NULL included, while derivedTitle already has the default text put
// in.
ConversationSummary mapConversationSummaryRow(const SqlRow& selected)
{
    const SqlRow row = lastOfEachName(selected);
    ConversationSummary summary;
    readListFields(summary, row);
    summary.projectName = row.text(QStringLiteral("project_name"));
    summary.explicitTitle = row.textOrNull(QStringLiteral("raw_title"));
    return summary;
}

// Reads a row's fields straight from the statement, one column after the
// other, for selects that name their columns in the order of the fields; a
// value not of its field's type clears `ok` (reading by name then gives the
// error it always gave).
struct ColumnReader {
    // Held by reference, so a reader must not outlive its statement. It reads the current row from
    // the left, so each row needs a new reader.
    const SqlStatement& statement;
    int index = 0;
    // Once cleared it stays cleared for the rest of the row, so one check after the last column
    // covers them all.
    bool ok = true;

    // NULL counts as a wrong type here; a column that may be NULL needs textOrNull. The index
    // moves on even after a mismatch, here and in the other methods, so later columns still meet
    // their own fields.
    void text(QString& out)
    {
        if (statement.type(index) == SqlStatement::Type::text) {
            out = statement.text(index);
        } else {
            ok = false;
        }
        ++index;
    }
    // NULL is accepted but leaves `out` as it was. The result is right only for a newly made model
    // whose optionals are still empty.
    void textOrNull(std::optional<QString>& out)
    {
        const SqlStatement::Type type = statement.type(index);
        if (type == SqlStatement::Type::text) {
            out = statement.text(index);
        } else if (type != SqlStatement::Type::null) {
            ok = false;
        }
        ++index;
    }
    void integer(qint64& out)
    {
        if (statement.type(index) == SqlStatement::Type::integer) {
            out = statement.integer(index);
        } else {
            ok = false;
        }
        ++index;
    }
    void integerOrNull(std::optional<qint64>& out)
    {
        const SqlStatement::Type type = statement.type(index);
        if (type == SqlStatement::Type::integer) {
            out = statement.integer(index);
        } else if (type != SqlStatement::Type::null) {
            ok = false;
        }
        ++index;
    }
    void boolean(bool& out)
    {
        // integer() checks the type and moves the index on. The value must then be 0 or 1: a
        // stored 2 clears `ok`, and the row goes to the read by name instead of passing as false.
        qint64 value = 0;
        integer(value);
        ok = ok && (value == 0 || value == 1);
        out = value == 1;
    }
};

// The result names of the list's columns, in their order.
const QStringList& listColumnNames()
{
#define CORVANE_COLUMN_NAME(field, name, expression, kind) QStringLiteral(name),
    // Built once from the column table, in the same order as the select list, because
    // startsWithListColumns compares the two position by position.
    static const QStringList names = {CORVANE_TASK_LIST_COLUMNS(CORVANE_COLUMN_NAME)};
#undef CORVANE_COLUMN_NAME
    return names;
}

// Whether the statement's first columns are listColumns() in their order.
bool startsWithListColumns(const SqlStatement& statement)
{
    const QStringList& names = listColumnNames();
    // More columns than the list's are fine, since a summary select has two after them; fewer
    // can't match.
    if (statement.columnCount() < names.size()) {
        return false;
    }
    for (int i = 0; i < names.size(); ++i) {
        if (statement.columnName(i) != names[i]) {
            return false;
        }
    }
    return true;
}

// Reads the list's columns and leaves the reader on the first column after them, where the
// caller's `rest` goes on. The order of the calls is that of the column table, so the statement
// must have passed startsWithListColumns first.
bool readListColumns(ConversationListFields& s, ColumnReader& read)
{
#define CORVANE_READ_IN_ORDER(field, name, expression, kind) read.kind(s.field);
    CORVANE_TASK_LIST_COLUMNS(CORVANE_READ_IN_ORDER)
#undef CORVANE_READ_IN_ORDER
    return read.ok;
}

// The rows of a select that starts with listColumns(): each read from those
// columns and then by `rest` from the columns after them (or, for a select in
// another order or a value of another type, by `byName` from the whole row).
// Row by row and straight from the statement: ten thousand tasks make no
// intermediate rows, and the kept texts lie together in memory.
//
// A whole list is reserved for every stored task at once: growing it by
// doubling touched twice its size in new pages, and the first touch of a
// page costs more than decoding what it holds.
template<typename Model>
std::vector<Model> readListRows(SqlConnection& connection, const QString& sql, const SqlArgs& args,
                                const std::function<bool(Model&, ColumnReader&)>& rest,
                                const std::function<Model(const SqlRow&)>& byName, bool wholeList)
{
    std::vector<Model> rows;
    if (wholeList) {
        // The count includes archived and hidden tasks, which the list leaves out, so the rows fit
        // without the vector growing.
        SqlStatement count(connection, QStringLiteral("SELECT count(*) FROM conversations"));
        if (count.step()) {
            rows.reserve(size_t(std::max<qint64>(0, count.integer(0))));
        }
    }
    SqlStatement statement(connection, sql, args);
    // Decided on the first row and kept, as the column names are the same for all rows of a
    // statement. An empty result never asks.
    std::optional<bool> inOrder;
    while (statement.step()) {
        if (!inOrder) {
            inOrder = startsWithListColumns(statement);
        }
        if (*inOrder) {
            Model model;
            ColumnReader read{statement};
            // `rest` runs only when the list's columns were read without a mismatch. If either
            // part fails, the half-filled model is dropped and the same row, still current in the
            // statement, is read again by name below.
            if (readListColumns(model, read) && rest(model, read)) {
                rows.push_back(std::move(model));
                continue;
            }
        }
        rows.push_back(byName(statement.row()));
    }
    return rows;
}

std::vector<ConversationListOrderRecord> readListRecords(SqlConnection& connection, const QString& sql,
                                                         const SqlArgs& args, bool wholeList)
{
    // An order record has no columns beyond the list's, so its `rest` has nothing to read and just
    // agrees.
    return readListRows<ConversationListOrderRecord>(
        connection, sql, args, [](ConversationListOrderRecord&, ColumnReader&) { return true; },
        [](const SqlRow& row) {
            ConversationListOrderRecord record;
            readListFields(record, row);
            return record;
        },
        wholeList);
}

// --- Selects ---------------------------------------------------------------

// The select list of the list's columns, one per line.
QStringList listColumns()
{
// The adjacent literals join into one: the entry for createdAt gives "c.created_at AS
// created_at,".
#define CORVANE_SELECT_COLUMN(field, name, expression, kind) QStringLiteral(expression " AS " name ","),
    QStringList columns = {CORVANE_TASK_LIST_COLUMNS(CORVANE_SELECT_COLUMN)};
#undef CORVANE_SELECT_COLUMN
    // Without this the comma would stand directly before FROM. A select that adds columns after
    // the list must therefore begin with a comma of its own, as summarySelect does.
    columns.last().chop(1);  // the list ends without a comma
    return columns;
}

// Only the columns a summary reads: the whole row would decode every task's
// texts twice (its own column and the defaulted one) for ten thousand tasks.
QString summarySelect(bool byId)
{
    QStringList lines = {QStringLiteral("SELECT")};
    lines << listColumns();
    // These two follow the list's columns in the order in which conversationSummaries reads them.
    // The inner join drops a conversation whose project row does not exist.
    lines << QStringLiteral(", c.title AS raw_title,") << QStringLiteral("p.name AS project_name")
          << QStringLiteral("FROM conversations c") << QStringLiteral("JOIN projects p ON p.id = c.project_id")
          << QStringLiteral("WHERE c.archived_at IS NULL");
    lines << visibilityFilters();
    // Adds one placeholder, so the caller must bind exactly one id when byId is true and nothing
    // when it is false.
    if (byId) {
        lines << QStringLiteral("AND c.id = ?");
    }
    return SqlLines(lines).text();
}

// A select list over the conversations the lists show.
QString visibleConversationsSelect(QStringList lines)
{
    // `lines` must hold SELECT and a finished select list without a trailing comma. More
    // conditions can be appended to the result with AND, because it ends inside the WHERE clause.
    lines << QStringLiteral("FROM conversations c") << QStringLiteral("WHERE c.archived_at IS NULL")
          << visibilityFilters();
    return SqlLines(lines).text();
}

// There is no ORDER BY: the order comes from the conflict-pack sort after the read, and anyone
// using the raw rows gets them unsorted.
const QString& listOrderSelect()
{
    static const QString sql = visibleConversationsSelect(QStringList{QStringLiteral("SELECT")} + listColumns());
    return sql;
}

// The list's select narrowed by `condition`, for the watch that keeps the
// list and re-reads only the rows commits changed.
QString listOrderSelectWhere(const QString& condition)
{
    // The columns and filters are those of the whole list, so a row re-read alone decodes as it
    // would in a full read, and a hidden one does not come back. A condition that contains OR must
    // bring its own parentheses, since it is joined with AND.
    QString sql = listOrderSelect();
    if (!condition.isEmpty()) {
        sql += QStringLiteral("\nAND ") + condition;
    }
    return sql;
}

const QString& scopeCardSelect()
{
    static const QString sql = visibleConversationsSelect({
        QStringLiteral("SELECT"),
        QStringLiteral("c.id,"),
        QStringLiteral("c.project_id,"),
        QStringLiteral("COALESCE(NULLIF(c.title, ''), 'Untitled task') AS derived_title,"),
        QStringLiteral("COALESCE(c.preview_text, '') AS preview_text"),
    });
    return sql;
}

// Members of a conversation's conflict pack that are neither archived,
// marked for deletion, nor waiting for a delete in the outbox.
std::vector<Conversation> visibleConflictPackMembers(SqlConnection& connection, const Conversation& row)
{
    // The pack's key is the group id, or the task's own id when it has none. If B and C carry the
    // group A, then A looks for A itself, and B and C look for A too, so each of them finds the
    // same three rows. A task without conflicts finds just itself.
    const QString key = row.conflictGroupId.value_or(row.id);
    const QString entityType = toName(SyncEntityType::conversation);
    SqlLines sql = {
        QStringLiteral("SELECT c.*"),
        QStringLiteral("FROM conversations c"),
        QStringLiteral("WHERE c.archived_at IS NULL"),
        QStringLiteral("AND (c.id = ? OR c.conflict_group_id = ?)"),
    };
    // Two kinds of deletion are left out: the mark in the sync rows, and a delete still waiting
    // among the pending mutations.
    sql << pendingDeleteExclusion(QStringLiteral("m"), entityType, QStringLiteral("c.id"))
        << QStringLiteral("AND NOT EXISTS (") << QStringLiteral("SELECT 1")
        << QStringLiteral("FROM pending_mutations pm") << QStringLiteral("WHERE pm.entity_type = ?")
        << QStringLiteral("AND pm.entity_id = c.id") << QStringLiteral("AND pm.operation = ?") << QStringLiteral(")");
    // The arguments follow the placeholders from top to bottom: the key for the id, the key for
    // the group, then entity type and operation of the pending delete.
    return connection.selectRows<Conversation>(
        sql.text(), {key, key, entityType, toName(PendingMutationOperation::deleteEntity)});
}

void setTextColumn(SqlConnection& connection, const WriteContext& context, const QString& conversationId,
                   const QString& text, TextColumn column)
{
    const std::optional<QString> value = trimmedOrNull(text);
    // Read before the update, because the old text is needed afterwards to tell whether anything
    // changed. An unknown id ends here, with nothing written or recorded.
    const std::optional<Conversation> row = ConversationRepository::getById(connection, conversationId);
    if (!row) {
        return;
    }
    const qint64 now = context.now();
    ConversationsCompanion update;
    const bool isTitle = column == TextColumn::title;
    if (isTitle) {
        update.title = value;
    } else {
        update.taskNotes = value;
    }
    update.updatedAt = now;
    // The row is written even when the text is the same, which moves updated_at. With 'Plan'
    // stored and ' Plan ' given, the trimmed value equals the old one, so the time moves but no
    // sync change is recorded below.
    connection.update(update, QStringLiteral("id = ?"), {conversationId});

    const std::optional<QString>& old = isTitle ? row->title : row->taskNotes;
    if (old != value) {
        OrderedJson fields = OrderedJson::object();
        // The value sent is the trimmed one that went into the row, and null when only blanks were
        // given.
        fields[isTitle ? "title" : "taskNotes"] = jsonText(value);
        fields["updatedAt"] = now;
        recordUpdate(connection, context, conversationId, fields);
    }
}

}  // namespace

// The context holds plain pointers, and the asynchronous jobs copy them. The id generator and the
// clock must therefore outlive the repository and any job still waiting to run.
ConversationRepository::ConversationRepository(AppDatabase& db, IdGenerator& ids, const Clock& clock)
    : db_(db), context_{&ids, &clock}
{
}

// --- Writes ----------------------------------------------------------------

QString ConversationRepository::createConversation(SqlConnection& connection, const WriteContext& context,
                                                   qint64 priority, const QString& projectId,
                                                   const MutationDependency& projectDependency)
{
    const QString id = context.newId();
    // The clock is read once, so the times in the row and those in the recorded create are
    // identical.
    const qint64 now = context.now();
    // A new task takes the normalised priority, whereas setPriority ignores a value out of range.
    // The recorded create carries the normalised value as well, so it matches the row.
    const qint64 normalizedPriority = ConversationPriority::normalize(priority);

    ConversationsCompanion row = ConversationsCompanion::insert(id, projectId, now, now, now);
    // An engaged field holding an empty optional: it sets the title to NULL, which the lists show
    // as 'Untitled task'.
    row.title = std::optional<QString>();
    row.status = QStringLiteral("OPEN");
    row.derivedTitle = kUntitledConversation;
    row.previewText = QString();
    row.dialogCount = 0;
    row.openDialogCount = 0;
    row.priority = normalizedPriority;
    connection.insert(row);

    // A create carries the whole starting state, with null spelt out for the notes and the
    // completion time, while the updates carry just the fields that changed.
    OrderedJson fields = OrderedJson::object();
    fields["projectId"] = toJsonString(projectId);
    fields["title"] = toJsonString(kUntitledConversation);
    fields["taskNotes"] = nullptr;
    fields["status"] = "OPEN";
    fields["pinned"] = false;
    fields["priority"] = normalizedPriority;
    fields["createdAt"] = now;
    fields["updatedAt"] = now;
    fields["lastActivityAt"] = now;
    fields["completedAt"] = nullptr;
    LocalSyncMutationRecorder::recordMutation(connection, context,
                                              {.entityType = SyncEntityType::conversation,
                                               .entityId = id,
                                               .operation = PendingMutationOperation::create,
                                               .changedFields = std::move(fields),
                                               .dependency = projectDependency});
    return id;
}

void ConversationRepository::renameConversation(SqlConnection& connection, const WriteContext& context,
                                                const QString& conversationId, const QString& title)
{
    setTextColumn(connection, context, conversationId, title, TextColumn::title);
}

void ConversationRepository::setTaskNotes(SqlConnection& connection, const WriteContext& context,
                                          const QString& conversationId, const QString& notes)
{
    setTextColumn(connection, context, conversationId, notes, TextColumn::taskNotes);
}

void ConversationRepository::setPriority(SqlConnection& connection, const WriteContext& context,
                                         const QString& conversationId, qint64 priority)
{
    // A value outside the range is ignored without an error, before the row is even read.
    if (priority < ConversationPriority::minimum || priority > ConversationPriority::maximum) {
        return;
    }
    const std::optional<Conversation> row = getById(connection, conversationId);
    if (!row) {
        return;
    }
    const qint64 now = context.now();
    ConversationsCompanion update;
    update.priority = priority;
    update.updatedAt = now;
    connection.update(update, QStringLiteral("id = ?"), {conversationId});
    // Setting the priority the task already has still moves updated_at in the row but records
    // nothing for sync.
    if (row->priority != priority) {
        OrderedJson fields = OrderedJson::object();
        fields["priority"] = priority;
        fields["updatedAt"] = now;
        recordUpdate(connection, context, conversationId, fields);
    }
}

void ConversationRepository::moveToProject(SqlConnection& connection, const WriteContext& context,
                                           const QString& conversationId, const QString& targetProjectId,
                                           const MutationDependency& projectDependency)
{
    const std::optional<Conversation> row = getById(connection, conversationId);
    // Moving a task to the project it is already in changes nothing at all, not even updated_at.
    // The target project is not looked up here.
    if (!row || row->projectId == targetProjectId) {
        return;
    }
    const qint64 now = context.now();
    ConversationsCompanion update;
    update.projectId = targetProjectId;
    update.updatedAt = now;
    connection.update(update, QStringLiteral("id = ?"), {conversationId});

    OrderedJson fields = OrderedJson::object();
    // The row stores the default project's real id, but the recorded change sends null in its
    // place.
    fields["projectId"] = targetProjectId == ProjectRepository::defaultProjectId()
                              ? OrderedJson(nullptr)
                              : OrderedJson(toJsonString(targetProjectId));
    fields["updatedAt"] = now;
    recordUpdate(connection, context, conversationId, fields, projectDependency);
}

void ConversationRepository::togglePinnedForConversation(SqlConnection& connection, const WriteContext& context,
                                                         const QString& conversationId)
{
    const std::optional<Conversation> row = getById(connection, conversationId);
    if (!row) {
        return;
    }
    const std::vector<Conversation> members = visibleConflictPackMembers(connection, *row);
    // One pinned member is enough to unpin the pack; otherwise the whole pack is pinned. With the
    // flags true and false the result is false for both, and with false and false it is true for
    // both. If no member is visible, the loop below has nothing to do.
    const bool pinned = !std::any_of(members.begin(), members.end(), [](const Conversation& m) { return m.pinned; });
    const qint64 now = context.now();
    for (const Conversation& member : members) {
        // A member already in the wanted state keeps its updated_at and gets no sync change. In a
        // pack with the flags true and false, just the first row is written.
        if (member.pinned == pinned) {
            continue;
        }
        ConversationsCompanion update;
        update.pinned = pinned;
        update.updatedAt = now;
        connection.update(update, QStringLiteral("id = ?"), {member.id});
        OrderedJson fields = OrderedJson::object();
        fields["pinned"] = pinned;
        fields["updatedAt"] = now;
        recordUpdate(connection, context, member.id, fields);
    }
}

void ConversationRepository::touchConversation(SqlConnection& connection, const WriteContext& context,
                                               const QString& conversationId, const ConversationActivity& activity)
{
    // The time comes from the caller and not from the clock, and goes into both columns and the
    // recorded change. The row is not read first: the number of rows written tells whether it
    // exists.
    ConversationsCompanion update;
    update.updatedAt = activity.at;
    update.lastActivityAt = activity.at;
    const qint64 written = connection.update(update, QStringLiteral("id = ?"), {conversationId});
    // Without a row there is nothing for the server to learn; an outbox row
    // for it could only fail.
    if (activity.recordSyncMutation && written > 0) {
        recordActivitySyncMutation(connection, context, conversationId, activity.at);
    }
}

// Records the times for sync but does not write the row. A caller that uses it directly must set
// updated_at and last_activity_at itself, as touchConversation does.
QString ConversationRepository::recordActivitySyncMutation(SqlConnection& connection, const WriteContext& context,
                                                           const QString& conversationId, qint64 activityAt)
{
    OrderedJson fields = OrderedJson::object();
    fields["updatedAt"] = activityAt;
    fields["lastActivityAt"] = activityAt;
    return recordUpdate(connection, context, conversationId, fields);
}

// --- Reads -----------------------------------------------------------------

std::optional<Conversation> ConversationRepository::getById(SqlConnection& connection, const QString& conversationId)
{
    // No visibility filter applies: archived tasks and those marked for deletion are found too, so
    // the edits built on this read reach them as well.
    return connection.selectFirstRow<Conversation>(
        QStringLiteral("SELECT * FROM conversations WHERE id = ?"),
        {conversationId});
}

std::optional<Conversation> ConversationRepository::latestConversation(SqlConnection& connection,
                                                                       const std::optional<QString>& projectId)
{
    QStringList lines = {QStringLiteral("SELECT c.*"), QStringLiteral("FROM conversations c"),
                         QStringLiteral("WHERE c.archived_at IS NULL")};
    lines << visibilityFilters();
    SqlArgs args;
    // The condition and its argument are added together, so placeholders and arguments match in
    // both cases. Without a project, the latest visible task of any project is taken.
    if (projectId) {
        lines << QStringLiteral("AND c.project_id = ?");
        args.emplace_back(*projectId);
    }
    lines << QStringLiteral("ORDER BY c.last_activity_at DESC, c.updated_at DESC") << QStringLiteral("LIMIT 1");
    return connection.selectFirstRow<Conversation>(SqlLines(lines).text(), args);
}

QStringList ConversationRepository::listConversationIdsForProject(SqlConnection& connection, const QString& projectId)
{
    QStringList ids;
    // Lists archived and hidden tasks too, unlike latestConversation, which uses the same order
    // but filters them out.
    SqlStatement statement(connection,
                           QStringLiteral("SELECT id FROM conversations WHERE project_id = ? "
                                          "ORDER BY last_activity_at DESC, updated_at DESC"),
                           {projectId});
    while (statement.step()) {
        if (std::optional<QString> id = statement.textOrNull(0)) {
            ids << *id;
        }
    }
    return ids;
}

qint64 ConversationRepository::countActiveConversations(SqlConnection& connection)
{
    // A COUNT without GROUP BY yields exactly one row, so the result is dereferenced directly.
    // Only archived tasks are left out; those marked for deletion still count.
    return connection
        .selectFirst(QStringLiteral("SELECT COUNT(id) AS n FROM conversations WHERE archived_at IS NULL"))
        ->integer(QStringLiteral("n"));
}

std::vector<ConversationSummary> ConversationRepository::conversationSummaries(
    SqlConnection& connection, const std::optional<QString>& conversationId)
{
    // With an id the result has at most one row, and none if the task is archived or hidden.
    // Without one it is the whole list, for which memory is reserved, in no particular order: the
    // callers sort it.
    SqlArgs args;
    if (conversationId) {
        args.emplace_back(*conversationId);
    }
    return readListRows<ConversationSummary>(
        connection, summarySelect(conversationId.has_value()), args,
        [](ConversationSummary& summary, ColumnReader& read) {
            // Must follow the order of the two extra columns in summarySelect.
            // startsWithListColumns checks just the columns before them, and both are texts, so
            // swapping them would put the title into the project name without any error.
            read.textOrNull(summary.explicitTitle);
            read.text(summary.projectName);
            return read.ok;
        },
        &mapConversationSummaryRow, !conversationId.has_value());
}

std::vector<ConversationListOrderRecord> ConversationRepository::conversationListOrder(SqlConnection& connection)
{
    return readListRecords(connection, listOrderSelect(), {}, true);
}

std::vector<ConversationSidebarScopeCard> ConversationRepository::conversationSidebarScopeCards(
    SqlConnection& connection)
{
    std::vector<ConversationSidebarScopeCard> cards;
    connection.forEachRow(scopeCardSelect(), {}, [&](const SqlRow& row) {
        // The braces fill the card by position, so the values must stay in the order of its
        // fields. The cards come unsorted.
        cards.push_back({row.text(QStringLiteral("id")), row.text(QStringLiteral("project_id")),
                         row.text(QStringLiteral("derived_title")), row.text(QStringLiteral("preview_text"))});
    });
    return cards;
}

std::vector<ConversationSummary> ConversationRepository::sortConversationSummaries(
    std::vector<ConversationSummary> rows)
{
    return sortByConflictPacks(std::move(rows));
}

std::vector<ConversationListOrderRecord> ConversationRepository::sortConversationListRecords(
    std::vector<ConversationListOrderRecord> rows)
{
    return sortByConflictPacks(std::move(rows));
}

// --- Asynchronous forms ----------------------------------------------------
// Each job owns copies of what it touches (never this), so the repository may
// go before its job runs.

QCoro::Task<QString> ConversationRepository::createConversation(qint64 priority, QString projectId,
                                                                MutationDependency projectDependency)
{
    // A transaction and not a plain job: the new row and its recorded create must be stored
    // together or not at all. The other asynchronous edits below use one for the same reason.
    return db_.transaction([context = context_, priority, projectId = std::move(projectId),
                            projectDependency = std::move(projectDependency)](SqlConnection& connection) {
        return createConversation(connection, context, priority, projectId, projectDependency);
    });
}

QCoro::Task<std::optional<Conversation>> ConversationRepository::getById(QString conversationId)
{
    return db_.execute([conversationId = std::move(conversationId)](SqlConnection& connection) {
        return getById(connection, conversationId);
    });
}

std::unique_ptr<WatchedQuery<std::optional<Conversation>>> ConversationRepository::watchById(
    const QString& conversationId)
{
    // Watching the one table is enough, because getById reads neither the project nor the sync
    // rows. After the row is deleted the query gives an empty optional.
    return db_.watch<std::optional<Conversation>>(
        {kConversations}, [conversationId](SqlConnection& connection) { return getById(connection, conversationId); });
}

QCoro::Task<std::optional<Conversation>> ConversationRepository::latestConversation(std::optional<QString> projectId)
{
    return db_.execute([projectId = std::move(projectId)](SqlConnection& connection) {
        return latestConversation(connection, projectId);
    });
}

QCoro::Task<QStringList> ConversationRepository::listConversationIdsForProject(QString projectId)
{
    return db_.execute([projectId = std::move(projectId)](SqlConnection& connection) {
        return listConversationIdsForProject(connection, projectId);
    });
}

QCoro::Task<> ConversationRepository::renameConversation(QString conversationId, QString title)
{
    return db_.transaction([context = context_, conversationId = std::move(conversationId),
                            title = std::move(title)](SqlConnection& connection) {
        renameConversation(connection, context, conversationId, title);
    });
}

QCoro::Task<> ConversationRepository::setTaskNotes(QString conversationId, QString notes)
{
    return db_.transaction([context = context_, conversationId = std::move(conversationId),
                            notes = std::move(notes)](SqlConnection& connection) {
        setTaskNotes(connection, context, conversationId, notes);
    });
}

QCoro::Task<> ConversationRepository::setPriority(QString conversationId, qint64 priority)
{
    return db_.transaction(
        [context = context_, conversationId = std::move(conversationId), priority](SqlConnection& connection) {
            setPriority(connection, context, conversationId, priority);
        });
}

QCoro::Task<> ConversationRepository::moveToProject(QString conversationId, QString targetProjectId,
                                                    MutationDependency projectDependency)
{
    return db_.transaction([context = context_, conversationId = std::move(conversationId),
                            targetProjectId = std::move(targetProjectId),
                            projectDependency = std::move(projectDependency)](SqlConnection& connection) {
        moveToProject(connection, context, conversationId, targetProjectId, projectDependency);
    });
}

QCoro::Task<> ConversationRepository::togglePinnedForConversation(QString conversationId)
{
    return db_.transaction([context = context_, conversationId = std::move(conversationId)](SqlConnection& connection) {
        togglePinnedForConversation(connection, context, conversationId);
    });
}

QCoro::Task<> ConversationRepository::touchConversation(QString conversationId, ConversationActivity activity)
{
    return db_.transaction(
        [context = context_, conversationId = std::move(conversationId), activity](SqlConnection& connection) {
            touchConversation(connection, context, conversationId, activity);
        });
}

QCoro::Task<QString> ConversationRepository::recordActivitySyncMutation(QString conversationId, qint64 activityAt)
{
    return db_.transaction(
        [context = context_, conversationId = std::move(conversationId), activityAt](SqlConnection& connection) {
            return recordActivitySyncMutation(connection, context, conversationId, activityAt);
        });
}

// --- The kept list of the reduced list-order watch ---------------------------

namespace {

using ListRecords = std::vector<ConversationListOrderRecord>;

// What the reduced list-order watch keeps on the worker between its runs, so
// that after a commit it re-reads only the rows the commit changed instead
// of every task (a pull applies thousands of changes, a slice at a time).
struct KeptListOrder {
    // The last list delivered, in order and reduced.
    std::shared_ptr<const ListRecords> records;
    // Whether the fields below describe `records` (a run that failed half
    // way leaves them unknown: the next one reads everything).
    bool valid = false;
    // Compared but never dereferenced. Positions and versions noted on one connection say nothing
    // about another, so a different address forces a full read.
    const SqlConnection* connection = nullptr;
    // The change log's position and the file's data version at that read:
    // commits of another connection never reach the log, only the version.
    // (The log names the ids that deleted and updated task rows had, so no
    // map of row ids is kept for the tasks.)
    qint64 position = -1;
    qint64 dataVersion = -1;
    // The sync rows that hide a task or a project (waiting for a delete),
    // as row id -> (entity type, entity id): what such a row hid is known
    // after it is gone.
    std::unordered_map<qint64, std::pair<QString, QString>> hidingRows;
};

// The columns are read by position: row id, type, entity id. The text ends in its WHERE clause so
// that patchList can narrow it with another AND.
const QString kHidingSyncRows = QStringLiteral(
    "SELECT rowid, entity_type, entity_id FROM entity_sync_meta\n"
    "WHERE pending_delete = 1 AND entity_type IN ('conversation', 'project')");

qint64 dataVersion(SqlConnection& connection)
{
    // SQLite changes this number when another connection commits to the file, not for this
    // connection's own commits. It is useful only when compared with an earlier value from the
    // same connection.
    SqlStatement version(connection, QStringLiteral("PRAGMA data_version"));
    return version.step() ? version.integer(0) : -1;
}

// The ids travel as one JSON text that json_each unpacks in the query, so their number isn't bound
// by the limit on SQL parameters. The set has no order of its own; sorting turns {7, 3} into
// [3,7].
QString jsonArrayOfRowIds(const std::unordered_set<qint64>& rows)
{
    std::vector<qint64> sorted(rows.begin(), rows.end());
    std::sort(sorted.begin(), sorted.end());
    OrderedJson array = OrderedJson::array();
    for (const qint64 row : sorted) {
        array.push_back(row);
    }
    return QString::fromUtf8(dumpJson(array));
}

// The order is whatever the set yields, which is enough for a membership test. An empty set gives
// [], which matches no row.
QString jsonArrayOfTexts(const QSet<QString>& texts)
{
    OrderedJson array = OrderedJson::array();
    for (const QString& text : texts) {
        array.push_back(toJsonString(text));
    }
    return QString::fromUtf8(dumpJson(array));
}

ListRecords readWholeList(SqlConnection& connection, KeptListOrder& kept,
                          ConversationRepository::ListOrderReduction reduce)
{
    // The map is rebuilt from nothing, so whatever an abandoned patchList left in it does no harm.
    kept.hidingRows.clear();
    ListRecords records = readListRecords(connection, listOrderSelect(), {}, true);
    SqlStatement hiding(connection, kHidingSyncRows);
    while (hiding.step()) {
        kept.hidingRows.insert_or_assign(hiding.integer(0), std::make_pair(hiding.text(1), hiding.text(2)));
    }
    // The reduction comes after the sort here, whereas patchList reduces a handful of rows before
    // they are placed. `reduce` must therefore treat a record alike whatever its neighbours, and
    // keep what the conflict-pack sort needs.
    return reduce(ConversationRepository::sortConversationListRecords(std::move(records)));
}

// The kept list brought up to the rows `changes` names; none when reading
// everything costs less (most of the list changed).
std::optional<ListRecords> patchList(SqlConnection& connection, KeptListOrder& kept, const RowChanges& changes,
                                     ConversationRepository::ListOrderReduction reduce, qsizetype& read)
{
    const auto& changedTasks = changes.of(kConversations);
    const auto& changedSyncRows = changes.of(kEntitySyncMeta);
    const ListRecords& list = *kept.records;
    // Re-reading a row by id costs a few times what the whole read spends on
    // it: past a quarter of the list, read it all.
    const size_t readAllAbove = std::max<size_t>(256, list.size() / 4);
    if (changedTasks.size() + changedSyncRows.size() > readAllAbove) {
        return std::nullopt;
    }

    // Tasks and projects a sync row hid or hides now.
    QSet<QString> affectedTasks;
    QSet<QString> affectedProjects;
    // kHidingSyncRows lets through just the types conversation and project, so what is not a
    // project is a task.
    const auto noteAffected = [&](const QString& type, const QString& id) {
        (type == QLatin1String("project") ? affectedProjects : affectedTasks).insert(id);
    };
    if (!changedSyncRows.empty()) {
        // First what a changed sync row hid before, then what it hides now. A row that stopped
        // hiding is found just in the map, a new one just by the query below, and one that still
        // hides is erased and put back. Sync rows that neither hid nor hide anything add no work
        // beyond this.
        for (const qint64 row : changedSyncRows) {
            const auto known = kept.hidingRows.find(row);
            if (known != kept.hidingRows.end()) {
                noteAffected(known->second.first, known->second.second);
                kept.hidingRows.erase(known);
            }
        }
        SqlStatement hiding(connection, kHidingSyncRows + QStringLiteral("\nAND rowid IN (SELECT value FROM json_each(?))"),
                            {jsonArrayOfRowIds(changedSyncRows)});
        while (hiding.step()) {
            noteAffected(hiding.text(1), hiding.text(2));
            kept.hidingRows.insert_or_assign(hiding.integer(0), std::make_pair(hiding.text(1), hiding.text(2)));
        }
    }

    // What leaves the list: the changed rows' tasks and the affected ones,
    // as they were; what is read again: the same, as they are now.
    QSet<QString> leaving;
    // An updated task leaves under its old id and arrives again with its new values. A deleted one
    // only leaves, since its row id matches nothing in the re-read, and an inserted one only
    // arrives. A task that is now hidden leaves and is kept from returning by the filters of the
    // select.
    std::unordered_set<qint64> reread = changedTasks;
    for (const std::string& id : changes.oldKeysOf(kConversations)) {
        // The log keeps the keys as UTF-8 bytes; they are decoded because the list's ids are
        // QStrings.
        leaving.insert(decodeUtf8(QByteArrayView(id.data(), qsizetype(id.size()))));
    }
    for (const QString& id : std::as_const(affectedTasks)) {
        leaving.insert(id);
    }
    // The tasks of an affected project are taken from the kept list, by the project they had
    // there. Those in the project now are found by the query below, so a project that reappears
    // brings its tasks back although their own rows did not change.
    if (!affectedProjects.isEmpty()) {
        for (const ConversationListOrderRecord& record : list) {
            if (affectedProjects.contains(record.projectId)) {
                leaving.insert(record.id);
            }
        }
    }
    if (!affectedTasks.isEmpty() || !affectedProjects.isEmpty()) {
        SqlStatement rows(connection,
                          QStringLiteral("SELECT rowid FROM conversations\n"
                                         "WHERE id IN (SELECT value FROM json_each(?1))\n"
                                         "OR project_id IN (SELECT value FROM json_each(?2))"),
                          {jsonArrayOfTexts(affectedTasks), jsonArrayOfTexts(affectedProjects)});
        while (rows.step()) {
            reread.insert(rows.integer(0));
        }
    }
    // One sync row can concern a whole project, so the limit is tested again. With 10,000 tasks,
    // hiding a project of 3,000 gives 3,000 rows to read, above 2,500, and the list is read as a
    // whole.
    if (reread.size() > readAllAbove) {
        return std::nullopt;
    }
    ListRecords arriving;
    if (!reread.empty()) {
        arriving = reduce(readListRecords(connection,
                                       listOrderSelectWhere(
                                           QStringLiteral("c.rowid IN (SELECT value FROM json_each(?))")),
                                       {jsonArrayOfRowIds(reread)}, false));
        // Counts the rows that came back, not those asked for: deleted and hidden ones are missing
        // from it.
        read = qsizetype(arriving.size());
    }
    return resortConflictPacks(list, leaving, std::move(arriving));
}

}  // namespace

// --- Watched streams -------------------------------------------------------

int ConversationRepository::shareUnchangedSummaries(std::vector<ConversationSummary>& rows,
                                                    const std::vector<ConversationSummary>& previous)
{
    int shared = 0;
    // Filled at the first row that is not in its old place, and then used for the rest. A read
    // that keeps the order of the list before never builds it.
    QHash<QString, size_t> placeOf;
    for (size_t i = 0; i < rows.size(); ++i) {
        ConversationSummary& row = rows[i];
        // Most reads keep the order: the same place is tried before the ids.
        const ConversationSummary* old = i < previous.size() && previous[i].id == row.id ? &previous[i] : nullptr;
        if (!old && !previous.empty()) {
            if (placeOf.isEmpty()) {
                placeOf.reserve(qsizetype(previous.size()));
                for (size_t j = 0; j < previous.size(); ++j) {
                    placeOf.insert(previous[j].id, j);
                }
            }
            const auto found = placeOf.constFind(row.id);
            old = found == placeOf.constEnd() ? nullptr : &previous[*found];
        }
        // The two are equal in content, so the assignment changes no value: it makes the strings
        // point to the old row's data, as QString shares its data between copies. A row with even
        // one changed field keeps its newly read strings.
        if (old && *old == row) {
            row = *old;
            ++shared;
        }
    }
    return shared;
}

std::unique_ptr<WatchedQuery<std::vector<ConversationSummary>>> ConversationRepository::watchConversationSummaries()
{
    // The watch keeps its last list on the worker and hands every unchanged
    // task on as the same strings: the UI thread then lets go of the list
    // before without freeing ten thousand tasks' texts, and its comparisons
    // of unchanged tasks stop at the pointers.
    auto previous = std::make_shared<std::vector<ConversationSummary>>();
    // Projects are watched because a summary carries the project's name, and the sync rows because
    // they hide tasks.
    return db_.watch<std::vector<ConversationSummary>>(
        {kConversations, kProjects, kEntitySyncMeta},
        [previous](SqlConnection& connection) {
            std::vector<ConversationSummary> rows =
                sortConversationSummaries(conversationSummaries(connection, std::nullopt));
            // On the first run the previous list is empty and nothing is shared.
            shareUnchangedSummaries(rows, *previous);
            *previous = rows;
            return rows;
        },
        false);
}

std::unique_ptr<WatchedQuery<std::shared_ptr<const std::vector<ConversationSummary>>>>
ConversationRepository::watchSharedConversationSummaries()
{
    using Shared = std::shared_ptr<const std::vector<ConversationSummary>>;
    return db_.watch<Shared>(
        {kConversations, kProjects, kEntitySyncMeta},
        [last = sharedSummaries_](SqlConnection& connection) -> Shared {
            // Every write of this library goes through this connection, so
            // an unchanged count of written rows means the list read last
            // is still the library's: a board opened again takes it as is.
            SqlStatement written(connection, QStringLiteral("SELECT total_changes()"));
            // total_changes() counts the rows this connection has inserted, updated or deleted
            // since it was opened. A new connection starts again from zero, so equal counts mean
            // something only together with the same connection, which is why both are compared.
            const qint64 writes = written.step() ? written.integer(0) : -1;
            if (last->list && last->connection == &connection && last->writes == writes) {
                return last->list;
            }
            std::vector<ConversationSummary> rows =
                sortConversationSummaries(conversationSummaries(connection, std::nullopt));
            // Even when the list must be read again, the tasks that did not change keep the
            // strings of the list before.
            if (last->list) {
                shareUnchangedSummaries(rows, *last->list);
            }
            // A new list replaces the pointer and the old one is left as it is, so receivers can
            // go on holding and reading what they were given.
            last->list = std::make_shared<const std::vector<ConversationSummary>>(std::move(rows));
            last->connection = &connection;
            last->writes = writes;
            return last->list;
        },
        false);
}

std::unique_ptr<WatchedQuery<std::optional<ConversationSummary>>> ConversationRepository::watchConversationSummaryById(
    const QString& conversationId)
{
    return db_.watch<std::optional<ConversationSummary>>(
        {kConversations, kProjects, kEntitySyncMeta},
        [conversationId](SqlConnection& connection) -> std::optional<ConversationSummary> {
            std::vector<ConversationSummary> rows = conversationSummaries(connection, conversationId);
            // The query gives no row for a task that is deleted, archived or hidden by a pending
            // delete, so the receiver sees none in each of these cases.
            if (rows.empty()) {
                return std::nullopt;
            }
            return std::move(rows.front());
        },
        true);
}

std::unique_ptr<WatchedQuery<std::vector<ConversationSummary>>> ConversationRepository::watchConversationSummariesByIds(
    const QStringList& conversationIds)
{
    return db_.watch<std::vector<ConversationSummary>>(
        {kConversations, kProjects, kEntitySyncMeta},
        [conversationIds](SqlConnection& connection) {
            // The result follows the order of the ids given, without the conflict-pack sort.
            // Missing and hidden tasks are left out, so positions need not match those of the ids:
            // for A, B, C with B archived it holds A and C. There is one query for each id.
            std::vector<ConversationSummary> summaries;
            for (const QString& id : conversationIds) {
                for (ConversationSummary& summary : conversationSummaries(connection, id)) {
                    summaries.push_back(std::move(summary));
                }
            }
            return summaries;
        },
        true);
}

std::unique_ptr<WatchedQuery<std::vector<ConversationListOrderRecord>>>
ConversationRepository::watchConversationListOrder()
{
    // Projects are not watched: the records hold just the project's id, which comes from the
    // conversation's own row.
    return db_.watch<std::vector<ConversationListOrderRecord>>(
        {kConversations, kEntitySyncMeta},
        [](SqlConnection& connection) { return sortConversationListRecords(conversationListOrder(connection)); },
        true);
}

std::unique_ptr<WatchedQuery<ConversationListOrderDelivery>>
ConversationRepository::watchConversationListOrder(ListOrderReduction reduce)
{
    // The worker runs one query at a time, so what it keeps needs no lock.
    auto kept = std::make_shared<KeptListOrder>();
    return db_.watch<ConversationListOrderDelivery>(
        {kConversations, kEntitySyncMeta},
        [reduce, kept, log = db_.rowChangeLog()](SqlConnection& connection) {
            // Every commit recorded so far has completed: the watch runs
            // between the writer's jobs.
            const qint64 position = log ? log->finishedPosition() : -1;
            const qint64 version = dataVersion(connection);
            std::optional<RowChanges> changes;
            // The log is consulted only if the kept state is whole, belongs to this connection and
            // no other connection has committed since. If one of these fails, `changes` stays
            // empty and the list is read in full.
            if (kept->valid && log && kept->connection == &connection && kept->dataVersion == version) {
                changes = log->changesSince(kept->position);
            }
            // Cleared before the work, since patchList alters the kept map in place, and set again
            // as the last step. If anything between throws, the next run does not build on a
            // half-updated state.
            kept->valid = false;
            ConversationListOrderDelivery delivery;
            // Nothing the list depends on has changed, so the same list pointer is handed on
            // without reading a task.
            if (changes && !changes->touches(kConversations) && !changes->touches(kEntitySyncMeta)) {
                delivery.records = kept->records;
            } else {
                qsizetype read = 0;
                std::optional<ListRecords> next;
                if (changes) {
                    next = patchList(connection, *kept, *changes, reduce, read);
                }
                if (!next) {
                    next = readWholeList(connection, *kept, reduce);
                    read = qsizetype(next->size());
                }
                // The difference is taken against the last delivered list after a full read too,
                // so the receiver can update in place either way. On the first run there is no
                // earlier list and the result stands alone.
                delivery = diffConversationListOrder(kept->records, std::move(*next));
                delivery.tasksRead = read;
            }
            // These fields are replaced together so that they describe one and the same read.
            kept->records = delivery.records;
            kept->connection = &connection;
            kept->position = position;
            kept->dataVersion = version;
            kept->valid = true;
            return delivery;
        },
        true);
}

// Matches the two lists by id and keeps the old strings of unchanged tasks. For A, B, C before and
// B, A, D now, with A changed, nextIndexOfPrevious is -1, 0, -1 and changedInNext is 1, 2: B moved
// to the front, A must be redrawn, D is new and C is gone. An old task that changed gets -1 just
// like one that left.
ConversationListOrderDelivery ConversationRepository::diffConversationListOrder(
    std::shared_ptr<const std::vector<ConversationListOrderRecord>> previous,
    std::vector<ConversationListOrderRecord> next)
{
    ConversationListOrderDelivery delivery;
    // The first delivery has no list to compare with, so its index lists stay empty although all
    // its tasks are new to the receiver.
    if (!previous) {
        delivery.records = std::make_shared<const std::vector<ConversationListOrderRecord>>(std::move(next));
        return delivery;
    }
    QHash<QString, int> previousIndex;
    previousIndex.reserve(qsizetype(previous->size()));
    for (size_t j = 0; j < previous->size(); ++j) {
        previousIndex.insert((*previous)[j].id, int(j));
    }
    delivery.nextIndexOfPrevious.assign(previous->size(), -1);
    // The loop sees just the tasks of the new list. When the last one is removed, the others still
    // match in place, and it is the size that shows the difference.
    bool same = next.size() == previous->size();
    for (size_t i = 0; i < next.size(); ++i) {
        const int j = previousIndex.value(next[i].id, -1);
        if (j >= 0 && (*previous)[size_t(j)] == next[i]) {
            // Equal in content, so this just swaps in the old strings, which both lists then
            // share.
            next[i] = (*previous)[size_t(j)];
            delivery.nextIndexOfPrevious[size_t(j)] = int(i);
            same = same && size_t(j) == i;
        } else {
            delivery.changedInNext.push_back(int(i));
            same = false;
        }
    }
    // The old pointer is delivered again, `previous` stays null and the index list is cleared, so
    // an unchanged list is recognised without going through it.
    if (same) {
        delivery.records = previous;
        delivery.nextIndexOfPrevious.clear();
        return delivery;
    }
    // The old list goes along because the entries of nextIndexOfPrevious are positions in it. It
    // is moved last, as the loop above still reads it.
    delivery.previous = std::move(previous);
    delivery.records = std::make_shared<const std::vector<ConversationListOrderRecord>>(std::move(next));
    return delivery;
}

std::unique_ptr<WatchedQuery<std::vector<ConversationSidebarScopeCard>>>
ConversationRepository::watchConversationSidebarScopeCards()
{
    return db_.watch<std::vector<ConversationSidebarScopeCard>>(
        {kConversations, kEntitySyncMeta}, &ConversationRepository::conversationSidebarScopeCards, true);
}

std::optional<ConversationSummaryColumns> ConversationRepository::summaryColumns(SqlConnection& connection,
                                                                                const QString& conversationId)
{
    // Reads the stored columns without the defaults the list selects put in, and finds archived
    // and hidden tasks as well.
    const std::optional<SqlRow> row = connection.selectFirst(
        QStringLiteral("SELECT preview_text, dialog_count, open_dialog_count FROM conversations WHERE id = ?"),
        {conversationId});
    if (!row) {
        return std::nullopt;
    }
    return ConversationSummaryColumns{row->text(QStringLiteral("preview_text")),
                                      row->integer(QStringLiteral("dialog_count")),
                                      row->integer(QStringLiteral("open_dialog_count"))};
}

// Writes just what the change set holds: updated_at does not move by itself and no sync change is
// recorded. A caller whose edit must reach the server has to record it in the same transaction.
qint64 ConversationRepository::updateById(SqlConnection& connection, const QString& conversationId,
                                          const ConversationsCompanion& changeSet)
{
    return connection.update(changeSet, QStringLiteral("id = ?"), {conversationId});
}

// Removes the conversation's row without recording a delete for sync, which is left to the caller.
void ConversationRepository::deleteById(SqlConnection& connection, const QString& conversationId)
{
    connection.execute(QStringLiteral("DELETE FROM conversations WHERE id = ?"), {conversationId},
                       {QStringLiteral("conversations")}, true);
}

}  // namespace corvane
