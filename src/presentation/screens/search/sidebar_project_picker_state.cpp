/*
 * Counts the tasks of each project and drives the sidebar's project menu: its label, its entries
 * and the switch that follows a choice. Record deliveries feed the counts, while changes of the
 * project list or the editor also start a check that the filtered project still exists. An open
 * request travels from toggleMenu through openRequested to the view, which hands the anchor and
 * row component to showMenu. Work that waits runs as coroutines, and each takes a token from the
 * guard and tests it after its first wait, before touching members again.
 */
#include "presentation/screens/search/sidebar_project_picker_state.h"

#include "application/services/conversation_editor_service.h"
#include "core/utils/detached_task.h"
#include "infrastructure/repositories/project_repository.h"
#include "presentation/screens/sidebar/sidebar_conversation_list_state.h"
#include "presentation/screens/sidebar/workspace_sidebar_state.h"
#include "presentation/screens/workspace/workspace_navigation_state.h"
#include "presentation/screens/workspace/workspace_project_list_model.h"
#include "presentation/widgets/anchored_dropdown_menu.h"
#include "presentation/widgets/workspace_menu_host.h"

#include <QtCore/QTimer>

namespace corvane {

namespace {

// Set on the request when the menu opens and compared when asking whether it is shown; both must
// use the same key, or a toggle would not recognise its own menu.
const QString kMenuKey = QStringLiteral("workspaceProjectMenu");

// Whether the project menu is what the layer shows now. The flag the view
// reads turns false only when the awaiting opener resumes, a turn of the
// event loop after the menu closed: a chord in between must open it again.
bool projectMenuShown(const WorkspaceMenuHost* menus)
{
    // Without a host nothing is shown, and a finished request counts as closed even while it is
    // still the current one.
    const WorkspaceMenuRequest* current = menus ? menus->current() : nullptr;
    return current && !current->isFinished() && current->menuKey() == kMenuKey;
}

// The comparison is exact; a record with another status adds to its project's total only.
bool countsAsActive(const ConversationListOrderRecord& record)
{
    return record.status == QLatin1String("DRAFT") || record.status == QLatin1String("OPEN")
        || record.status == QLatin1String("EXECUTING");
}

}  // namespace

// Full count over the records. A project with one OPEN, one DRAFT and one record of another status
// gets total 3 and active 2; a project without records gets no entry.
QHash<QString, ProjectConversationCounts> projectConversationCounts(
    const std::vector<ConversationListOrderRecord>& records)
{
    QHash<QString, ProjectConversationCounts> counts;
    for (const ConversationListOrderRecord& record : records) {
        ProjectConversationCounts& c = counts[record.projectId];
        ++c.total;
        if (countsAsActive(record)) {
            ++c.active;
        }
    }
    return counts;
}

// Brings the counts from previous to the delivered records by taking away what left and adding
// what came. A changed record must be both without a next index and listed in changedInNext. With
// counts 5/2, an OPEN record that moves to a status outside the active ones goes to 4/1 in the
// first loop and back to 5/1 in the second.
void updateProjectConversationCounts(QHash<QString, ProjectConversationCounts>& counts,
                                     const std::vector<ConversationListOrderRecord>& previous,
                                     const ConversationListOrderDelivery& delivery)
{
    const std::vector<ConversationListOrderRecord>& next = *delivery.records;
    // Uses one index for both sequences, so nextIndexOfPrevious must be as long as previous;
    // onRecords checks that before calling.
    for (size_t j = 0; j < previous.size(); ++j) {
        if (delivery.nextIndexOfPrevious[j] >= 0) {
            continue;
        }
        const ConversationListOrderRecord& record = previous[j];
        auto it = counts.find(record.projectId);
        if (it == counts.end()) {
            continue;
        }
        --it->total;
        if (countsAsActive(record)) {
            --it->active;
        }
        // An emptied project loses its entry, as in a full count. A leftover 0/0 entry would make
        // the two ways of counting compare unequal.
        if (it->total <= 0) {
            counts.erase(it);
        }
    }
    for (int i : delivery.changedInNext) {
        const ConversationListOrderRecord& record = next[size_t(i)];
        ProjectConversationCounts& c = counts[record.projectId];
        ++c.total;
        if (countsAsActive(record)) {
            ++c.active;
        }
    }
}

// Total first, then active: 5 tasks with 2 active give " (5/2)".
QString projectCountSuffix(ProjectConversationCounts counts)
{
    return QStringLiteral(" (%1/%2)").arg(counts.total).arg(counts.active);
}

SidebarProjectPickerState::SidebarProjectPickerState(Collaborators collaborators, QObject* parent)
    : QObject(parent), c_(std::move(collaborators))
{
    connect(c_.sidebar->list(), &SidebarConversationListState::recordsChanged, this,
            [this](const ConversationListOrderDelivery& delivery) { onRecords(&delivery); });
    connect(c_.projects, &WorkspaceProjectListModel::projectsChanged, this, [this] {
        emit changed();
        checkMissingProject();
    });
    connect(c_.editor, &ConversationEditorService::changed, this, [this] {
        emit changed();
        checkMissingProject();
    });
    // Counts the records already in the list, since the connection above only brings later
    // deliveries.
    onRecords(nullptr);
}

SidebarProjectPickerState::~SidebarProjectPickerState()
{
    dispose();
}

// Can run more than once: the guard lets only the first call through. The destructor calls it too,
// so unless it ran earlier, the list, projects and editor must still exist then.
void SidebarProjectPickerState::dispose()
{
    if (!guard_.alive()) {
        return;
    }
    // Ended first, so a coroutine that resumes later finds its token dead and stops.
    guard_.end();
    c_.sidebar->list()->disconnect(this);
    c_.projects->disconnect(this);
    c_.editor->disconnect(this);
}

void SidebarProjectPickerState::onRecords(const ConversationListOrderDelivery* delivery)
{
    // A pull delivers every slice or so: 10,000 tasks counted again each
    // time would cost more than the few that changed.
    const std::shared_ptr<const std::vector<ConversationListOrderRecord>> previous =
        delivery ? delivery->previous.lock() : nullptr;
    // The step by step update holds only if the counts were made from exactly the vector this
    // delivery starts from. A missed delivery, an expired vector or a missing index table leads to
    // a full count instead.
    const bool follows = previous && delivery->records && previous == counted_.lock()
                         && delivery->nextIndexOfPrevious.size() == previous->size();
    QHash<QString, ProjectConversationCounts> next;
    if (follows) {
        next = counts_;
        updateProjectConversationCounts(next, *previous, *delivery);
        counted_ = delivery->records;
    } else {
        const std::shared_ptr<const std::vector<ConversationListOrderRecord>>& records =
            c_.sidebar->list()->sharedRecords();
        next = projectConversationCounts(*records);
        counted_ = records;
    }
    // Deliveries that leave every count as it was, such as a change that touches neither project
    // nor activity, don't disturb the view.
    if (next != counts_) {
        counts_ = std::move(next);
        emit changed();
    }
}

// A filter whose project is not in the list reads as all projects, so a value other than kAllValue
// names a listed project. label() relies on that when it dereferences the lookup.
QString SidebarProjectPickerState::menuValue() const
{
    const std::optional<QString>& filter = c_.editor->projectFilterId();
    if (filter && c_.projects->projectById(*filter)) {
        return *filter;
    }
    return kAllValue;
}

QString SidebarProjectPickerState::label() const
{
    const QString value = menuValue();
    if (value == kAllValue) {
        return QStringLiteral("All projects");
    }
    return c_.projects->projectById(value)->name + projectCountSuffix(counts_.value(value));
}

void SidebarProjectPickerState::setMenuOpen(bool open)
{
    if (menuOpen_ != open) {
        menuOpen_ = open;
        emit menuOpenChanged();
    }
}

void SidebarProjectPickerState::attachView()
{
    if (!guard_.alive()) {
        return;
    }
    attached_ = true;
    // Replayed only now that the picker has its box: at creation it has none.
    if (pendingOpen_) {
        pendingOpen_ = false;
        emit openRequested();
    }
}

void SidebarProjectPickerState::detachView()
{
    attached_ = false;
}

// Before the view is attached a toggle is only remembered, and a second one cancels it, so two
// early presses open nothing. Once attached, it closes the shown menu or asks the view to open it.
void SidebarProjectPickerState::toggleMenu()
{
    if (!guard_.alive()) {
        return;
    }
    if (pendingOpen_) {
        pendingOpen_ = false;
        return;
    }
    if (!attached_) {
        pendingOpen_ = true;
        return;
    }
    if (projectMenuShown(c_.menus)) {
        c_.menus->dismissCurrent();
        return;
    }
    emit openRequested();
}

void SidebarProjectPickerState::showMenu(QRectF anchor, QQmlComponent* row)
{
    runDetached(showMenuTask(anchor, row), QStringLiteral("project menu"));
}

QCoro::Task<> SidebarProjectPickerState::showMenuTask(QRectF anchor, QQmlComponent* row)
{
    // An anchor without width gives the menu no box to stand at, and a menu already shown must not
    // be opened a second time.
    if (!guard_.alive() || !c_.menus || anchor.width() <= 0 || projectMenuShown(c_.menus)) {
        co_return;
    }
    const LifetimeToken alive = guard_.token();
    // Taken once at opening: the marked entry and the counts in the entries don't follow changes
    // made while the menu is open.
    const QString selected = menuValue();
    QList<AnchoredDropdownMenuEntry> entries;
    entries.append({.value = kCreateValue,
                    .label = QStringLiteral("Create new project"),
                    .key = QStringLiteral("workspaceProjectMenuItem-create"),
                    .data = {{QStringLiteral("icon"), QStringLiteral("addCircle")},
                             {QStringLiteral("counts"), QString()},
                             {QStringLiteral("selected"), false}}});
    entries.append({.value = kAllValue,
                    .label = QStringLiteral("All projects"),
                    .key = QStringLiteral("workspaceProjectMenuItem-all"),
                    .data = {{QStringLiteral("icon"), QString()},
                             {QStringLiteral("counts"), QString()},
                             {QStringLiteral("selected"), selected == kAllValue}}});
    for (const Project& project : c_.projects->rows()) {
        entries.append({.value = project.id,
                        .label = project.name,
                        .key = QStringLiteral("workspaceProjectMenuItem-") + project.id,
                        .data = {{QStringLiteral("icon"), QString()},
                                 {QStringLiteral("counts"), projectCountSuffix(counts_.value(project.id))},
                                 {QStringLiteral("selected"), project.id == selected}}});
    }
    AnchoredDropdownMenuOptions options;
    options.dismissShortcutActivators = {QKeyCombination(Qt::ControlModifier, Qt::Key_P),
                                         QKeyCombination(Qt::MetaModifier, Qt::Key_P)};
    options.menuKey = kMenuKey;
    options.menuWidth = kMenuWidth;
    options.itemHeight = 36;
    options.rowDelegate = row;
    setMenuOpen(true);
    WorkspaceMenuHost* menus = c_.menus;
    const std::optional<QVariant> choice =
        co_await showAnchoredDropdownMenu(menus, anchor, QStringLiteral("Project menu"), selected, entries, options);
    // Tested before any member is used, as the picker may have been disposed of during the wait.
    if (!alive) {
        co_return;
    }
    // A chord may have opened the menu again meanwhile.
    setMenuOpen(projectMenuShown(menus));
    if (!choice) {
        co_return;
    }
    const QString value = choice->toString();
    if (value == kCreateValue) {
        co_await c_.sidebar->showProjectDialog();
        co_return;
    }
    // No filter stands for all projects. With project A filtered, choosing A again gives reset
    // false, while choosing "All projects" or B gives true.
    const std::optional<QString> target = value == kAllValue ? std::nullopt : std::optional<QString>(value);
    const bool reset = target != c_.editor->projectFilterId();
    WorkspaceNavigationState* navigation = c_.navigation;
    co_await navigation->switchProject(target, reset);
}

// Does nothing until the projects are loaded, since before that a valid filter would look missing
// as well.
void SidebarProjectPickerState::checkMissingProject()
{
    const std::optional<QString>& filter = c_.editor->projectFilterId();
    if (!guard_.alive() || !c_.projects->loaded() || !filter || c_.projects->projectById(*filter)) {
        return;
    }
    // After the frame, as the list's own checks run.
    const LifetimeToken alive = guard_.token();
    // Copied because the reference points at the editor's filter, which may change before the
    // timer fires.
    const QString id = *filter;
    QTimer::singleShot(0, this, [this, alive, id] {
        if (alive) {
            runDetached(reconcileMissingProjectSelection(id), QStringLiteral("missing project"));
        }
    });
}

// The id is taken by value so the coroutine keeps its own copy across the waits. A second call for
// the id held in reconcilingId_ returns at once, so repeated change signals don't start parallel
// lookups.
QCoro::Task<> SidebarProjectPickerState::reconcileMissingProjectSelection(QString projectId)
{
    if (!guard_.alive() || reconcilingId_ == projectId) {
        co_return;
    }
    const LifetimeToken alive = guard_.token();
    reconcilingId_ = projectId;
    ProjectRepository* repository = c_.projectRepository;
    const std::optional<Project> found = co_await repository->getById(projectId);
    // The filter is dropped only if the repository has no such project either and the user hasn't
    // moved to another filter during the lookup.
    if (!alive || reconcilingId_ != projectId || found || c_.editor->projectFilterId() != projectId) {
        co_return;
    }
    reconcilingId_.reset();
    WorkspaceNavigationState* navigation = c_.navigation;
    co_await navigation->switchProject(std::nullopt, false);
}

}  // namespace corvane
