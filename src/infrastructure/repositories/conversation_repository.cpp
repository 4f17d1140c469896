#include "infrastructure/repositories/conversation_repository.h"

#include "core/conversation_priority.h"
#include "core/utils/id_generator.h"
#include "core/utils/text_normalizer.h"
#include "core/utils/time_utils.h"
#include "infrastructure/repositories/project_repository.h"

#include <algorithm>
#include <map>

namespace corvane {

namespace {

const QString kConversations = QStringLiteral("conversations");
const QString kProjects = QStringLiteral("projects");
const QString kEntitySyncMeta = QStringLiteral("entity_sync_meta");
const QString kUntitledConversation = QStringLiteral("Untitled conversation");

QString sqlLines(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines) {
        text += line + QLatin1Char('\n');
    }
    return text;
}

// Hides conversations marked for deletion, then those whose project is.
const QStringList& visibilityFilters()
{
    static const QStringList lines = {
        QStringLiteral("AND NOT EXISTS ("),
        QStringLiteral("  SELECT 1"),
        QStringLiteral("  FROM entity_sync_meta cm"),
        QStringLiteral("  WHERE cm.entity_type = 'conversation'"),
        QStringLiteral("    AND cm.entity_id = c.id"),
        QStringLiteral("    AND cm.pending_delete = 1"),
        QStringLiteral(")"),
        QStringLiteral("AND NOT EXISTS ("),
        QStringLiteral("  SELECT 1"),
        QStringLiteral("  FROM entity_sync_meta pm"),
        QStringLiteral("  WHERE pm.entity_type = 'project'"),
        QStringLiteral("    AND pm.entity_id = c.project_id"),
        QStringLiteral("    AND pm.pending_delete = 1"),
        QStringLiteral(")"),
    };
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
    return text ? OrderedJson(toJsonString(*text)) : OrderedJson(nullptr);
}

RecordMutationOptions dependencyOptions(const MutationDependency& dependency)
{
    RecordMutationOptions options;
    if (dependency.present()) {
        options.dependencyMutationId = dependency.value();
    }
    return options;
}

// The summary select repeats some column names (once from "c.*", once as an
// alias); the alias stands later in the select list and is the one read.
SqlRow lastOfEachName(const SqlRow& row)
{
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

// The fields shared by both list read models.
template<typename Model>
void readListFields(Model& model, const SqlRow& row)
{
    model.id = row.text(QStringLiteral("id"));
    model.projectId = row.text(QStringLiteral("project_id"));
    model.status = row.text(QStringLiteral("conversation_status"));
    model.derivedTitle = row.text(QStringLiteral("derived_title"));
    model.taskNotes = row.text(QStringLiteral("task_notes"));
    model.previewText = row.text(QStringLiteral("preview_text"));
    model.createdAt = row.integer(QStringLiteral("created_at"));
    model.updatedAt = row.integer(QStringLiteral("updated_at"));
    model.lastActivityAt = row.integer(QStringLiteral("last_activity_at"));
    model.completedAt = row.integerOrNull(QStringLiteral("completed_at"));
    model.pinned = row.boolean(QStringLiteral("pinned"));
    model.priority = row.integer(QStringLiteral("priority"));
    model.openDialogCount = row.integer(QStringLiteral("open_dialog_count"));
    model.dialogCount = row.integer(QStringLiteral("dialog_count"));
    model.conflictGroupId = row.textOrNull(QStringLiteral("conflict_group_id"));
    model.conflictOriginConversationId = row.textOrNull(QStringLiteral("conflict_origin_conversation_id"));
    model.conflictSourceDeviceId = row.textOrNull(QStringLiteral("conflict_source_device_id"));
    model.conflictSourceDeviceName = row.textOrNull(QStringLiteral("conflict_source_device_name"));
    model.conflictCreatedAt = row.integerOrNull(QStringLiteral("conflict_created_at"));
    model.conflictReason = row.textOrNull(QStringLiteral("conflict_reason"));
}

ConversationSummary mapConversationSummaryRow(const SqlRow& selected)
{
    const SqlRow row = lastOfEachName(selected);
    ConversationSummary summary;
    readListFields(summary, row);
    summary.projectName = row.text(QStringLiteral("project_name"));
    summary.explicitTitle = row.textOrNull(QStringLiteral("raw_title"));
    return summary;
}

// --- Conflict-pack order ---------------------------------------------------

template<typename Model>
QString packId(const Model& row)
{
    return row.conflictGroupId.value_or(row.id);
}

template<typename Model>
qint64 effectiveLastActivityAt(const Model& row)
{
    return row.lastActivityAt > 0 ? row.lastActivityAt : row.updatedAt;
}

template<typename Model>
struct ConversationPack {
    QString key;
    std::vector<Model> members;
    bool anyPinned = false;
    qint64 maxPriority = 1;
    qint64 latestActivityAt = 0;
    qint64 latestUpdatedAt = 0;
};

template<typename Model>
bool isOriginalPackMember(const Model& row)
{
    return !row.conflictGroupId && !row.conflictOriginConversationId;
}

template<typename Model>
bool comparePackMembers(const Model& a, const Model& b)
{
    const bool aOriginal = isOriginalPackMember(a);
    if (aOriginal != isOriginalPackMember(b)) {
        return aOriginal;
    }
    const qint64 aConflictAt = a.conflictCreatedAt.value_or(a.createdAt);
    const qint64 bConflictAt = b.conflictCreatedAt.value_or(b.createdAt);
    if (aConflictAt != bConflictAt) {
        return aConflictAt < bConflictAt;
    }
    if (a.createdAt != b.createdAt) {
        return a.createdAt < b.createdAt;
    }
    return a.id < b.id;
}

template<typename Model>
bool compareRepositoryPacks(const ConversationPack<Model>& a, const ConversationPack<Model>& b)
{
    if (a.anyPinned != b.anyPinned) {
        return a.anyPinned;
    }
    if (a.maxPriority != b.maxPriority) {
        return a.maxPriority > b.maxPriority;
    }
    if (a.latestActivityAt != b.latestActivityAt) {
        return a.latestActivityAt > b.latestActivityAt;
    }
    if (a.latestUpdatedAt != b.latestUpdatedAt) {
        return a.latestUpdatedAt > b.latestUpdatedAt;
    }
    return a.key < b.key;
}

template<typename Model>
std::vector<Model> sortByConflictPacks(std::vector<Model> rows)
{
    std::vector<ConversationPack<Model>> packs;
    std::map<QString, size_t> indexByKey;
    for (Model& row : rows) {
        const QString key = packId(row);
        auto [found, inserted] = indexByKey.try_emplace(key, packs.size());
        if (inserted) {
            packs.push_back(ConversationPack<Model>{key, {}});
        }
        ConversationPack<Model>& pack = packs[found->second];
        pack.anyPinned = pack.anyPinned || row.pinned;
        pack.maxPriority = std::max(pack.maxPriority, row.priority);
        pack.latestActivityAt = std::max(pack.latestActivityAt, effectiveLastActivityAt(row));
        pack.latestUpdatedAt = std::max(pack.latestUpdatedAt, row.updatedAt);
        pack.members.push_back(std::move(row));
    }
    std::sort(packs.begin(), packs.end(), compareRepositoryPacks<Model>);
    std::vector<Model> result;
    result.reserve(rows.size());
    for (ConversationPack<Model>& pack : packs) {
        std::sort(pack.members.begin(), pack.members.end(), comparePackMembers<Model>);
        for (Model& member : pack.members) {
            result.push_back(std::move(member));
        }
    }
    return result;
}

// --- Selects ---------------------------------------------------------------

QString summarySelect(bool byId)
{
    QStringList lines = {
        QStringLiteral("SELECT c.*,"),
        QStringLiteral("c.title AS raw_title,"),
        QStringLiteral("p.name AS project_name,"),
        QStringLiteral("COALESCE(c.task_notes, '') AS task_notes,"),
        QStringLiteral("COALESCE(NULLIF(c.title, ''), 'Untitled task') AS derived_title,"),
        QStringLiteral("COALESCE(c.preview_text, '') AS preview_text,"),
        QStringLiteral("COALESCE(c.open_dialog_count, 0) AS open_dialog_count,"),
        QStringLiteral("COALESCE(c.dialog_count, 0) AS dialog_count,"),
        QStringLiteral("COALESCE(c.status, 'OPEN') AS conversation_status"),
        QStringLiteral("FROM conversations c"),
        QStringLiteral("JOIN projects p ON p.id = c.project_id"),
        QStringLiteral("WHERE c.archived_at IS NULL"),
    };
    lines << visibilityFilters();
    if (byId) {
        lines << QStringLiteral("AND c.id = ?");
    }
    return sqlLines(lines);
}

// A select list over the conversations the lists show.
QString visibleConversationsSelect(QStringList lines)
{
    lines << QStringLiteral("FROM conversations c") << QStringLiteral("WHERE c.archived_at IS NULL")
          << visibilityFilters();
    return sqlLines(lines);
}

const QString& listOrderSelect()
{
    static const QString sql = visibleConversationsSelect({
        QStringLiteral("SELECT"),
        QStringLiteral("c.id,"),
        QStringLiteral("c.project_id,"),
        QStringLiteral("COALESCE(NULLIF(c.title, ''), 'Untitled task') AS derived_title,"),
        QStringLiteral("COALESCE(c.status, 'OPEN') AS conversation_status,"),
        QStringLiteral("COALESCE(c.task_notes, '') AS task_notes,"),
        QStringLiteral("COALESCE(c.preview_text, '') AS preview_text,"),
        QStringLiteral("c.created_at,"),
        QStringLiteral("c.updated_at,"),
        QStringLiteral("c.last_activity_at,"),
        QStringLiteral("c.completed_at,"),
        QStringLiteral("c.pinned,"),
        QStringLiteral("c.priority,"),
        QStringLiteral("COALESCE(c.open_dialog_count, 0) AS open_dialog_count,"),
        QStringLiteral("COALESCE(c.dialog_count, 0) AS dialog_count,"),
        QStringLiteral("c.conflict_group_id,"),
        QStringLiteral("c.conflict_origin_conversation_id,"),
        QStringLiteral("c.conflict_source_device_id,"),
        QStringLiteral("c.conflict_source_device_name,"),
        QStringLiteral("c.conflict_created_at,"),
        QStringLiteral("c.conflict_reason"),
    });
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
    const QString key = row.conflictGroupId.value_or(row.id);
    const QString entityType = toName(SyncEntityType::conversation);
    const QString sql = sqlLines({
        QStringLiteral("SELECT c.*"),
        QStringLiteral("FROM conversations c"),
        QStringLiteral("WHERE c.archived_at IS NULL"),
        QStringLiteral("AND (c.id = ? OR c.conflict_group_id = ?)"),
        QStringLiteral("AND NOT EXISTS ("),
        QStringLiteral("SELECT 1"),
        QStringLiteral("FROM entity_sync_meta m"),
        QStringLiteral("WHERE m.entity_type = ?"),
        QStringLiteral("AND m.entity_id = c.id"),
        QStringLiteral("AND m.pending_delete = 1"),
        QStringLiteral(")"),
        QStringLiteral("AND NOT EXISTS ("),
        QStringLiteral("SELECT 1"),
        QStringLiteral("FROM pending_mutations pm"),
        QStringLiteral("WHERE pm.entity_type = ?"),
        QStringLiteral("AND pm.entity_id = c.id"),
        QStringLiteral("AND pm.operation = ?"),
        QStringLiteral(")"),
    });
    return connection.selectRows<Conversation>(
        sql, {key, key, entityType, entityType, toName(PendingMutationOperation::deleteEntity)});
}

}  // namespace

ConversationRepository::ConversationRepository(AppDatabase& db, IdGenerator& ids, const Clock& clock)
    : db_(db), ids_(ids), clock_(clock), outbox_(db, clock), meta_(db, clock), recorder_(ids, outbox_, meta_)
{
}

// --- Writes ----------------------------------------------------------------

QString ConversationRepository::createConversation(SqlConnection& connection, qint64 priority,
                                                   const QString& projectId,
                                                   const MutationDependency& projectDependency)
{
    const QString id = ids_.newId();
    const qint64 now = nowMs(clock_);
    const qint64 normalizedPriority = ConversationPriority::normalize(priority);

    ConversationsCompanion row = ConversationsCompanion::insert(id, projectId, now, now, now);
    row.title = std::optional<QString>();
    row.status = QStringLiteral("OPEN");
    row.derivedTitle = kUntitledConversation;
    row.previewText = QString();
    row.dialogCount = 0;
    row.openDialogCount = 0;
    row.priority = normalizedPriority;
    connection.insert(row);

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
    recorder_.recordMutation(connection, fields, id, SyncEntityType::conversation, PendingMutationOperation::create,
                             dependencyOptions(projectDependency));
    return id;
}

void ConversationRepository::renameConversation(SqlConnection& connection, const QString& conversationId,
                                                const QString& title)
{
    setTextColumn(connection, conversationId, title, TextColumn::title);
}

void ConversationRepository::setTaskNotes(SqlConnection& connection, const QString& conversationId,
                                          const QString& notes)
{
    setTextColumn(connection, conversationId, notes, TextColumn::taskNotes);
}

void ConversationRepository::setTextColumn(SqlConnection& connection, const QString& conversationId,
                                           const QString& text, TextColumn column)
{
    const std::optional<QString> value = trimmedOrNull(text);
    const std::optional<Conversation> row = getById(connection, conversationId);
    if (!row) {
        return;
    }
    const qint64 now = nowMs(clock_);
    ConversationsCompanion update;
    const bool isTitle = column == TextColumn::title;
    if (isTitle) {
        update.title = value;
    } else {
        update.taskNotes = value;
    }
    update.updatedAt = now;
    connection.update(update, QStringLiteral("id = ?"), {conversationId});

    const std::optional<QString>& old = isTitle ? row->title : row->taskNotes;
    if (old != value) {
        OrderedJson fields = OrderedJson::object();
        fields[isTitle ? "title" : "taskNotes"] = jsonText(value);
        fields["updatedAt"] = now;
        recordUpdate(connection, conversationId, fields);
    }
}

void ConversationRepository::setPriority(SqlConnection& connection, const QString& conversationId,
                                         qint64 priority)
{
    if (priority < ConversationPriority::minimum || priority > ConversationPriority::maximum) {
        return;
    }
    const std::optional<Conversation> row = getById(connection, conversationId);
    if (!row) {
        return;
    }
    const qint64 now = nowMs(clock_);
    ConversationsCompanion update;
    update.priority = priority;
    update.updatedAt = now;
    connection.update(update, QStringLiteral("id = ?"), {conversationId});
    if (row->priority != priority) {
        OrderedJson fields = OrderedJson::object();
        fields["priority"] = priority;
        fields["updatedAt"] = now;
        recordUpdate(connection, conversationId, fields);
    }
}

void ConversationRepository::moveToProject(SqlConnection& connection, const QString& conversationId,
                                           const QString& targetProjectId,
                                           const MutationDependency& projectDependency)
{
    const std::optional<Conversation> row = getById(connection, conversationId);
    if (!row || row->projectId == targetProjectId) {
        return;
    }
    const qint64 now = nowMs(clock_);
    ConversationsCompanion update;
    update.projectId = targetProjectId;
    update.updatedAt = now;
    connection.update(update, QStringLiteral("id = ?"), {conversationId});

    OrderedJson fields = OrderedJson::object();
    fields["projectId"] = targetProjectId == ProjectRepository::defaultProjectId()
                              ? OrderedJson(nullptr)
                              : OrderedJson(toJsonString(targetProjectId));
    fields["updatedAt"] = now;
    recordUpdate(connection, conversationId, fields, projectDependency);
}

void ConversationRepository::togglePinnedForConversation(SqlConnection& connection, const QString& conversationId)
{
    const std::optional<Conversation> row = getById(connection, conversationId);
    if (!row) {
        return;
    }
    const std::vector<Conversation> members = visibleConflictPackMembers(connection, *row);
    const bool pinned = !std::any_of(members.begin(), members.end(), [](const Conversation& m) { return m.pinned; });
    const qint64 now = nowMs(clock_);
    for (const Conversation& member : members) {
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
        recordUpdate(connection, member.id, fields);
    }
}

void ConversationRepository::touchConversation(SqlConnection& connection, const QString& conversationId,
                                               bool recordSyncMutation, qint64 activityAt)
{
    ConversationsCompanion update;
    update.updatedAt = activityAt;
    update.lastActivityAt = activityAt;
    const qint64 written = connection.update(update, QStringLiteral("id = ?"), {conversationId});
    // Without a row there is nothing for the server to learn; an outbox row
    // for it could only fail.
    if (recordSyncMutation && written > 0) {
        recordActivitySyncMutation(connection, conversationId, activityAt);
    }
}

QString ConversationRepository::recordActivitySyncMutation(SqlConnection& connection, const QString& conversationId,
                                                           qint64 activityAt)
{
    OrderedJson fields = OrderedJson::object();
    fields["updatedAt"] = activityAt;
    fields["lastActivityAt"] = activityAt;
    return recordUpdate(connection, conversationId, fields);
}

QString ConversationRepository::recordUpdate(SqlConnection& connection, const QString& conversationId,
                                             const OrderedJson& changedFields, const MutationDependency& dependency)
{
    return recorder_.recordMutation(connection, changedFields, conversationId, SyncEntityType::conversation,
                                    PendingMutationOperation::update, dependencyOptions(dependency));
}

// --- Reads -----------------------------------------------------------------

std::optional<Conversation> ConversationRepository::getById(SqlConnection& connection, const QString& conversationId)
{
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
    if (projectId) {
        lines << QStringLiteral("AND c.project_id = ?");
        args.emplace_back(*projectId);
    }
    lines << QStringLiteral("ORDER BY c.last_activity_at DESC, c.updated_at DESC") << QStringLiteral("LIMIT 1");
    return connection.selectFirstRow<Conversation>(sqlLines(lines), args);
}

QStringList ConversationRepository::listConversationIdsForProject(SqlConnection& connection, const QString& projectId)
{
    QStringList ids;
    for (const SqlRow& row :
         connection.select(QStringLiteral("SELECT id FROM conversations WHERE project_id = ? "
                                          "ORDER BY last_activity_at DESC, updated_at DESC"),
                           {projectId})) {
        if (std::optional<QString> id = row.textOrNull(QStringLiteral("id"))) {
            ids << *id;
        }
    }
    return ids;
}

std::vector<ConversationSummary> ConversationRepository::conversationSummaries(
    SqlConnection& connection, const std::optional<QString>& conversationId)
{
    SqlArgs args;
    if (conversationId) {
        args.emplace_back(*conversationId);
    }
    std::vector<ConversationSummary> summaries;
    for (const SqlRow& row : connection.select(summarySelect(conversationId.has_value()), args)) {
        summaries.push_back(mapConversationSummaryRow(row));
    }
    return summaries;
}

std::vector<ConversationListOrderRecord> ConversationRepository::conversationListOrder(SqlConnection& connection)
{
    std::vector<ConversationListOrderRecord> records;
    for (const SqlRow& row : connection.select(listOrderSelect())) {
        ConversationListOrderRecord record;
        readListFields(record, row);
        records.push_back(std::move(record));
    }
    return records;
}

std::vector<ConversationSidebarScopeCard> ConversationRepository::conversationSidebarScopeCards(
    SqlConnection& connection)
{
    std::vector<ConversationSidebarScopeCard> cards;
    for (const SqlRow& row : connection.select(scopeCardSelect())) {
        cards.push_back({row.text(QStringLiteral("id")), row.text(QStringLiteral("project_id")),
                         row.text(QStringLiteral("derived_title")), row.text(QStringLiteral("preview_text"))});
    }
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

QCoro::Task<QString> ConversationRepository::createConversation(qint64 priority, const QString& projectId,
                                                                const MutationDependency& projectDependency)
{
    return db_.transaction([this, priority, projectId, projectDependency](SqlConnection& connection) {
        return createConversation(connection, priority, projectId, projectDependency);
    });
}

QCoro::Task<std::optional<Conversation>> ConversationRepository::getById(const QString& conversationId)
{
    return db_.execute(
        [conversationId](SqlConnection& connection) { return getById(connection, conversationId); });
}

std::unique_ptr<WatchedQuery<std::optional<Conversation>>> ConversationRepository::watchById(
    const QString& conversationId)
{
    return db_.watch<std::optional<Conversation>>(
        {kConversations}, [conversationId](SqlConnection& connection) { return getById(connection, conversationId); });
}

QCoro::Task<std::optional<Conversation>>
ConversationRepository::latestConversation(const std::optional<QString>& projectId)
{
    return db_.execute(
        [projectId](SqlConnection& connection) { return latestConversation(connection, projectId); });
}

QCoro::Task<QStringList> ConversationRepository::listConversationIdsForProject(const QString& projectId)
{
    return db_.execute(
        [projectId](SqlConnection& connection) { return listConversationIdsForProject(connection, projectId); });
}

QCoro::Task<> ConversationRepository::renameConversation(const QString& conversationId, const QString& title)
{
    return db_.transaction([this, conversationId, title](SqlConnection& connection) {
        renameConversation(connection, conversationId, title);
    });
}

QCoro::Task<> ConversationRepository::setTaskNotes(const QString& conversationId, const QString& notes)
{
    return db_.transaction(
        [this, conversationId, notes](SqlConnection& connection) { setTaskNotes(connection, conversationId, notes); });
}

QCoro::Task<> ConversationRepository::setPriority(const QString& conversationId, qint64 priority)
{
    return db_.transaction([this, conversationId, priority](SqlConnection& connection) {
        setPriority(connection, conversationId, priority);
    });
}

QCoro::Task<> ConversationRepository::moveToProject(const QString& conversationId, const QString& targetProjectId,
                                                    const MutationDependency& projectDependency)
{
    return db_.transaction(
        [this, conversationId, targetProjectId, projectDependency](SqlConnection& connection) {
            moveToProject(connection, conversationId, targetProjectId, projectDependency);
        });
}

QCoro::Task<> ConversationRepository::togglePinnedForConversation(const QString& conversationId)
{
    return db_.transaction(
        [this, conversationId](SqlConnection& connection) { togglePinnedForConversation(connection, conversationId); });
}

QCoro::Task<> ConversationRepository::touchConversation(const QString& conversationId, bool recordSyncMutation,
                                                        qint64 activityAt)
{
    return db_.transaction([this, conversationId, recordSyncMutation, activityAt](SqlConnection& connection) {
        touchConversation(connection, conversationId, recordSyncMutation, activityAt);
    });
}

QCoro::Task<QString> ConversationRepository::recordActivitySyncMutation(const QString& conversationId,
                                                                        qint64 activityAt)
{
    return db_.transaction([this, conversationId, activityAt](SqlConnection& connection) {
        return recordActivitySyncMutation(connection, conversationId, activityAt);
    });
}

// --- Watched streams -------------------------------------------------------

std::unique_ptr<WatchedQuery<std::vector<ConversationSummary>>> ConversationRepository::watchConversationSummaries()
{
    return db_.watch<std::vector<ConversationSummary>>(
        {kConversations, kProjects, kEntitySyncMeta},
        [](SqlConnection& connection) {
            return sortConversationSummaries(conversationSummaries(connection, std::nullopt));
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
            if (rows.empty()) {
                return std::nullopt;
            }
            return std::move(rows.front());
        },
        true);
}

std::unique_ptr<WatchedQuery<std::vector<ConversationListOrderRecord>>>
ConversationRepository::watchConversationListOrder()
{
    return db_.watch<std::vector<ConversationListOrderRecord>>(
        {kConversations, kEntitySyncMeta},
        [](SqlConnection& connection) { return sortConversationListRecords(conversationListOrder(connection)); },
        true);
}

std::unique_ptr<WatchedQuery<std::vector<ConversationSidebarScopeCard>>>
ConversationRepository::watchConversationSidebarScopeCards()
{
    return db_.watch<std::vector<ConversationSidebarScopeCard>>(
        {kConversations, kEntitySyncMeta}, &ConversationRepository::conversationSidebarScopeCards, true);
}

}  // namespace corvane
