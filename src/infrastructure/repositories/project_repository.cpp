/*
 * Reads, creates and marks projects in two layers. The static functions taking a SqlConnection do
 * the SQL work within whatever job or transaction the caller has open; the overloads without a
 * connection run them as a database job and hand back a coroutine task or a watched query.
 * Creation and marking for deletion also record a sync mutation on the same connection. An unknown
 * project id resolves to the default project, which deletion and the count leave out.
 */
#include "infrastructure/repositories/project_repository.h"

#include "core/utils/text_normalizer.h"
#include "infrastructure/database/sql_text.h"
#include "infrastructure/repositories/sync/local_sync_mutation_recorder.h"

namespace corvane {

namespace {

// Built once on first use and kept until the program ends, so callers may hold the reference.
// Descending order on the flag puts the default project (1) ahead of the others (0), which follow
// by name.
const QString& activeProjectsQuery()
{
    static const QString sql =
        (SqlLines{QStringLiteral("SELECT p.*"), QStringLiteral("FROM projects p"),
                  QStringLiteral("WHERE p.archived_at IS NULL")}
         << pendingDeleteExclusion(QStringLiteral("pm"), QStringLiteral("project"), QStringLiteral("p.id"))
         << QStringLiteral("ORDER BY p.is_default_no_project DESC, p.name ASC"))
            .text();
    return sql;
}

}  // namespace

// The write context holds pointers to the id generator and the clock, so both must outlive the
// repository and the write jobs that carry a copy of the context.
ProjectRepository::ProjectRepository(AppDatabase& db, IdGenerator& ids, const Clock& clock)
    : db_(db), context_{&ids, &clock}
{
}

std::vector<Project> ProjectRepository::listProjects(SqlConnection& connection)
{
    return connection.selectRows<Project>(activeProjectsQuery());
}

// Filters on the id alone: an archived project, or one marked for deletion, is still returned as
// long as its row exists.
std::optional<Project> ProjectRepository::getById(SqlConnection& connection, const QString& projectId)
{
    return connection.selectFirstRow<Project>(QStringLiteral("SELECT * FROM projects WHERE id = ?"), {projectId});
}

Project ProjectRepository::getDefaultProject(SqlConnection& connection)
{
    std::vector<Project> rows = connection.selectRows<Project>(
        QStringLiteral("SELECT * FROM projects WHERE is_default_no_project = 1 LIMIT 1"));
    if (rows.empty()) {
        throw SqlError("Expected one default project row, found none");
    }
    return std::move(rows.front());
}

QString ProjectRepository::projectIdOrDefault(SqlConnection& connection, const std::optional<QString>& projectId)
{
    if (!projectId) {
        return defaultProjectId();
    }
    // An id whose row is gone becomes the default project. An archived project keeps its own id,
    // since getById does not filter on that.
    const std::optional<Project> row = getById(connection, *projectId);
    return row ? row->id : defaultProjectId();
}

QString ProjectRepository::createProject(SqlConnection& connection, const WriteContext& context, const QString& name)
{
    const QString key = TextNormalizer::normalizeTagName(name);
    const QString storedName = TextNormalizer::normalizeComparableText(name);
    const QString id = context.newId();
    // One clock reading serves the row and the mutation, so the created and updated times start
    // out equal and agree in both.
    const qint64 now = context.now();
    connection.insert(ProjectsCompanion::insert(id, storedName, key, now, now));

    OrderedJson fields = OrderedJson::object();
    fields["name"] = toJsonString(storedName);
    // Other devices need the timestamps to store the project; a server merges
    // only what it is sent.
    fields["createdAt"] = now;
    fields["updatedAt"] = now;
    // Recorded on the connection that did the insert: within one transaction the row and its
    // mutation are committed or rolled back together.
    LocalSyncMutationRecorder::recordMutation(connection, context,
                                              {.entityType = SyncEntityType::project,
                                               .entityId = id,
                                               .operation = PendingMutationOperation::create,
                                               .changedFields = std::move(fields)});
    return id;
}

void ProjectRepository::markProjectPendingDeleteInCurrentTransaction(SqlConnection& connection,
                                                                     const WriteContext& context,
                                                                     const QString& projectId, qint64 deletedAt)
{
    // An unknown id and the default project both yield no row here, and the call then returns
    // silently without recording anything.
    const bool deletable =
        connection
            .selectFirst(QStringLiteral("SELECT id FROM projects WHERE id = ? AND is_default_no_project = 0"),
                         {projectId})
            .has_value();
    if (!deletable) {
        return;
    }
    OrderedJson fields = OrderedJson::object();
    fields["deletedAt"] = deletedAt;
    // A project is marked instead of purged only when something in it is known
    // to the server: a create never sent goes with the deletion, so the server
    // removes those items too.
    LocalSyncMutationRecorder::recordMutation(connection, context,
                                              {.entityType = SyncEntityType::project,
                                               .entityId = projectId,
                                               .operation = PendingMutationOperation::deleteEntity,
                                               .changedFields = std::move(fields),
                                               .pendingDelete = true,
                                               .keepUnsentCreate = true});
}

qint64 ProjectRepository::countActiveProjects(SqlConnection& connection)
{
    // A COUNT without GROUP BY gives one row even for an empty table, so the result is
    // dereferenced without a check.
    return connection
        .selectFirst(QStringLiteral("SELECT COUNT(id) AS n FROM projects\n"
                                    "WHERE archived_at IS NULL AND is_default_no_project = 0"))
        ->integer(QStringLiteral("n"));
}

QCoro::Task<std::vector<Project>> ProjectRepository::listProjects()
{
    return db_.execute([](SqlConnection& connection) { return listProjects(connection); });
}

std::unique_ptr<WatchedQuery<std::vector<Project>>> ProjectRepository::watchProjects()
{
    // Sync metadata is named as a source too, so the list is refreshed when that table changes and
    // not just on writes to projects.
    return db_.watch<std::vector<Project>>({QStringLiteral("projects"), QStringLiteral("entity_sync_meta")},
                                           [](SqlConnection& connection) { return listProjects(connection); }, false);
}

QCoro::Task<std::optional<Project>> ProjectRepository::getById(QString projectId)
{
    return db_.execute(
        [projectId = std::move(projectId)](SqlConnection& connection) { return getById(connection, projectId); });
}

QCoro::Task<Project> ProjectRepository::getDefaultProject()
{
    return db_.execute([](SqlConnection& connection) { return getDefaultProject(connection); });
}

QCoro::Task<QString> ProjectRepository::projectIdOrDefault(std::optional<QString> projectId)
{
    return db_.execute([projectId = std::move(projectId)](SqlConnection& connection) {
        return projectIdOrDefault(connection, projectId);
    });
}

QCoro::Task<QString> ProjectRepository::createProject(QString name)
{
    // A transaction rather than a plain job, because creation writes both the row and its
    // mutation. The context is copied in, so the job does not reach back into the repository.
    return db_.transaction([context = context_, name = std::move(name)](SqlConnection& connection) {
        return createProject(connection, context, name);
    });
}

void ProjectRepository::deleteUnlessDefault(SqlConnection& connection, const QString& projectId)
{
    connection.execute(QStringLiteral("DELETE FROM projects WHERE id = ? AND is_default_no_project = 0"), {projectId},
                       {QStringLiteral("projects")}, true);
}

void ProjectRepository::insertDefaultProject(SqlConnection& connection, qint64 now)
{
    const QString name = QStringLiteral("[No project]");
    ProjectsCompanion project =
        ProjectsCompanion::insert(defaultProjectId(), name, TextNormalizer::normalizeTagName(name), now, now);
    // Without the flag getDefaultProject would not find this row and would throw. The upsert below
    // lets the call be repeated while the row already exists.
    project.isDefaultNoProject = true;
    connection.insertOnConflictUpdate(project);
}

}  // namespace corvane
