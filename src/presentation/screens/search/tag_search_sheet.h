// The tag search sheet: a live list of the tags in use (narrowed by a filter
// text), the picked tags as chips, and the prompts that carry every picked
// tag, of the latest query only, filtered by the status filter the search
// held at opening. Choosing a result closes the sheet with its task and
// prompt. A failing tag or result query says so, and the next keystroke or
// chip change tries again.
#pragma once

#include "domain/models/conversation_status_filter.h"
#include "domain/models/search_models.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/database/app_database_tables.h"
#include "presentation/widgets/workspace_dialog_host.h"

#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

#include <memory>
#include <optional>
#include <vector>

namespace corvane {

class SearchRepository;
class TagRepository;

struct TagSearchSheetOptions {
    std::optional<QString> projectId{};
    ConversationStatusFilter statusFilter = ConversationStatusFilter::all();
    TagRepository* tags = nullptr;
    SearchRepository* search = nullptr;
    // The result tiles' text styles (the sidebar results').
    QVariantMap tileStyles{};
};

class TagSearchSheetRequest : public corvane::WorkspaceDialogRequest {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by showTagSearchSheet")
    Q_PROPERTY(QString hint READ hint CONSTANT)
    Q_PROPERTY(QString filterHint READ filterHint CONSTANT)
    // {id, label "#name", selected} per tag in use.
    Q_PROPERTY(QVariantList tags READ tags NOTIFY tagsChanged)
    // Shown instead of the chips: no tags, or the tags could not be read.
    Q_PROPERTY(QString tagsMessage READ tagsMessage NOTIFY tagsChanged)
    Q_PROPERTY(bool tagsFailed READ tagsFailed NOTIFY tagsChanged)
    // "hint", "loading", "results", "empty" or "error".
    Q_PROPERTY(QString resultsState READ resultsState NOTIFY resultsChanged)
    Q_PROPERTY(QString resultsMessage READ resultsMessage NOTIFY resultsChanged)
    // {key, title, preview, status, projectName} per result.
    Q_PROPERTY(QVariantList results READ results NOTIFY resultsChanged)
    Q_PROPERTY(QVariantMap tileStyles READ tileStyles CONSTANT)

public:
    static inline const QString kDialogKey = QStringLiteral("tagSearchSheet");

    explicit TagSearchSheetRequest(TagSearchSheetOptions options);
    ~TagSearchSheetRequest() override;

    QString hint() const { return QStringLiteral("Pick one or more tags. Results update instantly."); }
    QString filterHint() const { return QStringLiteral("Filter tags"); }
    QVariantList tags() const;
    QString tagsMessage() const;
    bool tagsFailed() const { return tagsFailed_; }
    QString resultsState() const { return resultsState_; }
    QString resultsMessage() const;
    QVariantList results() const;
    QVariantMap tileStyles() const { return options_.tileStyles; }
    const QStringList& selectedTagIds() const { return selected_; }
    const std::vector<DialogSearchResult>& shownResults() const { return shown_; }

    // Each keystroke watches the tags anew and queries the results again.
    Q_INVOKABLE void setFilterText(const QString& text);
    Q_INVOKABLE void toggleTag(const QString& tagId);
    // Closes the sheet with the row's task and prompt.
    Q_INVOKABLE void chooseResult(int index);
    // The latest query; tests await it.
    QCoro::Task<> query();

    static std::optional<DialogSearchResult> resultFrom(const QVariant& value);

signals:
    void tagsChanged();
    void resultsChanged();

private:
    void watchTags();
    void requery();
    void setResultsState(const QString& state);

    TagSearchSheetOptions options_;
    QString filterText_;
    std::unique_ptr<WatchedQuery<std::vector<Tag>>> tagsWatch_;
    std::vector<Tag> tags_;
    bool tagsFailed_ = false;
    QStringList selected_;
    QString resultsState_ = QStringLiteral("hint");
    bool resultsArrived_ = false;
    bool statusFilterRemoved_ = false;
    std::vector<DialogSearchResult> shown_;
    quint64 generation_ = 0;
};

// Completes with the chosen result when the sheet closes, or nothing.
QCoro::Task<std::optional<DialogSearchResult>> showTagSearchSheet(WorkspaceDialogHost* host,
                                                                  TagSearchSheetOptions options);

}  // namespace corvane
