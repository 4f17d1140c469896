// The sidebar's task list: it follows the watched list-order records, orders
// and groups them with the sidebar's quick actions, measures every row ahead
// of building it (so offsets, reveals and the bulk menu's hit test come from
// the running totals), and keeps the list's position: pending reveals, the
// offset to restore, the trackers that scroll to the selected task after a
// status change or an autosave bump, and what the list reports to quick
// search. It lives as long as the sidebar's state, which owns it as `list`;
// its view, WorkspaceConversationList, reports its viewport and offset.
#pragma once

#include "core/utils/frame_scheduler.h"
#include "core/utils/lifetime_guard.h"
#include "application/services/workspace_quick_search_service.h"
#include "domain/models/conversation_summary.h"
#include "infrastructure/repositories/conversation_repository.h"
#include "presentation/screens/sidebar/conversation_list_grouping.h"
#include "presentation/screens/sidebar/sidebar_conversation_reveal.h"
#include "presentation/screens/workspace/workspace_view_state.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvane {

class AppThemeState;
class ConversationEditorService;
class ConversationRepository;
class ConversationTaskCommands;
class SidebarConversationListModel;
struct SidebarConversationListRow;
class SidebarConversationListWindowModel;
class SidebarTileLayoutMetrics;
class StatusColorSettingsController;
class StatusColorVisuals;
class WorkspaceMenuHost;
class WorkspaceNavigationState;
class WorkspacePreferences;
class WorkspaceProjectListModel;
class WorkspaceQuickSearchService;
class WorkspaceSearchService;
class WorkspaceSidebarQuickActionController;
template<typename T>
class WatchedQuery;

class SidebarConversationListState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the sidebar's state")
    Q_MOC_INCLUDE("presentation/screens/sidebar/sidebar_conversation_list_model.h")
    Q_MOC_INCLUDE("presentation/theme/app_theme_state.h")
    Q_MOC_INCLUDE("presentation/status_colors/status_color_visuals.h")
    // Every entry with its extent and top (not for delegates: the window is).
    Q_PROPERTY(corvane::SidebarConversationListModel* entries READ entries CONSTANT)
    // The rows the view builds: those in and near the viewport.
    Q_PROPERTY(corvane::SidebarConversationListWindowModel* window READ window CONSTANT)
    Q_PROPERTY(corvane::AppThemeState* theme READ theme CONSTANT)
    Q_PROPERTY(corvane::StatusColorVisuals* statusColors READ statusColors CONSTANT)
    // The rows' extents and gaps summed (without the list's 8 px insets).
    Q_PROPERTY(double totalExtent READ totalExtent NOTIFY layoutChanged)
    // The Flickable's content: the scrolling header, the insets and the rows.
    Q_PROPERTY(double contentHeight READ contentHeight NOTIFY layoutChanged)
    // False while a non-blank search query shows results in the list's place.
    Q_PROPERTY(bool showsTaskList READ showsTaskList NOTIFY contentChanged)
    // The task list has no entries: the view shows the empty state.
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY contentChanged)
    // "tasks" (speech bubbles) or "filter" (crossed-out filter).
    Q_PROPERTY(QString emptyIcon READ emptyIcon NOTIFY contentChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY contentChanged)
    Q_PROPERTY(QString emptyHint READ emptyHint NOTIFY contentChanged)
    // The header stays above the list (else it scrolls with it).
    Q_PROPERTY(bool headerPinned READ headerPinned NOTIFY settingsChanged)
    // Pulling the list past its top syncs (the narrow layout only).
    Q_PROPERTY(bool pullToSyncEnabled READ pullToSyncEnabled NOTIFY settingsChanged)
    // Set by the view's place: below 980 px the sidebar and the pane take turns.
    Q_PROPERTY(bool isNarrowLayout READ isNarrowLayout WRITE setNarrowLayout NOTIFY settingsChanged)
    Q_PROPERTY(bool syncing READ syncing NOTIFY syncingChanged)
    Q_PROPERTY(bool showConversationPriorityBadges READ showConversationPriorityBadges WRITE
                   setShowConversationPriorityBadges NOTIFY settingsChanged)
    Q_PROPERTY(QString selectedConversationId READ selectedConversationId NOTIFY selectionChanged)
    // The tile's text styles (fontSize, fontWeight, letterSpacing, lineHeight,
    // color) by role, and the preview box's height: what the extents measure.
    Q_PROPERTY(QVariantMap tileStyles READ tileStyles NOTIFY stylesChanged)

public:
    // How a command from the screen asks to bring a task into view.
    enum class RevealKind { Navigation, TagSearch, QuickSearch };
    Q_ENUM(RevealKind)

    // The list's inner space on every side.
    static constexpr double kInset = 8;
    static inline const QString kUnknownProject = QStringLiteral("Unknown project");

    struct Collaborators {
        ConversationEditorService* editor = nullptr;
        ConversationRepository* conversations = nullptr;
        WorkspaceSearchService* search = nullptr;
        WorkspaceQuickSearchService* quickSearch = nullptr;
        WorkspaceSidebarQuickActionController* quickActions = nullptr;
        WorkspaceProjectListModel* projects = nullptr;
        WorkspaceNavigationState* navigation = nullptr;  // opening a task
        WorkspacePreferences* preferences = nullptr;     // previews, pinned header, separators
        WorkspaceMenuHost* menus = nullptr;               // the done-day bulk menu
        ConversationTaskCommands* taskCommands = nullptr;  // a tile's menu
        AppThemeState* theme = nullptr;                    // the default theme's styles when null
        StatusColorSettingsController* statusColors = nullptr;  // the default palette when null
        TimerFactory* timers = nullptr;  // system timers when null
        const Clock* clock = nullptr;    // the system clock when null
        // The user's "Sync now"; pull-to-sync waits for it. Empty: no pull.
        std::function<QCoro::Task<>()> syncNow{};
    };

    explicit SidebarConversationListState(Collaborators collaborators, QObject* parent = nullptr);
    ~SidebarConversationListState() override;

    SidebarConversationListModel* entries() const { return model_.get(); }
    SidebarConversationListWindowModel* window() const { return window_.get(); }
    AppThemeState* theme() const { return c_.theme; }
    StatusColorVisuals* statusColors() const { return statusColorVisuals_.get(); }
    double totalExtent() const;
    double contentHeight() const;
    bool isNarrowLayout() const { return narrow_; }
    bool showsTaskList() const { return !showingSearchResults_; }
    bool isEmpty() const;
    QString emptyIcon() const;
    QString emptyTitle() const;
    QString emptyHint() const;
    bool headerPinned() const;
    bool pullToSyncEnabled() const;
    bool syncing() const { return syncing_; }
    bool showConversationPriorityBadges() const { return showPriorityBadges_; }
    void setShowConversationPriorityBadges(bool show);
    QString selectedConversationId() const;
    QVariantMap tileStyles() const;

    // --- for the sidebar's state and its controller ---------------------------
    // Compose again from the last records: after a quick-action change the
    // list does not see (grouping flags, status filter), or a layout flag.
    void refresh();
    void setNarrowLayout(bool narrow);
    // A reveal; one equal to the pending one changes nothing.
    void requestReveal(const SidebarRevealRequest& request);
    // The screen's reveal commands: a created or navigated task (Navigation),
    // one from the board or the tag search (TagSearch, which opens its
    // collapsed group), the active quick-search match's task (QuickSearch).
    Q_INVOKABLE void revealConversation(const QString& conversationId, corvane::SidebarConversationListState::RevealKind kind);
    // Next (+1) or previous (-1) task row; no wrap-around.
    void selectAdjacentConversation(int delta);
    // The active quick-search match lies on a task card: scroll to it.
    void revealQuickSearchMatch(const WorkspaceQuickSearchMatch& match);
    // The list's own part of the sidebar's view state (offset, priority
    // numbers); the quick-action modes are the sidebar's.
    double captureListOffset() const;
    // Cancels a pending reveal; an offset above 0 is restored after the frame.
    void restoreListViewState(double conversationListOffset, bool showConversationPriorityBadges);
    void dispose();

    // --- for the view -----------------------------------------------------------
    // The pinned header block's height: its natural height, but in a
    // sidebar shorter than 420 px at most half of the height the block and
    // the list share, the rest of the block scrolling in its own view, so a
    // short window keeps half of the sidebar for the list.
    Q_INVOKABLE static double pinnedHeaderExtent(double naturalHeight, double sidebarHeight, double sharedHeight);
    static constexpr double kPinnedHeaderScrollsBelow = 420;

    // The list's width and height (the viewport of its Flickable) and the
    // scrolling header's height above the rows (0 while pinned).
    Q_INVOKABLE void setViewport(double width, double height, double headerExtent);
    Q_INVOKABLE void reportOffset(double contentY);
    // A drag or wheel turn: a restore still waiting gives way.
    Q_INVOKABLE void userScrolled();
    Q_INVOKABLE void openConversation(const QString& conversationId);
    Q_INVOKABLE void toggleStatusGroup(const QString& status);
    Q_INVOKABLE void toggleDoneDayGroup(const QString& dayKey);
    Q_INVOKABLE void showTaskMenu(const QString& conversationId, QPointF scenePoint);
    // A right click at a content offset of the Flickable (the view converts
    // the pointer): the done-day bulk menu when it hits a DONE group.
    Q_INVOKABLE void requestDoneDayBulkMenu(double contentY, QPointF scenePoint);
    Q_INVOKABLE void pullToSync();

    // The awaitable forms, for tests.
    QCoro::Task<> openDoneDayBulkMenu(double contentY, QPointF scenePoint);
    QCoro::Task<> pullToSyncTask();
    FrameScheduler& frames() { return frames_; }
    // The task rows the list shows.
    int taskCount() const;
    // The list-order records have arrived once.
    bool hasRecords() const { return recordsArrived_; }
    // How often the list was built in full (not from the last build).
    int fullBuildCount() const { return fullBuilds_; }
    const std::optional<SidebarRevealRequest>& pendingReveal() const { return pendingReveal_; }
    // Every task's list record, before the project, status and search filters.
    const ConversationRecords& records() const { return *records_; }
    const std::shared_ptr<const ConversationRecords>& sharedRecords() const { return records_; }
    // Made when asked for (the bulk menu), not at every build.
    const QStringList& doneDayKeys() const;
    std::optional<double> pendingOffset() const { return pendingOffset_; }
    // Where the list's content starts in the Flickable (header and inset).
    double listTop() const;

signals:
    void layoutChanged();
    void stylesChanged();
    void contentChanged();
    void settingsChanged();
    void syncingChanged();
    void selectionChanged();
    // The view moves its Flickable to this content offset at once.
    void jumpRequested(double contentY);
    // The list changed the quick actions itself (a group toggled, all done
    // days collapsed or expanded, a hidden target's group opened).
    void quickActionsChanged();
    // The list-order records changed (the project picker's counts follow):
    // `delivery` names what changed against the list before (still held
    // while this is told).
    void recordsChanged(const corvane::ConversationListOrderDelivery& delivery);

private:
    struct RowContext;
    void onRecords(const ConversationListOrderDelivery& delivery);
    void onEditorChanged();
    void onSearchChanged();
    void compose();
    // The list after some records changed, from the last build: only the
    // changed records are placed (merged into the kept order), only the
    // groups they touch are made again, and only their new rows (and the
    // separators whose counts moved) are made and measured. False when the
    // change needs a full build (most of the list, conflict packs, the
    // repository order, search results showing).
    bool composeChanges(const ConversationListOrderDelivery& delivery,
                        const std::shared_ptr<const ConversationRecords>& previous);
    RowContext rowContext() const;
    SidebarConversationListRow makeRow(ConversationListEntry&& entry, int index,
                                       const ConversationListOrderRecord* record, RowContext& context) const;
    // The selected task's place for the status and autosave trackers.
    void updateRevealTrackers();
    // What follows every build: the content's notices, the quick-search
    // scope and the pending reveal or restore.
    void finishCompose();
    // The rows the view holds get their relative times again (a partial
    // refresh leaves the other rows' labels as they were).
    void refreshActivityLabelsInView();
    void applySummaries(const std::vector<ConversationSummary>& summaries);
    void watchSummariesInView();
    ConversationListMode currentMode() const;
    void setPendingReveal(SidebarRevealRequest request);
    void resolvePendingRevealVisibility();
    void schedulePendingReveal();
    void scheduleOffsetRestore();
    void refreshQuickSearchScope();
    void onQuickSearchChanged();
    void updateQuickSearchHighlights();
    double maxOffset() const;
    int revealRowIndex(const SidebarRevealRequest& request) const;
    void jumpTo(double contentY);

    Collaborators c_;
    LifetimeGuard guard_;
    FrameScheduler frames_;
    std::unique_ptr<SidebarConversationListModel> model_;
    std::unique_ptr<SidebarConversationListWindowModel> window_;
    std::unique_ptr<SidebarTileLayoutMetrics> metrics_;
    std::unique_ptr<StatusColorVisuals> statusColorVisuals_;
    std::unique_ptr<WatchedQuery<std::vector<ConversationSummary>>> summariesWatch_;
    QStringList summaryIds_;
    QSet<QString> summaryIdSet_;
    struct TileSummary {
        QString previewText;
        qint64 openDialogCount = 0;
        QString projectName;
    };
    QHash<QString, TileSummary> summaries_;
    std::unique_ptr<WatchedQuery<ConversationListOrderDelivery>> watch_;
    std::unique_ptr<WatchedQuery<std::vector<ConversationSidebarScopeCard>>> scopeCardsWatch_;
    // Shared with the rows, which point into it rather than copy.
    std::shared_ptr<const ConversationRecords> records_ = std::make_shared<const ConversationRecords>();
    // Of the last build: the ordered records after the filters (into records_).
    ConversationRecordRefs ordered_;
    // The records ordered_ points into, and the ids conflict copies name as
    // their pack (a change touching a pack is built in full).
    const ConversationRecords* orderedFrom_ = nullptr;
    // The modes the list's rows were last made with.
    ConversationListMode composedMode_;
    QSet<QString> packIds_;
    // Kept across deliveries: the buffers a touched group's entries are made in.
    ConversationEntries groupEntries_;
    ConversationRecordRefs groupRecords_;
    // Kept across builds: the local-time conversions of done days.
    mutable LocalCalendarDays days_;
    mutable std::optional<QStringList> doneDayKeys_;
    // Kept across builds: a label per step of age (a few hundred at most), so
    // a row whose age did not change holds the same text as before.
    mutable QHash<qint64, QString> activityLabels_;
    qsizetype projectScopedCount_ = 0;
    // What the editor and search last said, so unrelated notices do nothing.
    std::optional<QString> seenSelection_;
    std::optional<QString> seenProjectFilter_;
    std::optional<ConversationRevealSignal> seenRevealSignal_;
    bool seenHasQuery_ = false;
    QStringList seenStatuses_;
    bool recordsArrived_ = false;
    bool showingSearchResults_ = false;
    bool narrow_ = false;
    bool syncing_ = false;
    bool showPriorityBadges_ = true;
    double width_ = 0;
    double height_ = 0;
    double headerExtent_ = 0;
    std::optional<double> offset_;  // none until a view reports
    std::optional<SidebarRevealRequest> pendingReveal_;
    std::optional<double> pendingOffset_;
    quint64 generation_ = 0;
    int fullBuilds_ = 0;
    bool revealScheduled_ = false;
    bool resolutionScheduled_ = false;
    bool restoreScheduled_ = false;
    SelectedConversationStatusRevealTracker statusTracker_;
    SelectedConversationAutosaveRevealTracker autosaveTracker_;
    bool quickSearchVisible_ = false;
    // The tasks whose rows may carry quick-search highlights.
    QSet<QString> highlightedIds_;
    std::vector<ConversationSidebarScopeCard> scopeCards_;
    std::optional<WorkspaceQuickSearchSidebarScope> reportedScope_;
};

}  // namespace corvane
