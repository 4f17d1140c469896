// The coloured ranges of the full search in every text that shows a hit: the
// result tiles, and in the pane the open task's title, notes, prompts and
// composer. Switched off while quick search is visible, so the two never mix.
#pragma once

#include "core/search_modes.h"
#include "core/utils/text_range.h"
#include "domain/models/search_models.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <optional>
#include <vector>

namespace corvane {

class WorkspaceQuickSearchService;
class WorkspaceSearchService;

struct WorkspaceSearchHighlightEntryMatch {
    TextRange range;
    bool isModified = false;

    bool operator==(const WorkspaceSearchHighlightEntryMatch& other) const = default;
};

struct WorkspaceSearchHighlightDialogScope {
    QString dialogId;
    QString text;

    bool operator==(const WorkspaceSearchHighlightDialogScope& other) const = default;
};

struct WorkspaceSearchHighlightWorkspaceScope {
    std::optional<QString> conversationId;
    QString title;
    QString notes;
    QList<WorkspaceSearchHighlightDialogScope> dialogs;
    QString composerText;
    bool includeComposer = false;

    // The composer's text counts only while it is included.
    bool operator==(const WorkspaceSearchHighlightWorkspaceScope& other) const;
    WorkspaceSearchHighlightWorkspaceScope copyWithComposer(const QString& text, bool include) const;
    bool differsOnlyByComposerFrom(const WorkspaceSearchHighlightWorkspaceScope& other) const;
};

class WorkspaceSearchHighlightService : public QObject {
    Q_OBJECT
public:
    // Both services must outlive this one (or it must be disposed first).
    WorkspaceSearchHighlightService(WorkspaceSearchService& search, WorkspaceQuickSearchService& quickSearch,
                                    QObject* parent = nullptr);
    ~WorkspaceSearchHighlightService() override;

    static QString dialogResultTitleEntryId(const DialogSearchResult& result);
    static QString dialogResultPreviewEntryId(const DialogSearchResult& result);
    static QString snippetResultTitleEntryId(const SnippetSearchResult& result);
    static QString snippetResultPreviewEntryId(const SnippetSearchResult& result);
    // The same ids from a result's stable key (`stableKey()`), for a list
    // that keeps only the key of each hit.
    static QString resultTitleEntryId(bool snippet, const QString& stableKey);
    static QString resultPreviewEntryId(bool snippet, const QString& stableKey);
    static QString conversationNotesEntryId(const QString& conversationId);

    // The ranges to draw for a text shown under the entry id.
    QList<WorkspaceSearchHighlightEntryMatch> entryMatches(const QString& entryId, const QString& text) const;

    void updateWorkspaceScope(const WorkspaceSearchHighlightWorkspaceScope& next);
    void clearWorkspaceScope();
    void trackComposerTextEdit(const QString& newText, const QString& conversationId);
    void appendComposerHighlightsForLoadedDialog(const QString& text, const QString& conversationId,
                                                 bool includeComposer);

    void dispose();

signals:
    void changed();

private:
    struct EntryState {
        QString text;
        QList<WorkspaceSearchHighlightEntryMatch> matches;
    };
    // What the full search's highlights depend on.
    struct SearchQuery {
        QString text;
        SearchModes modes;
        std::optional<QString> projectFilter;

        bool operator==(const SearchQuery& other) const = default;
    };
    // The results the highlights were built for.
    struct ResultSnapshot {
        SearchQuery query;
        std::vector<DialogSearchResult> dialogs;
        std::vector<SnippetSearchResult> snippets;

        bool operator==(const ResultSnapshot& other) const = default;
    };

    SearchQuery currentQuery() const;
    ResultSnapshot currentSnapshot() const;
    bool canHighlight() const;
    bool hasSnapshot() const { return snapshot_.has_value(); }
    void handleSearchChanged();
    void handleQuickSearchChanged();
    void clear();
    QList<WorkspaceSearchHighlightEntryMatch> buildEntryMatches(const QString& text) const;
    EntryState entryState(const QString& text) const;
    // A result's entry, matched when first asked for: a view shows a few of
    // a thousand hits.
    const EntryState* resultEntry(const QString& entryId) const;
    void rebuildResultEntries();
    void rebuildWorkspaceEntries();
    bool namesConversation(const QString& conversationId) const;

    QPointer<WorkspaceSearchService> search_;
    QPointer<WorkspaceQuickSearchService> quickSearch_;
    WorkspaceSearchHighlightWorkspaceScope workspaceScope_;
    // Each result's index in the snapshot by its stable key (a dialog's and
    // a snippet's keys differ in their prefix).
    mutable std::optional<QHash<QString, qsizetype>> resultSources_;
    mutable QHash<QString, EntryState> resultEntries_;
    QHash<QString, EntryState> workspaceEntries_;
    QString workspaceComposerText_;
    SearchQuery query_;
    std::optional<ResultSnapshot> snapshot_;
    bool lastQuickSearchVisible_ = false;
    bool disposed_ = false;
};

}  // namespace corvane
