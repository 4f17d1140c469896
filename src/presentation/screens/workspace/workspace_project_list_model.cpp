/*
 * Mirrors the repository's watched project query into a keyed list model for QML. Each change of
 * the watch is applied to rows_ by project id, so the model's rows, the count and the lookup by id
 * read the same copy rather than the watch itself. The loaded flag turns true with the first
 * result, even an empty one, and stays true.
 */
#include "presentation/screens/workspace/workspace_project_list_model.h"

#include "infrastructure/repositories/project_repository.h"

namespace corvane {

WorkspaceProjectListModel::WorkspaceProjectListModel(ProjectRepository& repository, QObject* parent)
    : KeyedListModel(parent), watch_(repository.watchProjects())
{
    connect(watch_.get(), &WatchedQueryBase::changed, this, [this] {
        // The watch runs again after any write to its tables, a task's
        // sync bookkeeping among them: an equal list changes nothing, so the
        // sidebar and the board are not composed again for it.
        if (loaded_ && rows_ == watch_->value()) {
            return;
        }
        // The old size is taken first because applyKeyedRows updates rows_ in place. Renaming one
        // of 3 projects leaves 3 rows, so projectsChanged is sent but countChanged is not.
        const int before = int(rows_.size());
        applyKeyedRows(*this, rows_, watch_->value(), [](const Project& p) { return p.id; });
        if (before != int(rows_.size())) {
            emit countChanged();
        }
        emit projectsChanged();
        if (!loaded_) {
            loaded_ = true;
            emit loadedChanged();
        }
    });
}

WorkspaceProjectListModel::~WorkspaceProjectListModel() = default;

int WorkspaceProjectListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant WorkspaceProjectListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size())) {
        return {};
    }
    // The row is read by reference from rows_; a role outside the three below yields an empty
    // value, as an invalid index does.
    const Project& row = rows_[size_t(index.row())];
    switch (role) {
    case IdRole:
        return row.id;
    case NameRole:
        return row.name;
    case IsDefaultRole:
        return row.isDefaultNoProject;
    default:
        return {};
    }
}

QHash<int, QByteArray> WorkspaceProjectListModel::roleNames() const
{
    return {{IdRole, "projectId"}, {NameRole, "name"}, {IsDefaultRole, "isDefault"}};
}

std::optional<Project> WorkspaceProjectListModel::projectById(const QString& id) const
{
    for (const Project& project : rows_) {
        if (project.id == id) {
            return project;
        }
    }
    return std::nullopt;
}

}  // namespace corvane
