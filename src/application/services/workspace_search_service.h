// The full search of the workspace: the query the sidebar's field edits, its
// three modes, a debounce, and the results of the newest search only. Older
// searches still running are cancelled and their outcomes dropped.
#pragma once

#include "application/services/text_editing_controller.h"
#include "core/search_modes.h"
#include "core/utils/cancellation.h"
#include "domain/models/conversation_status_filter.h"
#include "domain/models/conversation_summary.h"
#include "domain/models/search_models.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace corvane {

class AppTimer;
class SearchRepository;
class TimerFactory;

class WorkspaceSearchService : public QObject {
    Q_OBJECT
    Q_PROPERTY(corvane::TextEditingController* queryController READ queryController CONSTANT)
    Q_PROPERTY(bool hasQuery READ hasQuery NOTIFY changed)
    Q_PROPERTY(bool isRegexMode READ isRegexMode NOTIFY changed)
    Q_PROPERTY(bool isCaseSensitive READ isCaseSensitive NOTIFY changed)
    Q_PROPERTY(bool isWholeWord READ isWholeWord NOTIFY changed)
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorTextOrEmpty NOTIFY changed)

public:
    static constexpr int kDebounceMs = 180;
    static const QString searchFailedMessage;  // "Search failed"

    // The repository and the timer factory must outlive the service.
    WorkspaceSearchService(SearchRepository& repository, TimerFactory& timers, QObject* parent = nullptr);
    ~WorkspaceSearchService() override;

    TextEditingController* queryController() { return &queryController_; }
    bool hasQuery() const;
    const SearchModes& modes() const { return modes_; }
    bool isRegexMode() const { return modes_.regex; }
    bool isCaseSensitive() const { return modes_.caseSensitive; }
    bool isWholeWord() const { return modes_.wholeWord; }
    bool isSearching() const { return isSearching_; }
    const std::optional<QString>& errorText() const { return errorText_; }
    QString errorTextOrEmpty() const { return errorText_.value_or(QString()); }
    const ConversationStatusFilter& conversationStatusFilter() const { return statusFilter_; }
    const std::optional<QString>& projectFilter() const { return projectFilter_; }
    const std::vector<DialogSearchResult>& dialogResults() const { return dialogResults_; }
    const std::vector<SnippetSearchResult>& snippetResults() const { return snippetResults_; }
    // Moves on with every notification, before any listener hears it: a view
    // that hears one change twice (directly and through a neighbour) can
    // tell it has already shown it.
    quint64 revision() const { return revision_; }
    // Moves on whenever the results are replaced (a delivery, a clear): a view
    // compares it instead of the results themselves.
    quint64 resultsRevision() const { return resultsRevision_; }

    Q_INVOKABLE void toggleRegexMode();
    Q_INVOKABLE void toggleWholeWordMode();
    Q_INVOKABLE void toggleCaseSensitiveMode();

    // Whole word is dropped in regular-expression mode; a blank query restores no modes.
    void restoreState(const QString& query, SearchModes modes);
    void setProjectFilter(const std::optional<QString>& projectId);
    void setConversationStatusFilter(const ConversationStatusFilter& filter);
    std::vector<ConversationListOrderRecord> filterConversationListOrderRecords(
        const std::vector<ConversationListOrderRecord>& records) const;
    bool matchesConversationStatusFilter(const QString& status) const;

    // Stops the timer, cancels a running search and stops listening; later
    // outcomes change nothing. Also done by the destructor.
    void dispose();

signals:
    void changed();

private:
    void onQueryValueChanged();
    void schedule();
    void onDebounceTimeout();
    void cancelRunningSearch();
    // Each run works on copies: the service may be gone when it resumes.
    static QCoro::Task<> runSearch(QPointer<WorkspaceSearchService> self, SearchRepository* repository,
                                   quint64 generation, QString comparableQuery, QString patternText,
                                   SearchModes modes, std::optional<QString> projectFilter,
                                   CancellationToken token);
    bool isCurrent(quint64 generation) const { return !disposed_ && generation == generation_; }
    void finishWithError(const QString& message);
    void replaceResults(std::vector<DialogSearchResult> dialogs, std::vector<SnippetSearchResult> snippets);

    SearchRepository& repository_;
    TextEditingController queryController_;
    std::unique_ptr<AppTimer> debounce_;
    bool restoring_ = false;
    bool disposed_ = false;
    bool isSearching_ = false;
    SearchModes modes_;
    QString lastQuery_;
    ConversationStatusFilter statusFilter_ = ConversationStatusFilter::all();
    std::optional<QString> projectFilter_;
    std::optional<QString> errorText_;
    std::vector<DialogSearchResult> dialogResults_;
    std::vector<SnippetSearchResult> snippetResults_;
    quint64 generation_ = 0;
    quint64 revision_ = 0;
    quint64 resultsRevision_ = 0;
    // The generation the armed timer will run, with its texts.
    quint64 pendingGeneration_ = 0;
    QString pendingComparableQuery_;
    QString pendingPatternText_;
    CancellationToken running_;
};

}  // namespace corvane
