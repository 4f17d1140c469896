#include "presentation/widgets/project_deletion_flow.h"

#include <QtCore/QVariantMap>

#include <utility>

namespace corvane {

QString project_deletion_texts::confirmation(const QString& projectName)
{
    return QStringLiteral("Delete \"") + projectName + QStringLiteral("\"?\n\nIts tasks will be deleted.");
}

ProjectDeletionSelectionRequest::ProjectDeletionSelectionRequest(const std::vector<Project>& projects)
    : WorkspaceDialogRequest(ProjectDeletionSelection, kDialogKey, project_deletion_texts::kTitle,
                             project_deletion_texts::kChoose,
                             {WorkspaceDialogButton{.label = QStringLiteral("Cancel"),
                                                    .style = WorkspaceDialogButton::kText,
                                                    .key = kDialogKey + QStringLiteral("Cancel")},
                              WorkspaceDialogButton{.label = QStringLiteral("Continue"),
                                                    .style = WorkspaceDialogButton::kFilled,
                                                    .key = QStringLiteral("deleteProjectSelectionContinueButton")}})
{
    for (const Project& project : projects) {
        projects_.append(QVariantMap{{QStringLiteral("projectId"), project.id}, {QStringLiteral("name"), project.name}});
    }
    if (!projects.empty()) {
        selectedId_ = projects.front().id;
    }
}

void ProjectDeletionSelectionRequest::select(const QString& projectId)
{
    if (projectId == selectedId_) {
        return;
    }
    for (const QVariant& project : std::as_const(projects_)) {
        if (project.toMap().value(QStringLiteral("projectId")).toString() == projectId) {
            selectedId_ = projectId;
            emit selectedProjectIdChanged();
            return;
        }
    }
}

void ProjectDeletionSelectionRequest::pressButton(int index)
{
    if (index == 0) {
        finish(std::nullopt);
    } else if (index == 1 && !selectedId_.isEmpty()) {
        finish(selectedId_);
    }
}

QCoro::Task<std::optional<Project>> showProjectDeletionFlow(WorkspaceDialogHost* host, std::vector<Project> projects)
{
    if (projects.empty()) {
        auto empty = std::make_unique<WorkspaceDialogRequest>(
            WorkspaceDialogRequest::Question, QStringLiteral("deleteProjectEmptyDialog"),
            project_deletion_texts::kTitle, project_deletion_texts::kNoProjects,
            QList<WorkspaceDialogButton>{WorkspaceDialogButton{.label = QStringLiteral("Close"),
                                                               .style = WorkspaceDialogButton::kText,
                                                               .key = QStringLiteral("deleteProjectEmptyDialogClose")}});
        co_await WorkspaceDialogHost::open(host, std::move(empty));
        co_return std::nullopt;
    }
    const std::optional<QVariant> chosen =
        co_await WorkspaceDialogHost::open(host, std::make_unique<ProjectDeletionSelectionRequest>(projects));
    if (!chosen || !host || host->isDisposed()) {
        co_return std::nullopt;
    }
    std::optional<Project> project;
    for (const Project& candidate : projects) {
        if (candidate.id == chosen->toString()) {
            project = candidate;
        }
    }
    if (!project) {
        co_return std::nullopt;
    }
    auto confirmation = std::make_unique<WorkspaceDialogRequest>(
        WorkspaceDialogRequest::Question, QStringLiteral("deleteProjectConfirmationDialog"),
        project_deletion_texts::kTitle, project_deletion_texts::confirmation(project->name),
        QList<WorkspaceDialogButton>{
            WorkspaceDialogButton{.label = QStringLiteral("Cancel"), .style = WorkspaceDialogButton::kText,
                                  .key = QStringLiteral("deleteProjectConfirmationCancel"), .value = false},
            WorkspaceDialogButton{.label = QStringLiteral("Delete"), .style = WorkspaceDialogButton::kFilled,
                                  .destructive = true, .key = QStringLiteral("deleteProjectConfirmationButton"),
                                  .value = true}});
    const std::optional<QVariant> confirmed = co_await WorkspaceDialogHost::open(host, std::move(confirmation));
    if (!confirmed || !confirmed->toBool()) {
        co_return std::nullopt;
    }
    co_return project;
}

}  // namespace corvane
