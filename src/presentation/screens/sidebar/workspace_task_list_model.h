// The tasks the sidebar lists, a page at a time.
#pragma once

#include "infrastructure/repositories/conversation_repository.h"
#include "presentation/widgets/keyed_rows.h"

#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

namespace corvane {

// The tasks of the current project (or of all) as the sidebar lists them.
// It holds only the leading rows: a first page, more as the view scrolls
// (fetchMore), and always the rows down to the kept task and a few past it,
// so that the selection and the keys that step from it find their rows.
// A change in the library re-reads only as far as is loaded.
class WorkspaceTaskListModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the workspace screen")
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, TitleRole, PreviewRole, StatusRole, StatusLabelRole, PriorityRole, PinnedRole };

    // Rows read at first and added by each fetchMore; rows kept past the kept
    // task (when fewer are loaded, a read brings a page past it).
    static constexpr int kPageSize = 100;
    static constexpr int kRowsPastKept = 20;

    explicit WorkspaceTaskListModel(ConversationRepository& repository, QObject* parent = nullptr);
    ~WorkspaceTaskListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    bool loaded() const { return loaded_; }
    // Shows the tasks of one project, or of all projects, from the first page.
    void setProjectFilter(std::optional<QString> projectId);
    // Keeps this task's row (and the rows just past it) loaded wherever it stands.
    void setKeptId(std::optional<QString> conversationId);
    const std::vector<ConversationSidebarRow>& rows() const { return rows_; }
    // Every task of the list, loaded or not.
    int totalCount() const { return total_; }
    // The id of the row `offset` rows from `id` (none at the ends or when absent).
    std::optional<QString> adjacentId(const QString& id, int offset) const;
    int rowOf(const QString& id) const;
    Q_INVOKABLE int rowOfId(const QString& id) const { return rowOf(id); }

signals:
    void loadedChanged();
    void countChanged();

private:
    void watchWindow();
    void widenPastKept();
    void apply(const ConversationSidebarWindow& window);
    bool needsWiderWindow() const;

    ConversationRepository& repository_;
    std::unique_ptr<WatchedQuery<ConversationSidebarWindow>> watch_;
    std::optional<QString> projectFilter_;
    std::optional<QString> keptId_;
    // The kept task the current watch reads down to.
    std::optional<QString> watchedThroughId_;
    int limit_ = kPageSize;
    int total_ = 0;
    // A wider read is on its way: no second fetchMore until it lands.
    bool fetching_ = false;
    std::vector<ConversationSidebarRow> rows_;
    bool loaded_ = false;
};

}  // namespace corvane
