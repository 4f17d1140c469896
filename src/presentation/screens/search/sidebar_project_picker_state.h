// The sidebar's project picker: the button's label with the project's task
// counts (total/active, from every task before any filter), the project
// menu ("Create new project", "All projects", every project with its
// counts), the keyboard's toggle (a request made while no picker is laid out
// waits for the next one), and the fall-back to all projects when the
// filtered project is gone. Choosing a project runs the workspace's one
// project switch.
#pragma once

#include "core/utils/lifetime_guard.h"
#include "domain/models/conversation_summary.h"
#include "infrastructure/repositories/conversation_repository.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtQml/QQmlComponent>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace corvane {

class ConversationEditorService;
class ProjectRepository;
class SidebarConversationListState;
class WorkspaceMenuHost;
class WorkspaceNavigationState;
class WorkspaceProjectListModel;
class WorkspaceSidebarState;

struct ProjectConversationCounts {
    int total = 0;
    int active = 0;
    bool operator==(const ProjectConversationCounts&) const = default;
};

// Every task counts in its project's total; DRAFT, OPEN and EXECUTING ones also as active.
QHash<QString, ProjectConversationCounts> projectConversationCounts(
    const std::vector<ConversationListOrderRecord>& records);
// The counts of `delivery`'s list from those of the list it follows
// (`previous`): the records that went or changed take theirs away, the new or
// changed ones add theirs. A project left with no task has no entry, as above.
void updateProjectConversationCounts(QHash<QString, ProjectConversationCounts>& counts,
                                     const std::vector<ConversationListOrderRecord>& previous,
                                     const ConversationListOrderDelivery& delivery);
// " (12/3)".
QString projectCountSuffix(ProjectConversationCounts counts);

class SidebarProjectPickerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the workspace screen")
    Q_PROPERTY(QString label READ label NOTIFY changed)
    Q_PROPERTY(QString tooltip READ tooltip CONSTANT)
    Q_PROPERTY(bool menuOpen READ menuOpen NOTIFY menuOpenChanged)

public:
    static inline const QString kAllValue = QStringLiteral("__all__");
    static inline const QString kCreateValue = QStringLiteral("__create__");
    static constexpr double kMenuWidth = 280;

    struct Collaborators {
        ConversationEditorService* editor = nullptr;
        ProjectRepository* projectRepository = nullptr;
        WorkspaceProjectListModel* projects = nullptr;
        WorkspaceSidebarState* sidebar = nullptr;
        WorkspaceNavigationState* navigation = nullptr;
        WorkspaceMenuHost* menus = nullptr;
    };

    explicit SidebarProjectPickerState(Collaborators collaborators, QObject* parent = nullptr);
    ~SidebarProjectPickerState() override;

    QString label() const;
    QString tooltip() const { return QStringLiteral("Select a project"); }
    bool menuOpen() const { return menuOpen_; }
    // The project id, or "__all__" when none of the listed projects is filtered.
    QString menuValue() const;

    // The view: present and laid out (a waiting keyboard request opens the menu then), or gone.
    Q_INVOKABLE void attachView();
    Q_INVOKABLE void detachView();
    // The keyboard's chord: open, close when open, or wait for a laid-out picker.
    void toggleMenu();
    bool hasPendingOpen() const { return pendingOpen_; }
    // A click: the menu below the button (in scene coordinates).
    Q_INVOKABLE void showMenu(QRectF anchor, QQmlComponent* row);
    QCoro::Task<> showMenuTask(QRectF anchor, QQmlComponent* row);
    // Falls back to all projects when the filtered project no longer exists
    // (one lookup per id).
    QCoro::Task<> reconcileMissingProjectSelection(QString projectId);

    void dispose();

signals:
    void changed();
    void menuOpenChanged();
    // The attached picker opens its menu (it knows where it is).
    void openRequested();

private:
    void setMenuOpen(bool open);
    // Counted again in full unless the delivery follows the list counted last.
    void onRecords(const ConversationListOrderDelivery* delivery);
    void checkMissingProject();

    Collaborators c_;
    LifetimeGuard guard_;
    QHash<QString, ProjectConversationCounts> counts_;
    // The list the counts are of (not held: the list state lets it go).
    std::weak_ptr<const std::vector<ConversationListOrderRecord>> counted_;
    bool attached_ = false;
    bool pendingOpen_ = false;
    bool menuOpen_ = false;
    std::optional<QString> reconcilingId_;
};

}  // namespace corvane
