// The conversation pane's state: the open task's header, its timeline of
// notes and prompt cards with their exact extents, the timeline's reading
// position with its pending reveal and restore, the per-prompt expansion
// sets, the composer's size mode, the hovered drop surface, and what the
// pane reports to the quick-search and highlight services. It lives as long
// as the screen; its view attaches to the pane controller while it is shown.
#pragma once

#include "core/utils/frame_scheduler.h"
#include "core/utils/lifetime_guard.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/database/app_database_tables.h"
#include "infrastructure/storage/app_storage_layout.h"
#include "infrastructure/repositories/dialog_repository.h"
#include "application/services/workspace_quick_search_service.h"
#include "application/services/workspace_search_highlight_service.h"
#include "presentation/screens/composer/composer_resize_session.h"
#include "presentation/screens/workspace/workspace_view_state.h"
#include "presentation/widgets/match_highlight.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace corvane {

class AppThemeState;
class AppToastController;
class AttachmentPickers;
class ComposerPanelState;
class ComposerTextEditorViewController;
class WorkspaceMenuHost;
class AttachmentImportActivity;
class AttachmentOpenService;
class AttachmentRepository;
class ConversationTaskCommands;
class DialogCardServices;
class DialogVersionRepository;
class SnippetRepository;
class WorkspaceDialogHost;
class WorkspaceMenuHost;
class WorkspacePaneCommands;
class PromptClipboardService;
class StatusColorSettingsController;
class StatusColorVisuals;
class ComposerTextController;
class ConversationEditorService;
class ConversationRepository;
class DialogTimelineModel;
class DialogTimelineWindowModel;
class WorkspaceNavigationState;
class WorkspacePaneController;
class WorkspacePreferences;
struct DialogTimelineEntry;

class WorkspacePaneState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the workspace screen")
    Q_MOC_INCLUDE("application/services/composer_text_controller.h")
    Q_MOC_INCLUDE("presentation/screens/pane/dialog_timeline_model.h")
    Q_MOC_INCLUDE("presentation/screens/pane/dialog_card_services.h")
    Q_MOC_INCLUDE("presentation/screens/workspace/conversation_task_commands.h")
    Q_MOC_INCLUDE("presentation/screens/pane/workspace_pane_controller.h")
    Q_MOC_INCLUDE("presentation/screens/pane/workspace_pane_commands.h")
    Q_MOC_INCLUDE("presentation/screens/composer/composer_panel_state.h")
    Q_MOC_INCLUDE("presentation/screens/composer/composer_text_binding.h")
    Q_PROPERTY(corvane::WorkspacePaneController* controller READ controller CONSTANT)
    Q_PROPERTY(corvane::DialogTimelineModel* timeline READ timeline CONSTANT)
    Q_PROPERTY(corvane::DialogTimelineWindowModel* timelineWindow READ timelineWindow CONSTANT)
    Q_PROPERTY(corvane::DialogCardServices* cardServices READ cardServices CONSTANT)
    Q_PROPERTY(corvane::ConversationTaskCommands* taskCommands READ taskCommands CONSTANT)
    // The prompt menus, the editors and the pin.
    Q_PROPERTY(corvane::WorkspacePaneCommands* commands READ commands CONSTANT)
    Q_PROPERTY(QString conversationId READ conversationId NOTIFY headerChanged)
    Q_PROPERTY(QString promptTarget READ promptTarget NOTIFY headerChanged)
    // The composer panel: its labels, counts, size and attachment imports.
    Q_PROPERTY(corvane::ComposerPanelState* composer READ composer CONSTANT)
    Q_PROPERTY(corvane::ComposerTextEditorViewController* composerViewController READ composerViewController CONSTANT)
    // The composer's text model, bound to the composer text area.
    Q_PROPERTY(corvane::ComposerTextController* composerController READ composerController CONSTANT)
    // A task row is shown (else the "no selection" empty state).
    Q_PROPERTY(bool hasConversation READ hasConversation NOTIFY headerChanged)
    // A task is selected, its row possibly still on its way: the view that
    // shows it is made now, so the composer is there for the focus the
    // selection asks for.
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY headerChanged)
    Q_PROPERTY(QString displayTitle READ displayTitle NOTIFY headerChanged)
    Q_PROPERTY(QVariantList titleHighlights READ titleHighlights NOTIFY headerChanged)
    Q_PROPERTY(bool isNarrowLayout READ isNarrowLayout WRITE setNarrowLayout NOTIFY layoutChanged)
    // The timeline has entries (else the "empty conversation" state).
    Q_PROPERTY(bool hasEntries READ hasEntries NOTIFY entriesChanged)
    Q_PROPERTY(bool isComposerExpanded READ isComposerExpanded NOTIFY composerSizeChanged)
    Q_PROPERTY(bool isInputMinimized READ isInputMinimized NOTIFY composerSizeChanged)
    // "composer", "selectedDialog" or "".
    Q_PROPERTY(QString hoveredDropSurface READ hoveredDropSurface NOTIFY hoveredDropSurfaceChanged)
    Q_PROPERTY(QString selectedDialogId READ selectedDialogId NOTIFY selectionChanged)
    Q_PROPERTY(QString saveErrorMessage READ saveErrorMessage NOTIFY selectionChanged)

public:
    // The timeline's inner space on every side, and the gap between entries.
    static constexpr double kTimelinePadding = 12;
    static constexpr double kEntryGap = 8;
    // Where a revealed quick-search match's card lands, as a share of the
    // viewport. The timeline stays lazy while the overlay is open: a reveal
    // scrolls to the card's top from the totals, which builds only the cards
    // in view, and the view then brings the match inside the card on screen.
    static constexpr double kQuickSearchRevealAlignment = 0.08;
    static inline const QString kHintText = QStringLiteral("Start typing below. Drafts persist automatically.");
    static inline const QString kUntitledTask = QStringLiteral("Untitled task");
    static inline const QString kSelectedDialogDropSurface = QStringLiteral("selectedDialog");

    // How tall an entry is at a cross-axis width; the cards measure exactly
    // what they lay out.
    using ExtentFunction = std::function<double(const DialogTimelineEntry&, double width)>;

    struct Collaborators {
        ConversationEditorService* editor = nullptr;
        ConversationRepository* conversations = nullptr;
        DialogRepository* dialogs = nullptr;
        WorkspaceQuickSearchService* quickSearch = nullptr;
        WorkspaceSearchHighlightService* highlights = nullptr;
        WorkspacePreferences* preferences = nullptr;
        WorkspaceNavigationState* navigation = nullptr;
        WorkspacePaneController* controller = nullptr;
        AppThemeState* theme = nullptr;  // the default theme's styles when null
        TimerFactory* timers = nullptr;  // system timers when null
        const Clock* clock = nullptr;    // the system clock when null
        AppDatabase* database = nullptr;
        std::optional<AppStorageLayout> layout{};
        AttachmentRepository* attachments = nullptr;
        PromptClipboardService* clipboard = nullptr;
        AttachmentOpenService* attachmentOpener = nullptr;
        AttachmentImportActivity* attachmentImports = nullptr;
        StatusColorSettingsController* statusColors = nullptr;
        AppToastController* toasts = nullptr;  // the process-wide one when null
        ConversationTaskCommands* taskCommands = nullptr;  // rename, notes, links, the task's menu
        DialogVersionRepository* versions = nullptr;
        SnippetRepository* snippets = nullptr;
        WorkspaceMenuHost* menus = nullptr;
        WorkspaceDialogHost* dialogLayer = nullptr;
        AttachmentPickers* attachmentPickers = nullptr;    // the Qt Quick choosers when null
        ExtentFunction extents{};              // the cards' own measurement when empty
    };

    explicit WorkspacePaneState(Collaborators collaborators, QObject* parent = nullptr);
    ~WorkspacePaneState() override;

    WorkspacePaneController* controller() const { return c_.controller; }
    DialogTimelineModel* timeline() const { return timeline_.get(); }
    DialogTimelineWindowModel* timelineWindow() const { return window_.get(); }
    DialogCardServices* cardServices() const { return cardServices_.get(); }
    ConversationTaskCommands* taskCommands() const { return c_.taskCommands; }
    WorkspacePaneCommands* commands() const { return commands_.get(); }
    ComposerPanelState* composer() const { return composer_.get(); }
    ComposerTextEditorViewController* composerViewController() const { return composerView_.get(); }
    QString conversationId() const { return conversation_ ? conversation_->id : QString(); }
    // The task's menu from the keyboard, anchored by the view to the header.
    void requestConversationMenu(int submenu);
    QCoro::Task<> toggleSelectedConversationPinTask();
    QString promptTarget() const;
    ComposerTextController* composerController() const;
    FrameScheduler& frames() { return frames_; }

    bool hasConversation() const { return conversation_.has_value(); }
    bool hasSelection() const;
    QString displayTitle() const;
    QVariantList titleHighlights() const;
    bool isNarrowLayout() const { return narrowLayout_; }
    void setNarrowLayout(bool narrow);
    bool hasEntries() const;
    bool isComposerExpanded() const { return composerExpanded_; }
    bool isInputMinimized() const { return inputMinimized_; }
    std::optional<double> composerBodyHeightOverride() const { return composerBodyHeightOverride_; }
    QString hoveredDropSurface() const { return hoveredDropSurface_; }
    QString selectedDialogId() const;
    QString saveErrorMessage() const;
    const QStringList& promptExpansionOverrides() const { return promptExpansion_; }
    const QStringList& expandedAttachmentDialogIds() const { return expandedAttachments_; }
    std::optional<double> pendingTimelineOffset() const { return pendingOffset_; }
    std::optional<QString> pendingRevealDialogId() const { return pendingReveal_; }
    bool isAttached() const { return attached_; }
    const std::optional<QString>& lastSelectedConversationId() const { return lastSelectedConversationId_; }
    const std::optional<QString>& lastActiveDialogId() const { return lastActiveDialogId_; }

    // The view appears and goes.
    Q_INVOKABLE void attachView();
    Q_INVOKABLE void detachView();

    // The timeline view reports its size and where it stands; jumps come
    // back through timelineJumpRequested.
    Q_INVOKABLE void setTimelineViewport(double width, double height);
    Q_INVOKABLE void reportTimelineOffset(double offset);
    // A drag or wheel by the person: a waiting restore gives way.
    Q_INVOKABLE void userScrolledTimeline();
    bool hasTimelineScrollPosition() const;
    double timelineOffset() const { return timelineOffset_; }
    double timelineMaxOffset() const;

    // Header and cards.
    Q_INVOKABLE void startNewPrompt();
    Q_INVOKABLE void back();
    Q_INVOKABLE void showRenameConversationDialog();
    Q_INVOKABLE void showConversationTaskNotesDialog();
    Q_INVOKABLE void openNotesLink(const QString& url);
    Q_INVOKABLE void openDialogForEditing(const QString& dialogId);
    Q_INVOKABLE void revealAndFocusComposer();
    Q_INVOKABLE void revealAndFocusComposerAt(int offset);
    Q_INVOKABLE void toggleDialogPromptExpanded(const QString& dialogId);
    Q_INVOKABLE void expandAttachments(const QString& dialogId);
    Q_INVOKABLE void setComposerHasFocus(bool focused);
    bool composerHasFocus() const { return attached_ && composerFocused_; }

    // The drop target's three hooks; the view resolves the surface under
    // the pointer from the boxes it knows.
    Q_INVOKABLE void setHoveredDropSurface(const QString& surface);
    Q_INVOKABLE void handleDroppedAttachmentPaths(const QStringList& paths);

    QCoro::Task<> startNewPromptTask();
    QCoro::Task<> openDialogForEditingTask(QString dialogId);
    void revealQuickSearchMatch(const WorkspaceQuickSearchMatch& match);

    // The view state, passed through the controller.
    WorkspacePaneViewState captureViewState(const std::optional<QString>& conversationId,
                                            const std::optional<QString>& dialogId) const;
    void restoreViewState(const WorkspacePaneViewState& state);

    // The composer's size mode (its panel changes it through these).
    void setComposerSize(bool expanded, bool minimized, std::optional<double> bodyHeightOverride);
    // Expanded off; minimised as the result says; its height kept when minimising.
    void applyComposerResize(const ComposerResizeResult& result);
    void toggleComposerExpanded();
    void toggleInputMinimized();
    // The composer asks for the keys now, or after the frame.
    void requestComposerFocusNow();
    void focusComposerAfterFrame() { focusComposerInput(); }
    // Dropped items that cannot be read: the whole drop is refused.
    Q_INVOKABLE void rejectDroppedItems(const QStringList& reasons);

    void dispose();

signals:
    void headerChanged();
    void layoutChanged();
    void entriesChanged();
    void composerSizeChanged();
    void hoveredDropSurfaceChanged();
    void selectionChanged();
    // The view moves its timeline to this offset without animation.
    void timelineJumpRequested(double offset);
    void composerFocusRequested();
    void conversationMenuRequested(int submenu);
    // After the card's jump: the view brings this stored-text range of the card on screen.
    void quickSearchMatchRevealRequested(const QString& dialogId, int start, int end);

private:
    void handleEditorChanged();
    void handleQuickSearchChanged();
    void handleHighlightsChanged();
    void watchConversation(const std::optional<QString>& id);
    void watchDialogItems(const std::optional<QString>& id);
    void watchQuickSearchScope();
    void rebuild();
    void rebuildEntries();
    void reportScopes();
    void focusComposerInput();
    void restoreComposerToNormalSizeIfMinimized();
    void requestDialogTimelineReveal(const QString& dialogId);
    void schedulePendingReveal();
    void schedulePendingOffsetRestore();
    void jumpTimelineTo(double offset);
    void setHovered(const QString& surface);
    bool promptExpanded(const QString& dialogId) const;
    QList<TextMatchHighlight> resolvedHighlights(const QString& entryId, const QString& text) const;
    bool mounted() const { return guard_.alive() && attached_; }

    Collaborators c_;
    LifetimeGuard guard_;
    FrameScheduler frames_;
    std::unique_ptr<DialogTimelineModel> timeline_;
    std::unique_ptr<DialogTimelineWindowModel> window_;
    std::unique_ptr<StatusColorVisuals> statusColorVisuals_;
    std::unique_ptr<DialogCardServices> cardServices_;
    std::unique_ptr<WorkspacePaneCommands> commands_;
    std::unique_ptr<ComposerPanelState> composer_;
    std::unique_ptr<ComposerTextEditorViewController> composerView_;
    bool attached_ = false;
    bool narrowLayout_ = false;
    bool composerFocused_ = false;

    // The cached watches, replaced only when their id changes.
    std::unique_ptr<WatchedQuery<std::optional<Conversation>>> conversationWatch_;
    std::optional<QString> conversationWatchId_;
    std::unique_ptr<WatchedQuery<std::vector<DialogListItem>>> itemsWatch_;
    std::optional<QString> itemsWatchId_;
    std::unique_ptr<WatchedQuery<std::vector<DialogQuickSearchScopeItem>>> quickScopeWatch_;
    std::optional<QString> quickScopeWatchId_;
    std::optional<Conversation> conversation_;
    std::vector<DialogListItem> items_;

    std::optional<QString> lastSelectedConversationId_;
    std::optional<QString> lastActiveDialogId_;
    bool lastShowFullPrompt_ = false;
    bool composerExpanded_ = false;
    bool inputMinimized_ = false;
    std::optional<double> composerBodyHeightOverride_;
    QString hoveredDropSurface_;
    QStringList promptExpansion_;
    QStringList expandedAttachments_;

    // The timeline's reading position as the view last reported it.
    double timelineWidth_ = 0;
    double timelineHeight_ = 0;
    double timelineOffset_ = 0;
    std::optional<QString> pendingReveal_;
    std::optional<double> pendingOffset_;
    // The task a pending offset was restored for: opening another drops it.
    std::optional<QString> pendingOffsetConversationId_;
    bool revealScheduled_ = false;
    bool restoreScheduled_ = false;

    // What each prompt's entry was last resolved from, so a rebuild resolves
    // highlights only for prompts whose text, expansion or matches changed.
    struct ResolvedDialogEntry {
        DialogListItem item;
        bool promptExpanded = false;
        quint64 highlightGeneration = 0;
        QList<TextMatchHighlight> highlights;
        bool effectivelyExpanded = false;
    };
    QHash<QString, ResolvedDialogEntry> resolvedDialogEntries_;
    // Moves on with every change of the search services' matches.
    quint64 highlightGeneration_ = 0;

    bool quickSearchVisible_ = false;
    std::optional<WorkspaceQuickSearchWorkspaceScope> reportedQuickScope_;
    std::optional<WorkspaceSearchHighlightWorkspaceScope> reportedHighlightScope_;
};

}  // namespace corvane
