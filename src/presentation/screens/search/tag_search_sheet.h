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
#include "presentation/widgets/keyed_rows.h"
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

// One chip: a tag in use, and whether it is picked.
struct TagSearchChipRow {
    QString id;
    QString label;  // "#name"
    bool selected = false;

    bool operator==(const TagSearchChipRow& other) const = default;
};

// The chips, applied by key: a pick changes one chip, not the whole row of them.
class TagSearchChipsModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the tag search sheet")

public:
    enum Role { ChipIdRole = Qt::UserRole + 1, ChipLabelRole, ChipSelectedRole };

    using KeyedListModel::KeyedListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setRows(std::vector<TagSearchChipRow> next);
    const std::vector<TagSearchChipRow>& rows() const { return rows_; }

private:
    std::vector<TagSearchChipRow> rows_;
};

// The results, applied by key, so the list builds only the tiles in view and
// keeps those that stay; the preview is made comparable only for those tiles.
class TagSearchResultsModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the tag search sheet")

public:
    enum Role {
        ResultKeyRole = Qt::UserRole + 1,
        ResultTitleRole,
        ResultPreviewRole,
        ResultStatusRole,
        ResultProjectNameRole,
    };

    using KeyedListModel::KeyedListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setRows(const std::vector<DialogSearchResult>& next);

private:
    struct Row {
        QString key;
        DialogSearchResult result;
        bool operator==(const Row& other) const = default;
    };
    std::vector<Row> rows_;
};

class TagSearchSheetRequest : public corvane::WorkspaceDialogRequest {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by showTagSearchSheet")
    Q_PROPERTY(QString hint READ hint CONSTANT)
    Q_PROPERTY(QString filterHint READ filterHint CONSTANT)
    // A chip per tag in use.
    Q_PROPERTY(corvane::TagSearchChipsModel* chips READ chips CONSTANT)
    // Shown instead of the chips: no tags, or the tags could not be read.
    Q_PROPERTY(QString tagsMessage READ tagsMessage NOTIFY tagsChanged)
    Q_PROPERTY(bool tagsFailed READ tagsFailed NOTIFY tagsChanged)
    // "hint", "loading", "results", "empty" or "error".
    Q_PROPERTY(QString resultsState READ resultsState NOTIFY resultsChanged)
    Q_PROPERTY(QString resultsMessage READ resultsMessage NOTIFY resultsChanged)
    // The results shown (kept through "loading").
    Q_PROPERTY(corvane::TagSearchResultsModel* resultsModel READ resultsModel CONSTANT)
    Q_PROPERTY(QVariantMap tileStyles READ tileStyles CONSTANT)

public:
    static inline const QString kDialogKey = QStringLiteral("tagSearchSheet");

    explicit TagSearchSheetRequest(TagSearchSheetOptions options);
    ~TagSearchSheetRequest() override;

    QString hint() const { return QStringLiteral("Pick one or more tags. Results update instantly."); }
    QString filterHint() const { return QStringLiteral("Filter tags"); }
    // {id, label "#name", selected} per tag in use.
    QVariantList tags() const;
    TagSearchChipsModel* chips() const { return chips_.get(); }
    QString tagsMessage() const;
    bool tagsFailed() const { return tagsFailed_; }
    QString resultsState() const { return resultsState_; }
    QString resultsMessage() const;
    // {key, title, preview, status, projectName} per result.
    QVariantList results() const;
    TagSearchResultsModel* resultsModel() const { return resultsModel_.get(); }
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
    void syncChips();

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
    std::unique_ptr<TagSearchChipsModel> chips_ = std::make_unique<TagSearchChipsModel>();
    std::unique_ptr<TagSearchResultsModel> resultsModel_ = std::make_unique<TagSearchResultsModel>();
};

// Completes with the chosen result when the sheet closes, or nothing.
QCoro::Task<std::optional<DialogSearchResult>> showTagSearchSheet(WorkspaceDialogHost* host,
                                                                  TagSearchSheetOptions options);

}  // namespace corvane
