#include "infrastructure/repositories/project_repository.h"

#include "core/utils/id_generator.h"
#include "core/utils/text_normalizer.h"
#include "core/utils/time_utils.h"

namespace corvane {

namespace {

const QString& activeProjectsQuery()
{
    static const QString sql = QStringLiteral(
        "SELECT p.*\n"
        "FROM projects p\n"
        "WHERE p.archived_at IS NULL\n"
        "AND NOT EXISTS (\n"
        "  SELECT 1\n"
        "  FROM entity_sync_meta pm\n"
        "  WHERE pm.entity_type = 'project'\n"
        "    AND pm.entity_id = p.id\n"
        "    AND pm.pending_delete = 1\n"
        ")\n"
        "ORDER BY p.is_default_no_project DESC, p.name ASC\n");
    return sql;
}

}  // namespace

ProjectRepository::ProjectRepository(AppDatabase& db, IdGenerator& ids, const Clock& clock)
    : db_(db), ids_(ids), clock_(clock), outbox_(db, clock), meta_(db, clock), recorder_(ids, outbox_, meta_)
{
}

std::vector<Project> ProjectRepository::listProjects(SqlConnection& connection)
{
    return connection.selectRows<Project>(activeProjectsQuery());
}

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
    const std::optional<Project> row = getById(connection, *projectId);
    return row ? row->id : defaultProjectId();
}

QString ProjectRepository::createProject(SqlConnection& connection, const QString& name)
{
    const QString key = TextNormalizer::normalizeTagName(name);
    const QString storedName = TextNormalizer::normalizeComparableText(name);
    const QString id = ids_.newId();
    const qint64 now = nowMs(clock_);
    connection.insert(ProjectsCompanion::insert(id, storedName, key, now, now));

    OrderedJson fields = OrderedJson::object();
    fields["name"] = toJsonString(storedName);
    recorder_.recordMutation(connection, fields, id, SyncEntityType::project, PendingMutationOperation::create);
    return id;
}

void ProjectRepository::markProjectPendingDeleteInCurrentTransaction(SqlConnection& connection,
                                                                     const QString& projectId, qint64 deletedAt)
{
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
    RecordMutationOptions options;
    options.pendingDelete = true;
    recorder_.recordMutation(connection, fields, projectId, SyncEntityType::project,
                             PendingMutationOperation::deleteEntity, options);
}

QCoro::Task<std::vector<Project>> ProjectRepository::listProjects()
{
    return db_.execute([](SqlConnection& connection) { return listProjects(connection); });
}

std::unique_ptr<WatchedQuery<std::vector<Project>>> ProjectRepository::watchProjects()
{
    return db_.watch<std::vector<Project>>({QStringLiteral("projects"), QStringLiteral("entity_sync_meta")},
                                           [](SqlConnection& connection) { return listProjects(connection); }, false);
}

QCoro::Task<std::optional<Project>> ProjectRepository::getById(const QString& projectId)
{
    return db_.execute([projectId](SqlConnection& connection) { return getById(connection, projectId); });
}

QCoro::Task<Project> ProjectRepository::getDefaultProject()
{
    return db_.execute([](SqlConnection& connection) { return getDefaultProject(connection); });
}

QCoro::Task<QString> ProjectRepository::projectIdOrDefault(const std::optional<QString>& projectId)
{
    return db_.execute(
        [projectId](SqlConnection& connection) { return projectIdOrDefault(connection, projectId); });
}

QCoro::Task<QString> ProjectRepository::createProject(const QString& name)
{
    return db_.transaction(
        [this, name](SqlConnection& connection) { return createProject(connection, name); });
}

}  // namespace corvane
