// Choosing and confirming a project to delete: a selection dialog (or, with
// no custom projects, a dialog that says so), then a confirmation naming
// the project. Returns the project only when the confirmation said Delete;
// deleting it is the caller's.
#pragma once

#include "infrastructure/database/app_database_tables.h"
#include "presentation/widgets/workspace_dialog_host.h"

#include <vector>

namespace corvane {

class ProjectDeletionSelectionRequest : public corvane::WorkspaceDialogRequest {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by showProjectDeletionFlow")
    Q_PROPERTY(QVariantList projects READ projects CONSTANT)
    Q_PROPERTY(QString selectedProjectId READ selectedProjectId NOTIFY selectedProjectIdChanged)

public:
    static inline const QString kDialogKey = QStringLiteral("deleteProjectSelectionDialog");

    // The projects in the caller's order; never empty. The first is selected.
    explicit ProjectDeletionSelectionRequest(const std::vector<Project>& projects);

    QVariantList projects() const { return projects_; }
    QString selectedProjectId() const { return selectedId_; }
    Q_INVOKABLE void select(const QString& projectId);
    // Cancel closes with nothing, Continue with the selected project's id.
    void pressButton(int index) override;

signals:
    void selectedProjectIdChanged();

private:
    QVariantList projects_;
    QString selectedId_;
};

namespace project_deletion_texts {
inline const QString kTitle = QStringLiteral("Delete project");
inline const QString kNoProjects = QStringLiteral("No custom projects are available to delete.");
inline const QString kChoose = QStringLiteral("Choose a project to delete. Its tasks will be deleted.");
// Delete "name"?, an empty line, then what goes with it.
QString confirmation(const QString& projectName);
}  // namespace project_deletion_texts

QCoro::Task<std::optional<Project>> showProjectDeletionFlow(WorkspaceDialogHost* host, std::vector<Project> projects);

}  // namespace corvane
