// Find in workspace: searches only what is on screen (the sidebar's visible
// task cards and the open task with its prompts and composer), numbers every
// match in one sequence and keeps one of them active across edits.
#pragma once

#include "application/services/text_editing_controller.h"
#include "core/dialog_prompt_text_projection.h"
#include "core/text_query_matcher.h"
#include "core/utils/text_range.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>
#include <optional>

namespace corvane {

// Tells which kind of text a match lies in; the order here is also the order in which a search
// visits them for one task.
enum class WorkspaceQuickSearchTarget { conversationCardTitle, conversationCardPreview, conversationTitle, dialogText, composerText };

// One match in the full list, with enough context to find the card, task or prompt it belongs to.
struct WorkspaceQuickSearchMatch {
    QString entryId;
    WorkspaceQuickSearchTarget target = WorkspaceQuickSearchTarget::conversationCardTitle;
    TextRange range;  // in the entry's text; for a prompt, in its source text
    // Equals the match's position in matches(); both are renumbered together when the composer's
    // matches are replaced.
    qsizetype globalIndex = 0;
    QString conversationId;
    // Set for matches in a prompt's text and empty for the other targets.
    std::optional<QString> dialogId;

    // Identifies the same match across recomputations.
    QString stableKey() const;
    bool operator==(const WorkspaceQuickSearchMatch& other) const = default;
};

// The same match as seen by the entry that shows it; the entry id is the key under which the list
// is stored.
struct WorkspaceQuickSearchEntryMatch {
    TextRange range;
    qsizetype globalIndex = 0;
    // Comes from carrying a range through a composer edit; a match found by a search starts with
    // false.
    bool isModified = false;

    bool operator==(const WorkspaceQuickSearchEntryMatch& other) const = default;
};

struct WorkspaceQuickSearchConversationCardScope {
    QString conversationId;
    QString title;
    QString preview;

    bool operator==(const WorkspaceQuickSearchConversationCardScope& other) const = default;
};

// Card order matters to equality and to match numbers, as cards are searched from first to last.
struct WorkspaceQuickSearchSidebarScope {
    QList<WorkspaceQuickSearchConversationCardScope> cards;

    bool operator==(const WorkspaceQuickSearchSidebarScope& other) const = default;
    // Only the given conversation's own card changed (order aside).
    bool differsOnlyByConversationCardTextFrom(const WorkspaceQuickSearchSidebarScope& other,
                                               const QString& conversationId) const;
};

// The id alone decides whether the set of prompts changed; the text decides whether its prepared
// form can be reused.
struct WorkspaceQuickSearchDialogScope {
    QString dialogId;
    QString text;  // the prompt's source text

    bool operator==(const WorkspaceQuickSearchDialogScope& other) const = default;
};

struct WorkspaceQuickSearchWorkspaceScope {
    // Empty when no task is open; title, prompts and composer are then not searched.
    std::optional<QString> conversationId;
    QString title;
    QList<WorkspaceQuickSearchDialogScope> dialogs;
    QString composerText;
    bool includeComposer = false;

    // The composer's text counts only while it is included.
    bool operator==(const WorkspaceQuickSearchWorkspaceScope& other) const;
    // Returns a changed copy and leaves this scope as it is.
    WorkspaceQuickSearchWorkspaceScope copyWithComposer(const QString& text, bool include) const;
};

// What a stored view state gives back to quick search.
struct WorkspaceQuickSearchRestoredState {
    qsizetype activeMatchListIndex = 0;
    // Applied only with a non-blank query; whole word is dropped when regex is set too.
    SearchModes modes{};
    bool isVisible = false;
    QString query{};
};

// Holds the scopes, the query and the published matches for the find bar. Callers push scopes and
// composer edits in, and views read the getters after changed(). The scopes can be newer than the
// matches, because edits within the open task do not start a search while a query is active.
class WorkspaceQuickSearchService : public QObject {
    Q_OBJECT
    Q_PROPERTY(corvane::TextEditingController* queryController READ queryController CONSTANT)
    Q_PROPERTY(bool isVisible READ isVisible NOTIFY changed)
    Q_PROPERTY(bool hasQuery READ hasQuery NOTIFY changed)
    Q_PROPERTY(bool isRegexMode READ isRegexMode NOTIFY changed)
    Q_PROPERTY(bool isCaseSensitive READ isCaseSensitive NOTIFY changed)
    Q_PROPERTY(bool isWholeWord READ isWholeWord NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorTextOrEmpty NOTIFY changed)
    Q_PROPERTY(int activeMatchListIndex READ activeMatchListIndexInt NOTIFY changed)
    Q_PROPERTY(int matchCount READ matchCount NOTIFY changed)

public:
    explicit WorkspaceQuickSearchService(QObject* parent = nullptr);
    ~WorkspaceQuickSearchService() override;

    static QString conversationCardTitleEntryId(const QString& conversationId);
    static QString conversationCardPreviewEntryId(const QString& conversationId);
    static QString conversationTitleEntryId(const QString& conversationId);
    static QString dialogTextEntryId(const QString& dialogId);
    static QString composerEntryId(const QString& conversationId);

    // The controller is a member of the service: callers must not delete it or keep the pointer
    // beyond the service's life.
    TextEditingController* queryController() { return &queryController_; }
    bool isVisible() const { return isVisible_; }
    bool hasQuery() const;
    const SearchModes& modes() const { return modes_; }
    bool isRegexMode() const { return modes_.regex; }
    bool isCaseSensitive() const { return modes_.caseSensitive; }
    bool isWholeWord() const { return modes_.wholeWord; }
    // Set when the query is not a valid pattern under the current modes; the match lists are empty
    // then.
    const std::optional<QString>& errorText() const { return errorText_; }
    QString errorTextOrEmpty() const { return errorText_.value_or(QString()); }
    // Is 0 for an empty list as well, so check the match count before using it as a position.
    qsizetype activeMatchListIndex() const { return activeMatchListIndex_; }
    int activeMatchListIndexInt() const { return static_cast<int>(activeMatchListIndex_); }
    int matchCount() const { return static_cast<int>(matches_.size()); }
    const QList<WorkspaceQuickSearchMatch>& matches() const { return matches_; }

    std::optional<WorkspaceQuickSearchMatch> currentMatch() const;
    // Ranges for a prompt refer to its source text, so a view that shows the folded form has to
    // map them.
    QList<WorkspaceQuickSearchEntryMatch> entryMatches(const QString& entryId) const;

    Q_INVOKABLE void open();
    Q_INVOKABLE void close();
    Q_INVOKABLE void nextMatch();
    Q_INVOKABLE void previousMatch();
    Q_INVOKABLE void toggleRegexMode();
    Q_INVOKABLE void toggleWholeWordMode();
    Q_INVOKABLE void toggleCaseSensitiveMode();

    void updateSidebarScope(const WorkspaceQuickSearchSidebarScope& next);
    // Pass false to drop the cards without starting a search.
    void clearSidebarScope(bool notify = true);
    void updateWorkspaceScope(const WorkspaceQuickSearchWorkspaceScope& next);
    void clearWorkspaceScope();
    // Call it for each composer edit in order, since each delta is taken against the text of the
    // previous call.
    void trackComposerTextEdit(const QString& newText, const QString& conversationId);
    void appendComposerMatchesForLoadedDialog(const QString& text, const QString& conversationId,
                                              bool includeComposer);
    void restoreState(const WorkspaceQuickSearchRestoredState& state);

    void dispose();

signals:
    // One signal serves all properties; it can also fire when some of them kept their value.
    void changed();

private:
    // What a prompt is matched in, kept while its text stays the same: the
    // folded preview with its map to the stored text, and its folded case.
    struct PreparedDialogText {
        // The text the other two fields were built from; a mismatch with the prompt's current text
        // makes the entry stale.
        QString source;
        DialogPromptTextProjection projection;
        TextQueryHaystack haystack;
    };

    void onQueryValueChanged();
    void prepareDialogTexts();
    const PreparedDialogText& preparedDialogText(const WorkspaceQuickSearchDialogScope& dialog);
    void refreshMatchesIfVisible();
    void recomputeMatches();
    bool acceptsComposerWork(const QString& conversationId) const;
    void replaceComposerEntryMatches(const QString& text, const QString& conversationId,
                                     const QList<WorkspaceQuickSearchEntryMatch>& entryMatches);
    void recordError(const QString& error);

    TextEditingController queryController_;
    WorkspaceQuickSearchSidebarScope sidebarScope_;
    WorkspaceQuickSearchWorkspaceScope workspaceScope_;
    // Keyed by prompt id. The objects are const and shared, so keeping one across scope updates
    // copies just a pointer.
    QHash<QString, std::shared_ptr<const PreparedDialogText>> preparedDialogs_;
    // The matches of matches_ grouped by entry id, with the same numbers; replace both together.
    QHash<QString, QList<WorkspaceQuickSearchEntryMatch>> entryMatches_;
    QList<WorkspaceQuickSearchMatch> matches_;
    bool isVisible_ = false;
    SearchModes modes_;
    // The query text last seen by the handler, kept to tell text edits from selection moves.
    QString lastQuery_;
    // The composer text that the composer's current ranges refer to. It can differ from the text
    // in workspaceScope_, which trackComposerTextEdit does not touch.
    QString matchesComposerText_;
    std::optional<QString> errorText_;
    qsizetype activeMatchListIndex_ = 0;
    // True just while restoreState writes the query, so that the handler ignores that change.
    bool restoring_ = false;
    bool disposed_ = false;
};

}  // namespace corvane
