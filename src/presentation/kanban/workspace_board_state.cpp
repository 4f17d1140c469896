#include "presentation/kanban/workspace_board_state.h"

#include "application/services/conversation_editor_service.h"
#include "core/utils/detached_task.h"
#include "infrastructure/repositories/conversation_repository.h"
#include "infrastructure/repositories/project_repository.h"
#include "presentation/screens/workspace/workspace_navigation_state.h"
#include "presentation/screens/workspace/workspace_place_controller.h"
#include "presentation/screens/workspace/workspace_project_list_model.h"

#include <QtCore/QVariantMap>

namespace corvane {

WorkspaceBoardState::WorkspaceBoardState(Collaborators collaborators, QObject* parent)
    : QObject(parent), c_(std::move(collaborators))
{
    connect(c_.controller, &WorkspacePlaceController::attachedChanged, this, &WorkspaceBoardState::followAttachment);
    connect(c_.projects, &WorkspaceProjectListModel::projectsChanged, this, &WorkspaceBoardState::refresh);
    connect(c_.navigation, &WorkspaceNavigationState::selectionChanged, this, &WorkspaceBoardState::refresh);
}

WorkspaceBoardState::~WorkspaceBoardState()
{
    dispose();
}

void WorkspaceBoardState::dispose()
{
    if (!guard_.alive()) {
        return;
    }
    guard_.end();
    c_.controller->disconnect(this);
    c_.projects->disconnect(this);
    c_.navigation->disconnect(this);
    summaries_.reset();
}

void WorkspaceBoardState::close()
{
    c_.navigation->closeKanbanBoard();
}

void WorkspaceBoardState::openConversation(const QString& conversationId, bool wide)
{
    runDetached(c_.navigation->openConversationFromKanbanTask(conversationId, wide),
                QStringLiteral("open task from board"));
}

void WorkspaceBoardState::setProjectFilterSelection(const QString& projectId)
{
    std::optional<QString> target = projectId.isEmpty() ? std::nullopt : std::optional<QString>(projectId);
    const bool changes = target != c_.editor->projectFilterId();
    runDetached(c_.navigation->switchProject(std::move(target), changes), QStringLiteral("switch project from board"));
}

std::optional<QString> WorkspaceBoardState::selectedProjectId() const
{
    return resolveKanbanSelectedProjectId(c_.projects->rows(), c_.editor->projectFilterId());
}

bool WorkspaceBoardState::loading() const
{
    return !c_.projects->loaded() || !summaries_ || !summaries_->hasValue();
}

const std::vector<ConversationSummary>& WorkspaceBoardState::summaries() const
{
    static const std::vector<ConversationSummary> none;
    return summaries_ && summaries_->hasValue() ? summaries_->value() : none;
}

void WorkspaceBoardState::followAttachment()
{
    if (!guard_.alive()) {
        return;
    }
    if (!c_.controller->attached()) {
        summaries_.reset();
    } else if (!summaries_) {
        summaries_ = c_.conversations->watchConversationSummaries();
        connect(summaries_.get(), &WatchedQueryBase::changed, this, &WorkspaceBoardState::refresh);
    }
    refresh();
}

QVariantList WorkspaceBoardState::projectOptions() const
{
    const auto& all = summaries();
    const auto counts = buildKanbanProjectConversationCounts(all);
    int active = 0;
    for (const ConversationSummary& summary : all) {
        active += isKanbanActiveProjectStatus(summary.status) ? 1 : 0;
    }
    QVariantList list;
    for (const KanbanProjectOption& option :
         buildKanbanProjectOptions(c_.projects->rows(), counts, active, int(all.size()))) {
        list.append(QVariantMap{{QStringLiteral("projectId"), option.projectId.value_or(QString())},
                                {QStringLiteral("label"), option.label},
                                {QStringLiteral("total"), option.total},
                                {QStringLiteral("active"), option.active},
                                {QStringLiteral("text"), QStringLiteral("%1  \u00B7  %2 tasks, %3 active")
                                                             .arg(option.label)
                                                             .arg(option.total)
                                                             .arg(option.active)}});
    }
    return list;
}

int WorkspaceBoardState::projectOptionIndex() const
{
    const auto selected = selectedProjectId();
    if (!selected) {
        return 0;
    }
    const auto& projects = c_.projects->rows();
    for (size_t i = 0; i < projects.size(); ++i) {
        if (projects[i].id == *selected) {
            return int(i) + 1;
        }
    }
    return 0;
}

void WorkspaceBoardState::refresh()
{
    if (!guard_.alive()) {
        return;
    }
    // The board's cards are built while it shows: hidden, they would copy
    // every task of the library on each change.
    columns_.setSummaries(summaries(), selectedProjectId());
    emit changed();
    // A filter naming a project whose row is gone falls back to all
    // projects, checked once per missing id.
    const auto& filter = c_.editor->projectFilterId();
    if (!c_.projects->loaded() || !filter || selectedProjectId() || filter == lastCheckedMissingProjectId_) {
        return;
    }
    lastCheckedMissingProjectId_ = filter;
    runDetached(clearMissingProjectFilter(this, guard_.token(), c_.projectRepository, *filter),
                QStringLiteral("clear a vanished project filter"));
}

QCoro::Task<> WorkspaceBoardState::clearMissingProjectFilter(WorkspaceBoardState* self, LifetimeToken alive,
                                                             ProjectRepository* projects, QString missing)
{
    const std::optional<Project> found = co_await projects->getById(missing);
    if (!alive || self->lastCheckedMissingProjectId_ != missing || found
        || self->c_.editor->projectFilterId() != missing) {
        co_return;
    }
    // Forgotten only once the switch landed, so that the refreshes it
    // causes meanwhile do not check (and clear) the same id again.
    co_await self->c_.navigation->switchProject(std::nullopt, false);
    if (alive) {
        self->lastCheckedMissingProjectId_.reset();
    }
}

}  // namespace corvane
