// The sidebar's search: the field's texts, modes and colours over the
// workspace search service, Escape and the focus request, and the results
// that take the task list's place while the query is not blank: the hits
// arranged like the task list by the results organiser (status filter,
// groupings, collapsed groups of the quick actions' search mode), the
// snippet hits, and the loading, error and "No matches" states. Owned by the
// workspace screen; the sidebar's header shows the field, its list the rows.
#pragma once

#include "application/services/workspace_search_highlight_service.h"
#include "core/utils/lifetime_guard.h"
#include "domain/models/conversation_status_filter.h"
#include "domain/models/conversation_summary.h"
#include "domain/models/search_models.h"
#include "presentation/screens/search/search_field_palette.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>
#include <QtGui/QColor>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

#include <functional>

namespace corvane {

class AppThemeState;
class AppToastController;
class Clock;
class ConversationEditorService;
class ConversationRepository;
class ConversationTaskCommands;
class SidebarController;
class SidebarSearchResultsModel;
class SidebarSearchResultsWindowModel;
struct SidebarSearchResultsRow;
class SidebarTileLayoutMetrics;
class StatusColorVisuals;
class StatusColorSettingsController;
class WorkspaceDialogHost;
class WorkspaceNavigationState;
class TagRepository;
class SearchRepository;
class WorkspacePaneController;
class WorkspacePreferences;
class WorkspaceSearchHighlightService;
class WorkspaceSearchService;
class WorkspaceSidebarState;
template <typename T>
class WatchedQuery;

class SidebarSearchState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the workspace screen")
    Q_MOC_INCLUDE("presentation/screens/search/sidebar_search_results_model.h")
    Q_MOC_INCLUDE("presentation/theme/app_theme_state.h")
    Q_MOC_INCLUDE("presentation/status_colors/status_color_visuals.h")
    Q_PROPERTY(QString query READ query NOTIFY searchChanged)
    Q_PROPERTY(bool hasQuery READ hasQuery NOTIFY searchChanged)
    Q_PROPERTY(bool caseSensitive READ caseSensitive NOTIFY searchChanged)
    Q_PROPERTY(bool wholeWord READ wholeWord NOTIFY searchChanged)
    Q_PROPERTY(bool regex READ regex NOTIFY searchChanged)
    // "W" cannot be pressed in regular-expression mode.
    Q_PROPERTY(bool wholeWordEnabled READ wholeWordEnabled NOTIFY searchChanged)
    Q_PROPERTY(QString hint READ hint CONSTANT)
    Q_PROPERTY(QString clearTooltip READ clearTooltip CONSTANT)
    Q_PROPERTY(QString caseSensitiveTooltip READ caseSensitiveTooltip CONSTANT)
    Q_PROPERTY(QString wholeWordTooltip READ wholeWordTooltip CONSTANT)
    Q_PROPERTY(QString regexTooltip READ regexTooltip CONSTANT)
    Q_PROPERTY(QString tagSearchTooltip READ tagSearchTooltip CONSTANT)
    // The glow around the focused field: a colour and two shadows each.
    Q_PROPERTY(QColor focusColor READ focusColor NOTIFY paletteChanged)
    Q_PROPERTY(QVariantList glowShadows READ glowShadows NOTIFY paletteChanged)
    Q_PROPERTY(QVariantList shellLooks READ shellLooks NOTIFY paletteChanged)
    Q_PROPERTY(corvane::AppThemeState* theme READ theme CONSTANT)
    Q_PROPERTY(corvane::StatusColorVisuals* statusColors READ statusColors CONSTANT)
    // Every result row (not for delegates) and the rows near the viewport.
    Q_PROPERTY(corvane::SidebarSearchResultsModel* results READ results CONSTANT)
    Q_PROPERTY(corvane::SidebarSearchResultsWindowModel* window READ window CONSTANT)
    Q_PROPERTY(double totalExtent READ totalExtent NOTIFY layoutChanged)
    // "" (no query), "loading", "error", "empty" or "results".
    Q_PROPERTY(QString resultsState READ resultsState NOTIFY layoutChanged)
    // The error's text, or "No matches".
    Q_PROPERTY(QString fillMessage READ fillMessage NOTIFY layoutChanged)
    // The tiles' text styles by role, as the extents measure them.
    Q_PROPERTY(QVariantMap tileStyles READ tileStyles NOTIFY paletteChanged)

public:
    struct Collaborators {
        WorkspaceSearchService* search = nullptr;
        WorkspaceSearchHighlightService* highlights = nullptr;
        ConversationEditorService* editor = nullptr;
        ConversationRepository* conversations = nullptr;
        WorkspaceSidebarState* sidebar = nullptr;
        SidebarController* sidebarController = nullptr;
        WorkspacePreferences* preferences = nullptr;
        WorkspaceNavigationState* navigation = nullptr;
        WorkspacePaneController* pane = nullptr;
        ConversationTaskCommands* taskCommands = nullptr;
        AppThemeState* theme = nullptr;
        StatusColorSettingsController* statusColors = nullptr;
        AppToastController* toasts = nullptr;
        const Clock* clock = nullptr;
        // The tag search sheet.
        WorkspaceDialogHost* dialogs = nullptr;
        TagRepository* tags = nullptr;
        SearchRepository* searchRepository = nullptr;
    };

    static constexpr double kTileGap = 6;
    static constexpr double kSectionGap = 8;
    static constexpr double kTilePaddingVertical = 12;
    static constexpr double kTitlePreviewGap = 4;

    explicit SidebarSearchState(Collaborators collaborators, QObject* parent = nullptr);
    ~SidebarSearchState() override;

    QString query() const;
    bool hasQuery() const;
    bool caseSensitive() const;
    bool wholeWord() const;
    bool regex() const;
    bool wholeWordEnabled() const { return !regex(); }
    QString hint() const { return QStringLiteral("Search tasks and snippets"); }
    QString clearTooltip() const { return QStringLiteral("Clear search query"); }
    QString caseSensitiveTooltip() const { return QStringLiteral("Case sensitive search"); }
    QString wholeWordTooltip() const { return QStringLiteral("Whole word search"); }
    QString regexTooltip() const { return QStringLiteral("Regular expression search"); }
    QString tagSearchTooltip() const { return QStringLiteral("Search by tags"); }
    QColor focusColor() const { return palette_.focusColor; }
    QVariantList glowShadows() const;
    const SearchAttentionFocusPalette& palette() const { return palette_; }
    AppThemeState* theme() const { return c_.theme; }
    StatusColorVisuals* statusColors() const { return statusColorVisuals_.get(); }
    SidebarSearchResultsModel* results() const { return model_.get(); }
    SidebarSearchResultsWindowModel* window() const { return window_.get(); }
    double totalExtent() const;
    QString resultsState() const { return resultsState_; }
    QString fillMessage() const { return fillMessage_; }
    QVariantMap tileStyles() const;
    // The result count of the tasks section (hits in collapsed groups too).
    qsizetype taskResultCount() const { return taskResultCount_; }

    // --- the field ---------------------------------------------------------------
    Q_INVOKABLE void setQueryText(const QString& text);
    Q_INVOKABLE void clearQuery();
    // Escape: clears a query; false (and nothing done) when it is blank.
    Q_INVOKABLE bool clearOnEscape();
    Q_INVOKABLE void toggleCaseSensitive();
    Q_INVOKABLE void toggleWholeWord();
    Q_INVOKABLE void toggleRegex();
    // fill, border and shadows (a list) of the framed field.
    // The field's shell at rest, hovered and focused, each {fill, border, shadows}.
    QVariantList shellLooks() const;
    // The keyboard's "focus the sidebar search": the view focuses the field
    // and selects the whole query after the frame.
    void focusField();
    // The tag search sheet; a chosen prompt is revealed, selected and opened.
    Q_INVOKABLE void openTagSearch();
    QCoro::Task<> showTagSearch();

    // --- the results ---------------------------------------------------------------
    // A tap: a task hit opens its task (and prompt), a snippet hit is inserted.
    Q_INVOKABLE void activate(const QString& key);
    QCoro::Task<> activateTask(QString key);
    Q_INVOKABLE void showMenu(const QString& key, QPointF scenePoint);
    Q_INVOKABLE void toggleStatusGroup(const QString& status);
    Q_INVOKABLE void toggleDoneDayGroup(const QString& dayKey);
    // The rows' viewport: the offset from the first row's top.
    Q_INVOKABLE void setViewport(double offset, double height);
    // Whether the task summaries have arrived since the query started.
    bool hasSummaries() const { return summariesArrived_; }

    // The workspace's chords that win over the field's own line editing.
    void setWorkspaceChordHandler(std::function<bool(int key, int modifiers)> handler)
    {
        chordHandler_ = std::move(handler);
    }
    // The field's key handler asks first; true when the workspace took the key.
    Q_INVOKABLE bool offerWorkspaceChord(int key, int modifiers)
    {
        return chordHandler_ && chordHandler_(key, modifiers);
    }

    void dispose();

signals:
    void searchChanged();
    void paletteChanged();
    void layoutChanged();
    void focusRequested();
    void tagSearchRequested();

private:
    std::function<bool(int key, int modifiers)> chordHandler_;
    void onSearchChanged();
    void onSummaries(const std::vector<ConversationSummary>& summaries);
    void compose();
    void toast(const QString& message);
    // A tile's shown texts: the preview without marks, the highlights and
    // the activity label; asked only for the rows the view holds.
    void decorate(SidebarSearchResultsRow& row) const;

    Collaborators c_;
    LifetimeGuard guard_;
    SearchAttentionFocusPalette palette_;
    std::unique_ptr<SidebarTileLayoutMetrics> metrics_;
    std::unique_ptr<StatusColorVisuals> statusColorVisuals_;
    std::unique_ptr<SidebarSearchResultsModel> model_;
    std::unique_ptr<SidebarSearchResultsWindowModel> window_;
    std::unique_ptr<WatchedQuery<std::vector<ConversationSummary>>> summariesWatch_;
    std::vector<ConversationSummary> summaries_;
    // The summaries by id and their order, for the project filter they were
    // indexed for (none: not indexed since the last delivery).
    QHash<QString, qsizetype> summaryPositions_;
    QHash<QString, ConversationSummary> summariesById_;
    std::optional<std::optional<QString>> indexedProject_;
    bool summariesArrived_ = false;
    bool watching_ = false;
    QString resultsState_;
    QString fillMessage_;
    qsizetype taskResultCount_ = 0;
    // What the rows were laid out from: the search's answer and filters and
    // the other inputs' revision (summaries, groups, preferences, theme). A
    // key that only changes the query keeps the answer shown until the next
    // one arrives, and is not laid out again.
    struct LayoutInputs {
        bool hasQuery = false;
        bool searching = false;
        std::optional<QString> error;
        // The service's results revision: a new answer, never a copy of it.
        quint64 results = 0;
        std::optional<ConversationStatusFilter> statusFilter;
        std::optional<QString> project;
        quint64 inputs = 0;
        bool operator==(const LayoutInputs&) const = default;
    };
    // A delivery is heard twice, directly and through the highlights; a
    // highlights' change alone fills in the held rows' texts again.
    quint64 highlightRevision_ = 0;
    quint64 inputRevision_ = 0;
    std::optional<LayoutInputs> laidOut_;
    std::optional<quint64> decoratedHighlights_;
    void inputsChanged();
};

}  // namespace corvane
