// Every project of the library, as the sidebar's and the board's project
// pickers offer them.
#pragma once

#include "infrastructure/database/app_database_tables.h"
#include "infrastructure/database/app_database.h"
#include "presentation/widgets/keyed_rows.h"

#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

namespace corvane {

class ProjectRepository;

class WorkspaceProjectListModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the workspace screen")
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    // The roles start one past Qt::UserRole, clear of the range Qt keeps for its own roles.
    enum Role { IdRole = Qt::UserRole + 1, NameRole, IsDefaultRole };

    explicit WorkspaceProjectListModel(ProjectRepository& repository, QObject* parent = nullptr);
    ~WorkspaceProjectListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool loaded() const { return loaded_; }
    // This is the live list, which the next change of the watch rewrites, so a pointer to a row
    // must not be kept across events.
    const std::vector<Project>& rows() const { return rows_; }
    // Returns a copy, or nothing when no row has the id, which is also the answer for every id
    // before the first load.
    std::optional<Project> projectById(const QString& id) const;

signals:
    void loadedChanged();
    void countChanged();
    void projectsChanged();

private:
    std::unique_ptr<WatchedQuery<std::vector<Project>>> watch_;
    std::vector<Project> rows_;
    // Tells an empty library from one not read yet, as rows_ is empty in both cases.
    bool loaded_ = false;
};

}  // namespace corvane
