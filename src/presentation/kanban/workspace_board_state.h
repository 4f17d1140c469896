// The board's state: every task of the library (read only while a view
// shows the board) filtered and organised into columns on each change, the
// toolbar's texts, the placeholders, the pickers, and the view state the
// workspace remembers, changed only through the board's operations.
#pragma once

#include "core/utils/lifetime_guard.h"
#include "domain/models/conversation_summary.h"
#include "infrastructure/database/app_database.h"
#include "presentation/kanban/conversation_kanban_column.h"
#include "presentation/kanban/conversation_kanban_filtering.h"
#include "presentation/kanban/conversation_kanban_pickers.h"
#include "presentation/kanban/conversation_kanban_project_option.h"
#include "presentation/kanban/conversation_kanban_view_state.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtQml/QQmlComponent>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace corvane {

class Clock;
class ConversationEditorService;
class ConversationKanbanViewStateController;
class ConversationRepository;
class ConversationTaskCommands;
class ProjectRepository;
class StatusColorVisuals;
class WorkspaceMenuHost;
class WorkspaceNavigationState;
class WorkspacePlaceController;
class WorkspaceProjectListModel;

// The board's columns in display order, each a column state kept for the
// board's life under its id.
class ConversationKanbanColumnListModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the board")

public:
    enum Role { ColumnIdRole = Qt::UserRole + 1, ColumnRole };
    struct Entry {
        QString id;
        ConversationKanbanColumnState* column = nullptr;
        bool operator==(const Entry&) const = default;
    };

    using KeyedListModel::KeyedListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setEntries(std::vector<Entry> next);
    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

class WorkspaceBoardState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the workspace screen")
    Q_MOC_INCLUDE("presentation/screens/workspace/workspace_place_controller.h")
    Q_MOC_INCLUDE("presentation/status_colors/status_color_visuals.h")
    Q_PROPERTY(corvane::WorkspacePlaceController* controller READ controller CONSTANT)
    Q_PROPERTY(corvane::ConversationKanbanColumnListModel* columns READ columns CONSTANT)
    Q_PROPERTY(corvane::ConversationKanbanPickerController* projectPicker READ projectPicker CONSTANT)
    Q_PROPERTY(corvane::ConversationKanbanPickerController* statusPicker READ statusPicker CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // "loading", "empty", "scopeEmpty", "queryEmpty" or "columns".
    Q_PROPERTY(QString body READ body NOTIFY changed)
    Q_PROPERTY(QString columnsKey READ columnsKey NOTIFY changed)
    Q_PROPERTY(QString summaryText READ summaryText NOTIFY changed)
    Q_PROPERTY(QString groupingMode READ groupingMode NOTIFY changed)
    Q_PROPERTY(QString orderMode READ orderMode NOTIFY changed)
    Q_PROPERTY(QString secondaryOrderLabel READ secondaryOrderLabel NOTIFY changed)
    Q_PROPERTY(QString query READ query NOTIFY changed)
    Q_PROPERTY(QStringList selectedStatuses READ selectedStatuses NOTIFY changed)
    Q_PROPERTY(bool allStatusesSelected READ allStatusesSelected NOTIFY changed)
    Q_PROPERTY(QString statusButtonLabel READ statusButtonLabel NOTIFY changed)
    Q_PROPERTY(QString statusTooltip READ statusTooltip NOTIFY changed)
    Q_PROPERTY(QVariantList statusShortcuts READ statusShortcuts NOTIFY changed)
    Q_PROPERTY(QString projectLabel READ projectLabel NOTIFY changed)
    Q_PROPERTY(bool projectSelected READ projectSelected NOTIFY changed)
    Q_PROPERTY(QString emptyExplanation READ emptyExplanation NOTIFY changed)
    Q_PROPERTY(QString scopeEmptyExplanation READ scopeEmptyExplanation NOTIFY changed)
    Q_PROPERTY(QString queryEmptyTitle READ queryEmptyTitle NOTIFY changed)
    Q_PROPERTY(double horizontalScrollOffset READ horizontalScrollOffset NOTIFY changed)
    Q_PROPERTY(int columnCount READ columnCount NOTIFY changed)
    // The status menu opens focused on its first chip (the keyboard opened it).
    Q_PROPERTY(bool statusMenuFocusFirst READ statusMenuFocusFirst NOTIFY changed)

public:
    struct Collaborators {
        ConversationEditorService* editor = nullptr;
        ConversationRepository* conversations = nullptr;
        ProjectRepository* projectRepository = nullptr;
        WorkspaceProjectListModel* projects = nullptr;
        WorkspaceNavigationState* navigation = nullptr;
        WorkspacePlaceController* controller = nullptr;
        ConversationKanbanViewStateController* viewState = nullptr;
        WorkspaceMenuHost* menus = nullptr;
        ConversationTaskCommands* taskCommands = nullptr;
        const Clock* clock = nullptr;  // the system clock when null
    };

    explicit WorkspaceBoardState(Collaborators collaborators, QObject* parent = nullptr);
    ~WorkspaceBoardState() override;

    WorkspacePlaceController* controller() const { return c_.controller; }
    ConversationKanbanColumnListModel* columns() { return &columns_; }
    ConversationKanbanPickerController* projectPicker() { return &projectPicker_; }
    ConversationKanbanPickerController* statusPicker() { return &statusPicker_; }
    bool loading() const;
    QString body() const;
    QString columnsKey() const;
    QString summaryText() const;
    QString groupingMode() const;
    QString orderMode() const;
    QString secondaryOrderLabel() const;
    QString query() const { return viewState().query(); }
    QStringList selectedStatuses() const { return viewState().statusFilter().selectedStatuses(); }
    bool allStatusesSelected() const { return viewState().statusFilter().areAllSelected(); }
    QString statusButtonLabel() const { return viewState().statusFilter().buttonLabel(); }
    QString statusTooltip() const;
    QVariantList statusShortcuts() const;
    // The selected option's name, without counting every project's tasks.
    QString projectLabel() const;
    bool projectSelected() const { return selectedProjectId().has_value(); }
    QString emptyExplanation() const;
    QString scopeEmptyExplanation() const;
    QString queryEmptyTitle() const;
    double horizontalScrollOffset() const { return viewState().currentHorizontalScrollOffset(); }
    int columnCount() const { return int(columns_.entries().size()); }
    bool statusMenuFocusFirst() const { return statusMenuFocusFirst_; }

    const ConversationKanbanViewState& viewState() const;
    const ConversationKanbanFilterMatch& filterMatch() const { return filtered_; }
    const ConversationKanbanTaskIndex& taskIndex() const { return index_; }
    const ConversationKanbanBoardLayout& boardLayout() const { return board_; }
    // The task list the board shows (empty while none is read).
    const std::vector<ConversationSummary>& summaries() const;
    std::optional<QString> selectedProjectId() const;
    const std::vector<ConversationKanbanProjectOption>& projectOptions() const;
    ConversationKanbanProjectOption selectedOption() const;
    ConversationKanbanColumnState* column(const QString& columnId) const;

    // The toolbar and placeholders.
    Q_INVOKABLE void close();
    Q_INVOKABLE void setQuery(const QString& text);
    Q_INVOKABLE void clearSearch();
    Q_INVOKABLE void setGroupingMode(const QString& name);
    Q_INVOKABLE void setOrderMode(const QString& name);
    Q_INVOKABLE void toggleGroupingMode();
    Q_INVOKABLE void toggleOrderMode();
    Q_INVOKABLE void showAllStatuses();
    Q_INVOKABLE void toggleStatus(const QString& status);
    // True when the menu should close (every chip closes it).
    Q_INVOKABLE void applyStatusShortcut(const QString& shortcutId);
    // "" selects all projects.
    Q_INVOKABLE void selectProject(const QString& projectId);
    // The horizontal scroll position moved.
    Q_INVOKABLE void setHorizontalScrollOffset(double offset);
    // The column area's width rule: column width and content width.
    Q_INVOKABLE static double columnWidthFor(double availableWidth, int columnCount);
    Q_INVOKABLE static double contentWidthFor(double availableWidth, int columnCount);
    // Accents from the user's status colours.
    Q_INVOKABLE QColor columnAccent(corvane::StatusColorVisuals* colors, const QString& columnId) const;
    Q_INVOKABLE QColor sectionAccent(corvane::StatusColorVisuals* colors, const QString& sectionId) const;
    Q_INVOKABLE QColor statusAccent(corvane::StatusColorVisuals* colors, const QString& status) const;
    Q_INVOKABLE static QColor priorityAccent(int priority);

    // Cards.
    Q_INVOKABLE void openConversation(const QString& conversationId, bool wide);
    Q_INVOKABLE void showConversationMenu(const QString& conversationId, QPointF scenePoint);
    // A right press on a column away from its cards.
    Q_INVOKABLE void showColumnBulkMenu(const QString& columnId, QPointF scenePoint);
    // The pickers' menus, anchored at the picker's rectangle in the window.
    // row: the view of one project row (see anchored_dropdown_menu.h).
    Q_INVOKABLE void showProjectMenu(QRectF anchor, QQmlComponent* row);
    // content: the menu's view; chipFont: the font its chips use.
    Q_INVOKABLE void showStatusMenu(QRectF anchor, const QFont& chipFont, bool focusFirstOption, QQmlComponent* content);
    Q_INVOKABLE void setSearchFieldFocused(bool focused);

    // What the keyboard does on the board; nothing without a view.
    void collapseAllGroups();
    void expandAllGroups();
    void toggleProjectMenu();
    void toggleStatusFilterMenu();
    void focusSearchField();
    bool isSearchFieldFocused() const;

    QCoro::Task<> showColumnBulkMenuTask(QString columnId, QPointF scenePoint);
    QCoro::Task<> showProjectMenuTask(QRectF anchor, QQmlComponent* row);
    QCoro::Task<> showStatusMenuTask(QRectF anchor, double chipSectionHeight, QQmlComponent* content);
    void dispose();

signals:
    void changed();
    // The view moves its row to the current horizontal offset after the frame.
    void horizontalRestoreRequested();
    // The search field's text is set from the view state (a restore).
    void queryRestored();
    void searchFocusRequested();

private:
    void rebuild();
    void rebuildColumns();
    void adopt(const ConversationKanbanViewState& next, bool redraw);
    void followAttachment();
    void followLayout();
    void watchSummaries();
    void summariesChanged();
    void setStatusFilter(const ConversationStatusFilter& filter);
    // Prepares some of the texts the index lacks and queues the rest after
    // the events waiting, so that the first search after a list arrives
    // only scans and no frame waits for all of them.
    void prepareSomeSearchTexts();
    static QCoro::Task<> clearMissingProjectFilter(WorkspaceBoardState* self, LifetimeToken alive,
                                                   ProjectRepository* projects, QString missing);

    Collaborators c_;
    LifetimeGuard guard_;
    std::unique_ptr<WatchedQuery<ConversationKanbanTaskList>> summaries_;
    // The list the index and the columns were made from, kept until the
    // next one has replaced it everywhere.
    ConversationKanbanTaskList tasks_;
    // Prepared once per task list, from the one before.
    ConversationKanbanTaskIndex index_;
    bool indexStale_ = true;
    bool searchTextsQueued_ = false;
    ConversationKanbanFilterMatch filtered_;
    // Counted once per task list and project list, not on every read.
    mutable std::optional<std::vector<ConversationKanbanProjectOption>> projectOptions_;
    ConversationKanbanBoardLayout board_;
    ConversationKanbanColumnListModel columns_;
    std::map<QString, std::unique_ptr<ConversationKanbanColumnState>> columnStates_;
    ConversationKanbanPickerController projectPicker_{false};
    ConversationKanbanPickerController statusPicker_{true};
    // Stand-in view state for a board without the workspace's controller.
    ConversationKanbanViewState ownViewState_;
    std::optional<QString> lastCheckedMissingProjectId_;
    bool statusMenuFocusFirst_ = false;
    // The columns hold their rows (a view shows them).
    bool columnsShown_ = false;
    static constexpr qint64 kHeapTrimIntervalMs = 60'000;
    QElapsedTimer lastHeapTrim_;
};

}  // namespace corvane
