// Data access for projects: the visible project lists (the default project
// first), reads, creation and marking for deletion, both recorded for sync
// in the transaction of the row write.
#pragma once

#include "core/utils/clock.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/database/app_database_tables.h"
#include "infrastructure/database/write_context.h"

#include <QtCore/QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace corvane {

class ProjectRepository {
public:
    // The seeded project that stands for "no project".
    static QString defaultProjectId() { return QStringLiteral("project_no_project"); }

    ProjectRepository(AppDatabase& db, IdGenerator& ids, const Clock& clock = Clock::system());

    QCoro::Task<std::vector<Project>> listProjects();
    std::unique_ptr<WatchedQuery<std::vector<Project>>> watchProjects();
    QCoro::Task<std::optional<Project>> getById(QString projectId);
    QCoro::Task<Project> getDefaultProject();
    QCoro::Task<QString> projectIdOrDefault(std::optional<QString> projectId);
    QCoro::Task<QString> createProject(QString name);

    // Inside the caller's job or transaction.
    static std::vector<Project> listProjects(SqlConnection& connection);
    static std::optional<Project> getById(SqlConnection& connection, const QString& projectId);
    static Project getDefaultProject(SqlConnection& connection);
    static QString projectIdOrDefault(SqlConnection& connection, const std::optional<QString>& projectId);
    static QString createProject(SqlConnection& connection, const WriteContext& context, const QString& name);
    // The default project is never deleted.
    static void deleteUnlessDefault(SqlConnection& connection, const QString& projectId);
    // Puts the default project back (after the content was wiped).
    static void insertDefaultProject(SqlConnection& connection, qint64 now);
    static void markProjectPendingDeleteInCurrentTransaction(SqlConnection& connection, const WriteContext& context,
                                                             const QString& projectId, qint64 deletedAt);
    // Projects not archived, the default one left out; pending deletes count.
    static qint64 countActiveProjects(SqlConnection& connection);

    const WriteContext& context() const { return context_; }

private:
    AppDatabase& db_;
    WriteContext context_;
};

}  // namespace corvane
