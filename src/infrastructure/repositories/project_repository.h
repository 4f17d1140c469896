// Data access for projects: the visible project lists (the default project
// first), reads, creation and marking for deletion, both recorded for sync
// in the transaction of the row write.
#pragma once

#include "core/utils/clock.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/database/app_database_tables.h"
#include "infrastructure/repositories/entity_sync_meta_repository.h"
#include "infrastructure/repositories/local_sync_mutation_recorder.h"
#include "infrastructure/repositories/pending_mutation_repository.h"

#include <QtCore/QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace corvane {

class IdGenerator;

class ProjectRepository {
public:
    // The seeded project that stands for "no project".
    static QString defaultProjectId() { return QStringLiteral("project_no_project"); }

    ProjectRepository(AppDatabase& db, IdGenerator& ids, const Clock& clock = Clock::system());
    // The recorder refers to the member repositories.
    ProjectRepository(const ProjectRepository&) = delete;
    ProjectRepository& operator=(const ProjectRepository&) = delete;

    QCoro::Task<std::vector<Project>> listProjects();
    std::unique_ptr<WatchedQuery<std::vector<Project>>> watchProjects();
    QCoro::Task<std::optional<Project>> getById(const QString& projectId);
    QCoro::Task<Project> getDefaultProject();
    QCoro::Task<QString> projectIdOrDefault(const std::optional<QString>& projectId);
    QCoro::Task<QString> createProject(const QString& name);

    // Inside the caller's job or transaction.
    static std::vector<Project> listProjects(SqlConnection& connection);
    static std::optional<Project> getById(SqlConnection& connection, const QString& projectId);
    static Project getDefaultProject(SqlConnection& connection);
    static QString projectIdOrDefault(SqlConnection& connection, const std::optional<QString>& projectId);
    QString createProject(SqlConnection& connection, const QString& name);
    void markProjectPendingDeleteInCurrentTransaction(SqlConnection& connection, const QString& projectId,
                                                      qint64 deletedAt);

private:
    AppDatabase& db_;
    IdGenerator& ids_;
    const Clock& clock_;
    PendingMutationRepository outbox_;
    EntitySyncMetaRepository meta_;
    LocalSyncMutationRecorder recorder_;
};

}  // namespace corvane
